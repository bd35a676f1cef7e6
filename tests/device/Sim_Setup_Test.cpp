// qd5120-sim's command line: the bench of devices it describes, which
// device gets which fault, and the mistakes it refuses. Its flash files.

#include "Sim_Flash_File.h"
#include "Sim_Setup.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how Read_Sim_Setup turns a command line into a bench of devices, without starting a
// process or opening a socket. Setup_Of puts the program name in front of the arguments, as the
// parser expects, and hands back its result: a setup, or nothing for a refused line, with the
// reason in Error_Out if the caller wants it. The tests then compare the address, flash file and
// options of single devices, with IP giving the addresses to expect. The last two tests leave the
// command line and work on flash files in a temporary folder.
std::optional<TSim_Setup> Setup_Of(QStringList Arguments, QString *Error_Out = nullptr) {
  QString Error;
  QString Help;
  Arguments.prepend(QStringLiteral("qd5120-sim"));
  std::optional<TSim_Setup> Setup = Read_Sim_Setup(Arguments, Error, Help);
  if (Error_Out)
    *Error_Out = Error;
  return Setup;
}

std::uint32_t IP(const char *Text) {
  std::uint32_t A = 0;
  for (const QString &Part : QString::fromLatin1(Text).split(u'.'))
    A = A << 8 | Part.toUInt();
  return A;
}

// Without --devices the bench has one device. What is not given takes its default: here a flash of
// 0x100000 bytes, 1 MiB.
TEST(Sim_Setup, One_Device_As_Before) {
  const auto S = Setup_Of({"--address", "127.0.0.9", "--flash", "/tmp/f.bin", "--latency", "0"});
  ASSERT_TRUE(S.has_value());
  ASSERT_EQ(S->Devices.size(), 1u);
  const TSim_Device &D = S->Devices[0];
  EXPECT_EQ(D.Address, IP("127.0.0.9"));
  EXPECT_EQ(D.Flash_File, QStringLiteral("/tmp/f.bin"));
  EXPECT_EQ(D.Options.Reply_Latency_Ms, 0);
  EXPECT_EQ(D.Options.Flash_Size, 0x100000);
  EXPECT_FALSE(D.Options.Keep_Log) << "a simulator that runs for hours keeps counts, not every request";
  EXPECT_FALSE(S->Verbose);
  EXPECT_EQ(S->Poll_Ns, 0) << "without --poll-us the simulator sleeps as soon as nothing is waiting";
  // Given in microseconds, kept in nanoseconds: 250 becomes 250'000.
  EXPECT_EQ(Setup_Of({"--poll-us", "250"})->Poll_Ns, 250'000);
}

// "010" must mean 10, where the usual socket functions would read octal 8, and "099" is no octal
// number at all. A part may have three digits at most, so "0010" is refused although its value
// would fit, and host names are not looked up.
TEST(Sim_Setup, Addresses_Are_Decimal_With_Or_Without_Leading_Zeros) {
  EXPECT_EQ(Setup_Of({"--address", "127.0.0.010"})->Devices[0].Address, IP("127.0.0.10"));
  EXPECT_EQ(Setup_Of({"--address", "127.000.001.099"})->Devices[0].Address, IP("127.0.1.99"));
  for (const char *Bad : {"127.0.0.256", "127.0.0", "127.0.0.1.2", "127.0.0.0x1", "127.0.0.-1", "127.0.0.0010",
                          "localhost", " 127.0.0.1", "127..0.1"})
    EXPECT_FALSE(Setup_Of({"--address", Bad}).has_value()) << Bad;
  // The same rule names a device of the bench.
  const auto S = Setup_Of({"--devices", "12", "--address", "127.0.5.1", "--silent", "--faulty", "127.0.5.010"});
  ASSERT_TRUE(S.has_value());
  EXPECT_TRUE(S->Devices[9].Options.Silent);
  EXPECT_FALSE(S->Devices[7].Options.Silent);
}

// Decimal and 0x notation are both taken: 16777216 is 0x1000000, 16 MiB. Among the refused, 4095
// is one byte short of 4 KiB and 0x10000001 one byte past 256 MiB.
TEST(Sim_Setup, Flash_Size) {
  EXPECT_EQ(Setup_Of({"--flash-size", "16777216"})->Devices[0].Options.Flash_Size, 0x1000000);
  EXPECT_EQ(Setup_Of({"--flash-size", "0x200000"})->Devices[0].Options.Flash_Size, 0x200000);
  for (const char *Bad : {"4095", "0x10000001", "1M", "-1", ""})
    EXPECT_FALSE(Setup_Of({"--flash-size", Bad}).has_value()) << Bad;
}

TEST(Sim_Setup, Bench_On_Consecutive_Addresses_With_A_File_Each) {
  const auto S = Setup_Of({"--devices", "4", "--address", "127.0.0.254", "--flash-dir", "/tmp/bench"});
  ASSERT_TRUE(S.has_value());
  ASSERT_EQ(S->Devices.size(), 4u);
  const char *Addresses[] = {"127.0.0.254", "127.0.0.255", "127.0.1.0", "127.0.1.1"};
  for (std::size_t I = 0; I < 4; ++I) {
    EXPECT_EQ(S->Devices[I].Address, IP(Addresses[I]));
    EXPECT_EQ(S->Devices[I].Flash_File, QStringLiteral("/tmp/bench/%1.bin").arg(QLatin1String(Addresses[I])));
  }
}

TEST(Sim_Setup, Faults_Go_To_The_Devices_Named) {
  const auto S = Setup_Of({"--devices", "6", "--address", "127.0.3.10", "--lose-every", "7", "--faulty",
                           "1,127.0.3.14", "--fault", "2:silent-after=500", "--fault",
                           "3:protection=0x78000=0x123,refuse-write-every=4", "--fault", "5:silent"});
  ASSERT_TRUE(S.has_value());
  const auto &D = S->Devices;
  // A count of 0 means the fault is off; devices 2 and 3 have faults of their own but must not
  // pick up the general one.
  for (const std::size_t I : {0u, 2u, 3u, 5u})
    EXPECT_EQ(D[I].Options.Lose_Reply_Every, 0) << I;
  EXPECT_EQ(D[1].Options.Lose_Reply_Every, 7);
  EXPECT_EQ(D[4].Options.Lose_Reply_Every, 7) << "named by its address";
  EXPECT_EQ(D[2].Options.Silent_After, 500);
  // Exactly one pair: the device's value takes the place of the default 0x1E0 at 0x78000, which
  // device 0 still has, and is not added beside it.
  EXPECT_EQ(D[3].Options.Protection_Values, (std::vector<std::pair<std::int64_t, std::int32_t>>{{0x78000, 0x123}}));
  EXPECT_EQ(D[3].Options.Refuse_Write_Every, 4);
  EXPECT_TRUE(D[5].Options.Silent);
  EXPECT_FALSE(D[0].Options.Silent);
  EXPECT_EQ(D[0].Options.Protection_Values, (std::vector<std::pair<std::int64_t, std::int32_t>>{{0x78000, 0x1E0}}));
}

// Replies repeated or held: by their own options or by --fault, the hold
// past the updater's reply wait unless told otherwise.
TEST(Sim_Setup, Repeated_And_Held_Replies) {
  // "0-1" is a range with both ends included. The general --hold-ms goes to those two devices
  // along with the other general options.
  const auto S = Setup_Of({"--devices", "4", "--address", "127.0.3.10", "--duplicate-every", "9", "--hold-every", "5",
                           "--faulty", "0-1", "--hold-ms", "4000", "--fault", "2:hold-every=3", "--fault",
                           "3:duplicate-every=2,hold-every=7,hold-ms=0"});
  ASSERT_TRUE(S.has_value());
  const auto &D = S->Devices;
  for (const std::size_t I : {0u, 1u}) {
    EXPECT_EQ(D[I].Options.Duplicate_Reply_Every, 9) << I;
    EXPECT_EQ(D[I].Options.Hold_Reply_Every, 5) << I;
    EXPECT_EQ(D[I].Options.Hold_Reply_Ms, 4000) << I;
  }
  EXPECT_EQ(D[2].Options.Duplicate_Reply_Every, 0);
  EXPECT_EQ(D[2].Options.Hold_Reply_Every, 3);
  // Device 2 is not among the faulty ones, so it gets the default hold and not the 4000 given for
  // the others.
  EXPECT_EQ(D[2].Options.Hold_Reply_Ms, 3500) << "past the updater's 3000 ms reply wait";
  EXPECT_EQ(D[3].Options.Duplicate_Reply_Every, 2);
  EXPECT_EQ(D[3].Options.Hold_Reply_Every, 7);
  // A hold of 0 that was asked for stays 0 and is not taken for "not given".
  EXPECT_EQ(D[3].Options.Hold_Reply_Ms, 0);
  QString Error;
  // The hold time only shapes --hold-every, so --faulty is left here with no fault to hand out.
  EXPECT_FALSE(Setup_Of({"--devices", "2", "--faulty", "1", "--hold-ms", "100"}, &Error).has_value())
      << "a hold time alone is no fault";
  EXPECT_TRUE(Error.contains(QLatin1String("no fault option"))) << Error.toStdString();
}

TEST(Sim_Setup, Without_Faulty_The_Faults_Go_To_Every_Device) {
  // The bench's 0x55 applies to devices 0 and 2, and device 1 has its own 0x66. That device's list
  // must still hold a single pair, or two values would compete for one address.
  const auto S = Setup_Of({"--devices", "3", "--address", "127.0.3.10", "--silent-after", "40", "--protection",
                           "0x78000=0x55", "--fault", "1:protection=0x78000=0x66"});
  ASSERT_TRUE(S.has_value());
  for (const TSim_Device &D : S->Devices)
    EXPECT_EQ(D.Options.Silent_After, 40);
  EXPECT_EQ(S->Devices[0].Options.Protection_Values.at(0).second, 0x55);
  EXPECT_EQ(S->Devices[1].Options.Protection_Values,
            (std::vector<std::pair<std::int64_t, std::int32_t>>{{0x78000, 0x66}}))
      << "a device's own value replaces the bench's at the same address";
}

TEST(Sim_Setup, Refuses_What_Cannot_Be_Meant) {
  const struct {
    const char *Name;
    QStringList Arguments;
    const char *Says;
  } Cases[] = {
      {"one flash file for a bench", {"--devices", "2", "--flash", "/tmp/f.bin"}, "--flash-dir"},
      {"both flash options", {"--flash", "/tmp/f.bin", "--flash-dir", "/tmp"}, "exclude"},
      {"no devices", {"--devices", "0"}, "--devices"},
      {"too many devices", {"--devices", "1025"}, "--devices"},
      {"a bench that leaves loopback", {"--devices", "3", "--address", "127.255.255.254"}, "loopback"},
      {"not loopback", {"--address", "192.168.2.205"}, "loopback"},
      {"an index past the bench", {"--devices", "3", "--silent", "--faulty", "3"}, "names no device"},
      {"an address not in the bench", {"--devices", "3", "--silent", "--faulty", "127.0.0.9"}, "not the address"},
      {"faulty without a fault", {"--devices", "3", "--faulty", "1"}, "no fault option"},
      {"an unknown fault", {"--devices", "2", "--fault", "1:slow"}, "unknown fault"},
      {"a fault without its count", {"--fault", "0:lose-every"}, "count"},
      {"a fault without a device", {"--fault", "silent"}, "DEVICE:FAULT"},
      {"a count of 0", {"--lose-every", "0"}, "count"},
      {"a repeat count of 0", {"--duplicate-every", "0"}, "count"},
      {"a hold longer than a minute", {"--hold-every", "3", "--hold-ms", "60001"}, "hold-ms"},
      {"a hold time that is no number", {"--fault", "0:hold-every=3,hold-ms=3s"}, "hold-ms"},
      {"a stray argument", {"127.0.0.2"}, "unexpected"},
      {"polling for longer than a tenth of a second", {"--poll-us", "100001"}, "--poll-us"},
      {"polling for a negative time", {"--poll-us", "-5"}, "--poll-us"},
  };
  // Checks the reason as well as the refusal: a line turned down for some other mistake would
  // otherwise pass unnoticed.
  for (const auto &C : Cases) {
    QString Error;
    EXPECT_FALSE(Setup_Of(C.Arguments, &Error).has_value()) << C.Name;
    EXPECT_TRUE(Error.contains(QLatin1String(C.Says))) << C.Name << ": " << Error.toStdString();
  }
}

// Calls the parser directly, since Setup_Of drops the help text. Asking for help gives no setup
// either, so an empty result alone does not mean an error.
TEST(Sim_Setup, Help_Names_Every_Option) {
  QString Error;
  QString Help;
  EXPECT_FALSE(Read_Sim_Setup({"qd5120-sim", "--help"}, Error, Help).has_value());
  for (const char *Option : {"--devices", "--flash-dir", "--flash-size", "--faulty", "--fault", "--silent-after",
                             "--lose-every", "--duplicate-every", "--hold-every", "--hold-ms", "--protection",
                             "--latency", "--poll-us", "--verbose"})
    EXPECT_TRUE(Help.contains(QLatin1String(Option))) << Option;
}

// One device is loaded three times: with no file, with one of 0x1001 bytes, a single byte too many
// for its flash of 0x1000, and with one that fits exactly.
TEST(Sim_Flash_File, Load_Refuses_A_File_Larger_Than_The_Flash) {
  QTemporaryDir Dir;
  TSim_Device Device;
  Device.Options.Flash_Size = 0x1000;
  Device.Flash_File = Dir.filePath("f.bin");
  QString Error;
  EXPECT_TRUE(Load_Flash_File(Device, Error)) << "a missing file is an erased flash";
  QFile F(Device.Flash_File);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(QByteArray(0x1001, 'x'));
  // Closing flushes the bytes to the file before Load_Flash_File reads it.
  F.close();
  EXPECT_FALSE(Load_Flash_File(Device, Error));
  EXPECT_TRUE(Error.contains(QLatin1String("--flash-size"))) << Error.toStdString();
  // Opening for writing only empties the file first, so it ends up with 0x1000 bytes and not with
  // a rest of the longer one.
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(QByteArray(0x1000, 'y'));
  F.close();
  EXPECT_TRUE(Load_Flash_File(Device, Error));
  EXPECT_TRUE(Device.Options.Protection_Values.empty()) << "a whole flash holds its own protection values";
}

// Create writes the whole flash, Update a range of it. The test changes two places in memory but
// reports one: had Update written everything, the Z would be in the file too.
TEST(Sim_Flash_File, Writes_Only_What_Changed) {
  QTemporaryDir Dir;
  TFlash_File File(Dir.filePath("f.bin"));
  QByteArray Flash(0x4000, '\xFF');
  QString Error;
  ASSERT_TRUE(File.Create(Flash, Error)) << Error.toStdString();
  // As many bytes go in as come out, so the flash keeps its 0x4000 bytes and the later offsets
  // stay where they are.
  Flash.replace(0x100, 4, "ABCD");
  Flash.replace(0x3000, 1, "Z");
  // Only [0x100, 0x104) is said to have changed: the Z stays unwritten.
  ASSERT_TRUE(File.Update(Flash, {0x100, 0x104}, Error)) << Error.toStdString();
  // Read while File still exists, so what Update wrote must be visible to other readers by the
  // time it returns.
  QFile F(File.Path());
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray On_Disk = F.readAll();
  EXPECT_EQ(On_Disk.size(), 0x4000);
  EXPECT_EQ(On_Disk.mid(0x100, 4), QByteArray("ABCD"));
  // Still the FF that Create wrote, although the flash in memory has a Z there.
  EXPECT_EQ(On_Disk.at(0x3000), '\xFF');
}

}  // namespace
