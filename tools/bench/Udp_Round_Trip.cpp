// udp_round_trip: the raw UDP round trip of two plain processes on loopback,
// the floor under any request/reply protocol on this machine. The program
// forks: the child echoes a short reply to every datagram, the parent sends
// a request, waits for its reply, and sends the next, one outstanding.
//
//   udp_round_trip ADDRESS [COUNT] [REQUEST_SIZE] [REPLY_SIZE]
//     (defaults: 3600 round trips, 528-byte requests, 4-byte replies, the
//     sizes of a block write and its "O.K.")
//
// Prints the median, minimum and mean round trip in microseconds, and the
// requester's CPU time (user and system) per round trip: the floor of what
// one send and one receive per request cost a process on this machine. On
// loopback that includes the echo's receive path and its wake-up, which
// the kernel runs inside the send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

namespace {

double Cpu_Us() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  const auto Us = [](const timeval &T) { return static_cast<double>(T.tv_sec) * 1e6 + static_cast<double>(T.tv_usec); };
  return Us(Usage.ru_utime) + Us(Usage.ru_stime);
}

double Now_Us() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<double>(T.tv_sec) * 1e6 + static_cast<double>(T.tv_nsec) / 1e3;
}

void Set_Timeout(int Socket, int Seconds) {
  timeval Timeout{Seconds, 0};
  setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: udp_round_trip ADDRESS [COUNT] [REQUEST_SIZE] [REPLY_SIZE]\n");
    return 2;
  }
  const int Count = argc > 2 ? std::atoi(argv[2]) : 3600;
  const int Request_Size = argc > 3 ? std::atoi(argv[3]) : 528;
  const int Reply_Size = argc > 4 ? std::atoi(argv[4]) : 4;
  sockaddr_in Echo_Address{};
  Echo_Address.sin_family = AF_INET;
  if (inet_pton(AF_INET, argv[1], &Echo_Address.sin_addr) != 1 || (ntohl(Echo_Address.sin_addr.s_addr) >> 24) != 127 ||
      Count <= 0 || Request_Size <= 0 || Reply_Size <= 0 || Request_Size > 65'000 || Reply_Size > 65'000) {
    std::fprintf(stderr, "udp_round_trip: a loopback address and positive sizes, please\n");
    return 2;
  }
  const int Echo = socket(AF_INET, SOCK_DGRAM, 0);
  socklen_t Size = sizeof Echo_Address;
  if (Echo < 0 || bind(Echo, reinterpret_cast<const sockaddr *>(&Echo_Address), sizeof Echo_Address) != 0 ||
      getsockname(Echo, reinterpret_cast<sockaddr *>(&Echo_Address), &Size) != 0) {
    std::perror("udp_round_trip: echo socket");
    return 1;
  }
  const int Warm_Up = 200;
  const pid_t Child = fork();
  if (Child < 0) {
    std::perror("udp_round_trip: fork");
    return 1;
  }
  if (Child == 0) {
    // The echo: ends on an empty datagram, or when nothing comes for 5 s.
    Set_Timeout(Echo, 5);
    std::vector<char> Buffer(65'536), Reply(static_cast<std::size_t>(Reply_Size), 'e');
    for (;;) {
      sockaddr_in From{};
      socklen_t From_Size = sizeof From;
      const ssize_t Got = recvfrom(Echo, Buffer.data(), Buffer.size(), 0, reinterpret_cast<sockaddr *>(&From), &From_Size);
      if (Got <= 0)
        _exit(0);
      sendto(Echo, Reply.data(), Reply.size(), 0, reinterpret_cast<const sockaddr *>(&From), From_Size);
    }
  }
  close(Echo);
  const int Client = socket(AF_INET, SOCK_DGRAM, 0);
  Set_Timeout(Client, 1);
  std::vector<char> Request(static_cast<std::size_t>(Request_Size), 'r'), Buffer(65'536);
  std::vector<double> Round_Trips;
  Round_Trips.reserve(static_cast<std::size_t>(Count));
  int Lost = 0;
  double Cpu_Start = 0;
  for (int I = 0; I < Warm_Up + Count; ++I) {
    if (I == Warm_Up)
      Cpu_Start = Cpu_Us();
    const double Sent = Now_Us();
    sendto(Client, Request.data(), Request.size(), 0, reinterpret_cast<const sockaddr *>(&Echo_Address),
           sizeof Echo_Address);
    if (recv(Client, Buffer.data(), Buffer.size(), 0) < 0) {
      ++Lost;
      continue;
    }
    if (I >= Warm_Up)
      Round_Trips.push_back(Now_Us() - Sent);
  }
  const double Cpu = Cpu_Us() - Cpu_Start;
  sendto(Client, Request.data(), 0, 0, reinterpret_cast<const sockaddr *>(&Echo_Address), sizeof Echo_Address);
  waitpid(Child, nullptr, 0);
  if (Round_Trips.empty()) {
    std::fprintf(stderr, "udp_round_trip: no reply came\n");
    return 1;
  }
  std::sort(Round_Trips.begin(), Round_Trips.end());
  const double Mean = std::accumulate(Round_Trips.begin(), Round_Trips.end(), 0.0) / static_cast<double>(Round_Trips.size());
  std::printf("round trip us: median %.1f min %.1f mean %.1f (%zu round trips, %d lost); requester CPU us per "
              "round trip %.2f\n",
              Round_Trips[Round_Trips.size() / 2], Round_Trips.front(), Mean, Round_Trips.size(), Lost,
              Cpu / static_cast<double>(Count));
  return 0;
}
