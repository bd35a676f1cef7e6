// qd5120-sim as a process on loopback UDP, each test on an address of its
// own: the flash size, the refusal of a taken address, a bench of devices
// with faults on chosen ones, and the request log only when asked for.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Runs the simulator program as a child process and talks to it in real UDP datagrams. A test
// takes unused loopback addresses from Own_Addresses, and the fixture's Start launches the program
// there and blocks until its ready line shows up in Out. Client then sends the enter-boot bytes to
// the application port and asks its questions on the boot port. Stop ends the process and adds the
// rest of its output to Out and Err, so checks on the request counts and the log have to come
// after it.
const QString Sim_Program = QStringLiteral(QL_DIST_DIR "/qd5120-sim");
constexpr int Start_Limit_Ms = 10'000;
constexpr int Reply_Limit_Ms = 2'000;
constexpr std::uint16_t App = 10000;
constexpr std::uint16_t Boot = 2008;
// The length is given because the bytes contain zeros: built from the plain literal, the array
// would end after the first byte.
const QByteArray Enter_Boot("\x02\x00\x00", 3);
// The same layout as Read builds: memory type 00, address 000000, command 50, length 0000.
const QByteArray Identify("00000000500000");

// Whether nothing holds ADDRESS:PORT.
bool Free(std::uint32_t Address, std::uint16_t Port) {
  // The probe binds without address reuse, so a port held by another socket makes bind fail. If no
  // socket can be had, Fd is -1, bind fails too and the address counts as taken. Closing gives the
  // port back for the simulator to bind.
  const int Fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(Address);
  const bool Ok = bind(Fd, reinterpret_cast<sockaddr *>(&A), sizeof A) == 0;
  close(Fd);
  return Ok;
}

// Count consecutive loopback addresses of this test's own, from the process
// id, probed free, so that other checkouts and the demo can run beside it.
std::uint32_t Own_Addresses(int Count) {
  // Shared by the calls in this process and moved on by 8 a try, so blocks of up to 8 addresses do
  // not overlap until the counter wraps after 30 tries.
  static std::atomic<std::uint32_t> Next{0};
  const auto Pid = static_cast<std::uint32_t>(getpid());
  for (int Try = 0; Try < 200; ++Try) {
    // Process id 12345 with Next at 0 gives 120 + 45 = 165, then 123, then 2: 127.165.123.2. The
    // second part stays within 120 to 219, well away from 127.0.0.1.
    const std::uint32_t First =
        0x7F000000u | (((120u + Pid % 100u) & 0xFFu) << 16) | (((Pid / 100u) % 250u) << 8) | (2u + Next.fetch_add(8) % 240u);
    bool All_Free = true;
    // An address is good only with both ports free; the first one taken ends the probe and the
    // next try starts 8 further on.
    for (int I = 0; I < Count && All_Free; ++I)
      All_Free = Free(First + static_cast<std::uint32_t>(I), App) && Free(First + static_cast<std::uint32_t>(I), Boot);
    if (All_Free)
      return First;
  }
  // 0 stands for "none found"; callers assert against it before they start anything.
  return 0;
}

QString Text(std::uint32_t Address) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(Address >> 24)
      .arg((Address >> 16) & 0xFF)
      .arg((Address >> 8) & 0xFF)
      .arg(Address & 0xFF);
}

// A plain UDP endpoint on 127.0.0.1, as an updater would have.
class TClient {
public:
  // The port is left at 0, so the system picks a free one, and the replies come back to it.
  TClient() {
    Fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Fd, reinterpret_cast<sockaddr *>(&A), sizeof A);
  }
  ~TClient() { close(Fd); }
  void Send(std::uint32_t Address, std::uint16_t Port, const QByteArray &Bytes) const {
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl(Address);
    sendto(Fd, Bytes.constData(), static_cast<std::size_t>(Bytes.size()), 0, reinterpret_cast<sockaddr *>(&A),
           sizeof A);
  }
  // Takes the next datagram in order of arrival, whoever sent it. Nothing within the limit, or an
  // error, gives nullopt; an empty datagram would give an empty array instead.
  std::optional<QByteArray> Receive(int Limit_Ms = Reply_Limit_Ms) const {
    pollfd P{Fd, POLLIN, 0};
    if (poll(&P, 1, Limit_Ms) <= 0)
      return std::nullopt;
    // Larger than any UDP payload, so recv cannot cut a datagram short.
    QByteArray Bytes(65536, '\0');
    const ssize_t Size = recv(Fd, Bytes.data(), static_cast<std::size_t>(Bytes.size()), 0);
    if (Size < 0)
      return std::nullopt;
    Bytes.truncate(Size);
    return Bytes;
  }
  // Does not match the reply to the question: a late reply still in the queue would be taken for
  // the answer to the next one. The tests therefore collect each reply they expect before they go
  // on.
  std::optional<QByteArray> Ask(std::uint32_t Address, std::uint16_t Port, const QByteArray &Bytes,
                                int Limit_Ms = Reply_Limit_Ms) const {
    Send(Address, Port, Bytes);
    return Receive(Limit_Ms);
  }

private:
  int Fd = -1;
};

// A classic write with its check byte, spelled out: memory type 00, six
// address digits, command, four length digits, data, check byte.
QByteArray Write(std::uint32_t Address, const QByteArray &Data, const char *Command = "0B") {
  // The check is the XOR of the raw data bytes, without the header. Sixteen equal bytes cancel
  // out, so sixteen 5C at 0x1FFFF0 become "001FFFF00B0010", the data in hex, and "00".
  std::uint8_t Check = 0;
  for (const char B : Data)
    Check ^= static_cast<std::uint8_t>(B);
  return "00" + QByteArray::number(Address, 16).toUpper().rightJustified(6, '0') + Command +
         QByteArray::number(static_cast<int>(Data.size()), 16).toUpper().rightJustified(4, '0') +
         Data.toHex().toUpper() + QByteArray::number(Check, 16).toUpper().rightJustified(2, '0');
}

// The write's header with command 03 and neither data nor check byte: 16 bytes at 0x200000 are
// asked for as "00200000030010". The reply has two hex digits for a byte.
QByteArray Read(std::uint32_t Address, int Length) {
  return "00" + QByteArray::number(Address, 16).toUpper().rightJustified(6, '0') + "03" +
         QByteArray::number(Length, 16).toUpper().rightJustified(4, '0');
}

// A file that cannot be opened reads as empty, so a caller can poll for one that is not there yet.
QByteArray File_Bytes(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so the folder, the socket and the collected
// output start fresh. The process belongs to the test body and is destroyed, and so killed if
// still running, before the folder goes away, even when an ASSERT leaves the test early.
class Sim_Loopback : public ::testing::Test {
protected:
  // Starts qd5120-sim and waits until it says it listens on Address.
  std::unique_ptr<QProcess> Start(std::uint32_t Address, QStringList Options) {
    auto P = std::make_unique<QProcess>();
    Options << QStringLiteral("--address") << Text(Address) << QStringLiteral("--run-for") << QStringLiteral("60");
    P->start(Sim_Program, Options);
    EXPECT_TRUE(P->waitForStarted(Start_Limit_Ms));
    QElapsedTimer Waited;
    Waited.start();
    const QByteArray Ready = "listening on " + Text(Address).toLatin1() + ":10000";
    // Ends on the ready line, on the death of the process or at the time limit; the check below
    // tells the first from the others. What is read stays in Out, where a test can look for
    // further start-up lines.
    while (!Out.contains(Ready) && P->state() == QProcess::Running && Waited.elapsed() < Start_Limit_Ms) {
      P->waitForReadyRead(50);
      Out += P->readAllStandardOutput();
    }
    EXPECT_TRUE(Out.contains(Ready)) << Out.constData() << P->readAllStandardError().constData();
    return P;
  }
  // Stops it as Ctrl-C would; its flash files are then complete.
  void Stop(QProcess &P) {
    // On Unix this sends SIGTERM. The simulator has to catch it and leave with code 0, since a
    // process that the signal itself ends is reported as a crash.
    P.terminate();
    EXPECT_TRUE(P.waitForFinished(Start_Limit_Ms));
    EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(P.exitCode(), 0);
    Out += P.readAllStandardOutput();
    Err += P.readAllStandardError();
  }

  QTemporaryDir Dir;
  TClient Client;
  // Grows from Start to Stop; a test that starts the simulator twice has to clear it in between.
  QByteArray Out;
  QByteArray Err;
};

// The block fills the last 16 bytes of a 2 MiB flash, 0x1FFFF0 to 0x1FFFFF, so the next address,
// 0x200000, is the first one outside.
TEST_F(Sim_Loopback, Flash_Size_Reaches_Past_One_Mebibyte) {
  const std::uint32_t A = Own_Addresses(1);
  ASSERT_NE(A, 0u);
  const QString Flash = Dir.filePath(QStringLiteral("flash.bin"));
  auto P = Start(A, {"--flash", Flash, "--flash-size", "0x200000", "--latency", "0"});
  EXPECT_EQ(File_Bytes(Flash).size(), 0x200000) << "created at start, erased";
  Client.Send(A, App, Enter_Boot);
  const QByteArray Block(16, '\x5C');
  EXPECT_EQ(Client.Ask(A, Boot, Write(0x1FFFF0, Block)), QByteArray("O.K."));
  EXPECT_EQ(Client.Ask(A, Boot, Read(0x1FFFF0, 16)), QByteArray("5C").repeated(16));
  EXPECT_EQ(Client.Ask(A, Boot, Read(0x200000, 16)), QByteArray("ERROR")) << "the flash ends at 2 MiB";
  // The file follows while the simulator runs.
  QElapsedTimer Waited;
  Waited.start();
  // The file may lag behind the "O.K.", so its last 16 bytes are polled. The comparison is made
  // once more after the loop, to fail the test if the time ran out.
  while (File_Bytes(Flash).mid(0x1FFFF0) != Block && Waited.elapsed() < Start_Limit_Ms)
    QThread::msleep(20);
  EXPECT_EQ(File_Bytes(Flash).mid(0x1FFFF0), Block);
  Stop(*P);
  const QByteArray Kept = File_Bytes(Flash);
  EXPECT_EQ(Kept.size(), 0x200000);
  EXPECT_EQ(Kept.mid(0x1FFFF0), Block);
  EXPECT_EQ(Kept.mid(0x78000, 4), QByteArray::fromHex("000001E0")) << "the default protection value";
}

TEST_F(Sim_Loopback, A_Second_Simulator_On_The_Same_Address_Is_Refused) {
  const std::uint32_t A = Own_Addresses(1);
  ASSERT_NE(A, 0u);
  const QString First_Flash = Dir.filePath(QStringLiteral("first.bin"));
  auto First = Start(A, {"--flash", First_Flash, "--latency", "0"});
  // The refusal must come for the taken port alone and for a list that names it last.
  for (const QStringList &Ports : {QStringList{"--boot-ports", "2008"}, QStringList{"--boot-ports", "2007,2008"}}) {
    QProcess Second;
    const QString Second_Flash = Dir.filePath(QStringLiteral("second.bin"));
    Second.start(Sim_Program, QStringList{"--address", Text(A), "--flash", Second_Flash, "--run-for", "5"} + Ports);
    ASSERT_TRUE(Second.waitForFinished(Start_Limit_Ms));
    EXPECT_NE(Second.exitCode(), 0);
    const QByteArray Said = Second.readAllStandardError();
    EXPECT_TRUE(Said.contains("already in use")) << Said.constData();
    EXPECT_TRUE(Said.contains(Text(A).toLatin1())) << Said.constData();
    // Both rounds use the same file name, so a file left by the first would fail the second as
    // well.
    EXPECT_FALSE(QFile::exists(Second_Flash)) << "a refused simulator writes no flash file";
  }
  // The first plays on undisturbed.
  EXPECT_TRUE(Client.Ask(A, App, "READSTATUS").has_value());
  Stop(*First);
}

// Devices count from 0 on consecutive addresses, and a fault names its device by index or by
// address: here A + 2 is device 2.
TEST_F(Sim_Loopback, A_Bench_Of_Devices_With_Faults_On_Chosen_Ones) {
  constexpr int Count = 4;
  const std::uint32_t A = Own_Addresses(Count);
  ASSERT_NE(A, 0u);
  auto P = Start(A, {"--devices", QString::number(Count), "--flash-dir", Dir.path(), "--latency", "0", "--fault",
                     "1:silent", "--fault", Text(A + 2) + ":lose-every=2", "--fault", "3:protection=0x78000=0x123"});
  EXPECT_TRUE(Out.contains("listening on " + Text(A + Count - 1).toLatin1() + ":2008")) << Out.constData();
  for (int I = 0; I < Count; ++I)
    Client.Send(A + static_cast<std::uint32_t>(I), App, Enter_Boot);
  EXPECT_TRUE(Client.Ask(A, Boot, Identify).value_or("").startsWith("BOOT_MK64"));
  // With latency 0 a reply would come almost at once, so a short wait is enough to show there is
  // none.
  EXPECT_FALSE(Client.Ask(A + 1, Boot, Identify, 300).has_value()) << "device 1 is silent";
  // Device 2 loses every second reply.
  EXPECT_TRUE(Client.Ask(A + 2, Boot, Identify).has_value());
  // Replies 1 and 3 arrive and reply 2 is lost. The enter-boot request takes no part in the count;
  // otherwise the first identification would be the one lost.
  EXPECT_FALSE(Client.Ask(A + 2, Boot, Identify, 300).has_value());
  EXPECT_TRUE(Client.Ask(A + 2, Boot, Identify).has_value());
  EXPECT_TRUE(Client.Ask(A + 3, Boot, Read(0x78000, 128)).value_or("").startsWith("00000123"));
  EXPECT_TRUE(Client.Ask(A, Boot, Read(0x78000, 128)).value_or("").startsWith("000001E0"));
  const QByteArray Block(16, '\x21');
  EXPECT_EQ(Client.Ask(A + 3, Boot, Write(0x8000, Block, "02")), QByteArray("O.K."));
  Stop(*P);
  for (int I = 0; I < Count; ++I) {
    const QByteArray Flash = File_Bytes(QDir(Dir.path()).filePath(Text(A + static_cast<std::uint32_t>(I)) + ".bin"));
    ASSERT_EQ(Flash.size(), 0x100000) << I;
    // Compares two truths, so it fails both when device 3 lacks the block and when another device
    // has it.
    EXPECT_EQ(Flash.mid(0x8000, 16) == Block, I == 3) << "only device 3 was written: " << I;
  }
  // The counts, one line per device that heard anything; the silent one
  // ignored its enter-boot request too.
  EXPECT_TRUE(Out.contains(Text(A + 1).toLatin1() + ": 2 requests: 0 accepted, 0 refused, 0 rejected, 2 ignored"))
      << Out.constData();
}

TEST_F(Sim_Loopback, Every_Request_Logged_Only_With_Verbose) {
  for (const bool Verbose : {false, true}) {
    const std::uint32_t A = Own_Addresses(1);
    ASSERT_NE(A, 0u);
    // Both rounds share one fixture: without clearing, the first round's "4 requests" line would
    // satisfy the second round's check.
    Out.clear();
    Err.clear();
    QStringList Options{"--latency", "0"};
    if (Verbose)
      Options << "--verbose";
    auto P = Start(A, Options);
    Client.Send(A, App, Enter_Boot);
    for (int I = 0; I < 3; ++I)
      EXPECT_TRUE(Client.Ask(A, Boot, Identify).has_value());
    Stop(*P);
    // Three identifications on the boot port and one enter-boot on the application port make the 4
    // requests counted below; the log names the port of each on stderr.
    EXPECT_EQ(Err.count("port 2008"), Verbose ? 3 : 0) << Err.constData();
    EXPECT_EQ(Err.count("port 10000"), Verbose ? 1 : 0) << Err.constData();
    EXPECT_TRUE(Out.contains("4 requests: 4 accepted")) << Out.constData();
  }
}

// The clock starts before the question is sent. Only a lower bound is checked, as a busy machine
// may add any delay of its own.
TEST_F(Sim_Loopback, A_Reply_Never_Leaves_Before_Its_Latency) {
  const std::uint32_t A = Own_Addresses(1);
  ASSERT_NE(A, 0u);
  auto P = Start(A, {"--latency", "40"});
  Client.Send(A, App, Enter_Boot);
  for (int I = 0; I < 3; ++I) {
    QElapsedTimer Asked;
    Asked.start();
    ASSERT_TRUE(Client.Ask(A, Boot, Identify).has_value());
    EXPECT_GE(Asked.nsecsElapsed(), 40'000'000);
  }
  Stop(*P);
}

// The loop sends each reply at its own time: a held reply leaves after the
// ones asked for later, and a repeated one twice.
TEST_F(Sim_Loopback, Held_And_Repeated_Replies_Leave_At_Their_Own_Time) {
  constexpr int Hold_Ms = 300;
  const std::uint32_t A = Own_Addresses(1);
  ASSERT_NE(A, 0u);
  // Reply 2 is held, reply 4 held and repeated.
  auto P = Start(A, {"--latency", "0", "--hold-every", "2", "--hold-ms", QString::number(Hold_Ms),
                     "--duplicate-every", "4"});
  Client.Send(A, App, Enter_Boot);
  // Reply 1, neither held nor repeated. The two reads below are replies 2 and 3, and the last
  // identification is reply 4, a multiple of both 2 and 4.
  EXPECT_TRUE(Client.Ask(A, Boot, Identify).value_or("").startsWith("BOOT_MK64"));
  QElapsedTimer Asked;
  Asked.start();
  Client.Send(A, Boot, Read(0x78000, 128));  // held
  Client.Send(A, Boot, Read(0x8000, 16));
  // Sixteen erased bytes, FF each, make 32 digits F.
  EXPECT_EQ(Client.Receive(), QByteArray(32, 'F')) << "the later question is answered first";
  EXPECT_LT(Asked.elapsed(), Hold_Ms);
  EXPECT_TRUE(Client.Receive().value_or("").startsWith("000001E0"));
  EXPECT_GE(Asked.nsecsElapsed(), Hold_Ms * 1'000'000LL);
  Asked.restart();
  Client.Send(A, Boot, Identify);  // held and repeated
  for (int Copy = 0; Copy < 2; ++Copy)
    EXPECT_TRUE(Client.Receive(Hold_Ms + Reply_Limit_Ms).value_or("").startsWith("BOOT_MK64")) << Copy;
  EXPECT_GE(Asked.nsecsElapsed(), Hold_Ms * 1'000'000LL);
  // The wait for a third copy starts after the second has come, and with latency 0 a short one
  // will do.
  EXPECT_FALSE(Client.Receive(100).has_value()) << "twice, not more";
  Stop(*P);
}

}  // namespace
