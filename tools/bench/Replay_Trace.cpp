// replay_trace: sends the requests of a recorded uplinda-cli --trace to a
// device (qd5120-sim) one at a time, as a plain client with nothing else to
// do would: a blocking UDP socket with a receive timeout, no event loop.
// After each request it waits for as many replies as the trace recorded
// after it; where the trace recorded none (the updater waited on purpose, or
// a reply was lost), it keeps the recorded gap to the next request so that
// the device gets the same time. It writes its own run in the trace's format.
//
//   replay_trace TRACE OUTPUT [--address ADDRESS] [--timeout-ms MS]
//
// ADDRESS replaces the host of every request (default: the trace's own).
// Exits 0 when every expected reply came, 1 when one did not (it stops after
// 10 requests in a row without their reply), 2 on a bad command line or an
// unreadable trace.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Max_Datagram = 65'536;
// This many requests in a row without their reply: the device is gone.
constexpr int Most_Missing_In_A_Row = 10;

struct TRequest {
  std::string Host;
  std::uint16_t Port = 0;
  std::vector<unsigned char> Bytes;
  double Time_Ms = 0;    // when the trace sent it
  int Replies = 0;       // replies the trace got before its next request
};

struct TEvent {
  bool Sent = false;
  double Time_Ms = 0;    // a send: when its call returned, as in the updater's trace
  double Call_Us = 0;    // a send: how long its call took
  std::string Peer;
  std::vector<unsigned char> Bytes;
};

double Now_Ms(const timespec &Start) {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<double>(T.tv_sec - Start.tv_sec) * 1e3 + static_cast<double>(T.tv_nsec - Start.tv_nsec) / 1e6;
}

// "   12.3456 ms  sent to  127.0.0.2:10000  3 bytes  02 00 00  |...|  [send call 2.6 us]"
bool Read_Trace(const char *Path, std::vector<TRequest> &Requests) {
  std::ifstream In(Path);
  if (!In)
    return false;
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Words(Line);
    double Time = 0;
    std::string Unit, Direction, Preposition, Peer, Bytes_Word;
    std::size_t Size = 0;
    if (!(Words >> Time >> Unit >> Direction >> Preposition >> Peer >> Size >> Bytes_Word) || Unit != "ms" ||
        Bytes_Word != "bytes")
      continue;
    if (Direction == "got") {
      if (!Requests.empty())
        ++Requests.back().Replies;
      continue;
    }
    if (Direction != "sent")
      continue;
    const std::size_t Colon = Peer.rfind(':');
    if (Colon == std::string::npos)
      continue;
    TRequest R;
    R.Host = Peer.substr(0, Colon);
    R.Port = static_cast<std::uint16_t>(std::strtoul(Peer.c_str() + Colon + 1, nullptr, 10));
    R.Time_Ms = Time;
    for (std::size_t I = 0; I < Size; ++I) {
      std::string Hex;
      if (!(Words >> Hex) || Hex.size() != 2)
        return false;
      R.Bytes.push_back(static_cast<unsigned char>(std::strtoul(Hex.c_str(), nullptr, 16)));
    }
    Requests.push_back(std::move(R));
  }
  return true;
}

void Write_Events(const char *Path, const std::vector<TEvent> &Events) {
  FILE *Out = std::fopen(Path, "w");
  if (!Out) {
    std::fprintf(stderr, "replay_trace: cannot write %s: %s\n", Path, std::strerror(errno));
    return;
  }
  for (const TEvent &E : Events) {
    std::fprintf(Out, "%13.4f ms  %s%s  %zu bytes ", E.Time_Ms, E.Sent ? "sent to  " : "got from ", E.Peer.c_str(),
                 E.Bytes.size());
    for (unsigned char B : E.Bytes)
      std::fprintf(Out, " %02X", B);
    std::fprintf(Out, "  ||");
    if (E.Sent)
      std::fprintf(Out, "  [send call %.1f us]", E.Call_Us);
    std::fprintf(Out, "\n");
  }
  std::fclose(Out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: replay_trace TRACE OUTPUT [--address ADDRESS] [--timeout-ms MS]\n");
    return 2;
  }
  std::string Address;
  int Timeout_Ms = 1000;
  for (int I = 3; I + 1 < argc; I += 2) {
    if (std::strcmp(argv[I], "--address") == 0)
      Address = argv[I + 1];
    else if (std::strcmp(argv[I], "--timeout-ms") == 0)
      Timeout_Ms = std::atoi(argv[I + 1]);
    else {
      std::fprintf(stderr, "replay_trace: unknown option %s\n", argv[I]);
      return 2;
    }
  }
  std::vector<TRequest> Requests;
  if (!Read_Trace(argv[1], Requests) || Requests.empty()) {
    std::fprintf(stderr, "replay_trace: no requests read from %s\n", argv[1]);
    return 2;
  }

  const int Socket = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Local{};
  Local.sin_family = AF_INET;
  if (Socket < 0 || bind(Socket, reinterpret_cast<const sockaddr *>(&Local), sizeof Local) != 0) {
    std::perror("replay_trace: socket");
    return 1;
  }
  timeval Timeout{Timeout_Ms / 1000, (Timeout_Ms % 1000) * 1000};
  setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout);

  std::vector<TEvent> Events;
  Events.reserve(Requests.size() * 2 + 16);
  std::vector<unsigned char> Buffer(Max_Datagram);
  int Missing = 0;
  int Missing_In_A_Row = 0;
  timespec Start{};
  clock_gettime(CLOCK_MONOTONIC, &Start);
  for (std::size_t N = 0; N < Requests.size(); ++N) {
    const TRequest &R = Requests[N];
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(R.Port);
    const std::string &Host = Address.empty() ? R.Host : Address;
    if (inet_pton(AF_INET, Host.c_str(), &To.sin_addr) != 1) {
      std::fprintf(stderr, "replay_trace: not an IPv4 address: %s\n", Host.c_str());
      return 2;
    }
    if ((ntohl(To.sin_addr.s_addr) >> 24) != 127) {
      std::fprintf(stderr, "replay_trace: %s is not a loopback address; nothing sent\n", Host.c_str());
      return 2;
    }
    const double Called_At = Now_Ms(Start);
    if (sendto(Socket, R.Bytes.data(), R.Bytes.size(), 0, reinterpret_cast<const sockaddr *>(&To), sizeof To) < 0)
      std::perror("replay_trace: sendto");
    const double Sent_At = Now_Ms(Start);
    Events.push_back({true, Sent_At, (Sent_At - Called_At) * 1e3, Host + ":" + std::to_string(R.Port), R.Bytes});
    for (int Got = 0; Got < R.Replies; ++Got) {
      sockaddr_in From{};
      socklen_t From_Size = sizeof From;
      const ssize_t Size =
          recvfrom(Socket, Buffer.data(), Buffer.size(), 0, reinterpret_cast<sockaddr *>(&From), &From_Size);
      const double Got_At = Now_Ms(Start);
      if (Size < 0) {
        ++Missing;
        ++Missing_In_A_Row;
        break;
      }
      Missing_In_A_Row = 0;
      if (From.sin_addr.s_addr != To.sin_addr.s_addr) {
        --Got;  // a stranger's datagram: not a reply
        continue;
      }
      char Peer[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &From.sin_addr, Peer, sizeof Peer);
      Events.push_back({false, Got_At, 0, std::string(Peer) + ":" + std::to_string(ntohs(From.sin_port)),
                        std::vector<unsigned char>(Buffer.begin(), Buffer.begin() + Size)});
    }
    if (Missing_In_A_Row >= Most_Missing_In_A_Row) {
      std::fprintf(stderr, "replay_trace: no reply to %d requests in a row; stopped after request %zu of %zu\n",
                   Missing_In_A_Row, N + 1, Requests.size());
      break;
    }
    if (R.Replies == 0 && N + 1 < Requests.size()) {
      // The updater waited here on purpose: so does the replay.
      const double Gap = Requests[N + 1].Time_Ms - R.Time_Ms;
      const double Until = Sent_At + Gap;
      for (double Now = Now_Ms(Start); Now < Until; Now = Now_Ms(Start)) {
        const double Left = Until - Now;
        timespec Sleep{static_cast<time_t>(Left / 1e3), static_cast<long>(std::fmod(Left, 1e3) * 1e6)};
        nanosleep(&Sleep, nullptr);
      }
      // Whatever the device answered this time is no reply to the next one.
      while (recv(Socket, Buffer.data(), Buffer.size(), MSG_DONTWAIT) >= 0) {
      }
    }
  }
  close(Socket);
  Write_Events(argv[2], Events);
  std::printf("replay_trace: %zu requests, %d expected replies missing\n", Requests.size(), Missing);
  return Missing == 0 ? 0 : 1;
}
