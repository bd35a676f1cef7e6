// The configurator's job against an "MK64" loader of boot version 5, end to
// end: every request in order with its destination and time, every status
// report, and the device's flash afterwards.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <ostream>

namespace {

constexpr std::int64_t Latency = 2;
constexpr std::int64_t Boot_Entry = 600;
// The firmware reaches past 0x78000, so its last block needs 0x0B; its
// bytes at that address carry the device's protection value.
constexpr qsizetype Firmware_Size = 0x700F0;
constexpr qsizetype Block = 256;

struct TExpected {
  std::int64_t Time_Ms;
  std::uint16_t Port;
  QByteArray Bytes;
};

std::ostream &operator<<(std::ostream &Os, const TExpected &E) {
  return Os << "at " << E.Time_Ms << " to " << E.Port << ": " << E.Bytes.left(40).toStdString()
            << (E.Bytes.size() > 40 ? "..." : "") << " (" << E.Bytes.size() << " bytes)";
}

QByteArray Hex(std::uint64_t Value, int Digits) {
  return QByteArray::number(static_cast<qulonglong>(Value), 16).toUpper().rightJustified(Digits, '0');
}

std::uint8_t Xor_Of(const QByteArray &Bytes) {
  std::uint8_t X = 0;
  for (const char B : Bytes)
    X ^= static_cast<std::uint8_t>(B);
  return X;
}

// 00 aaaaaa cc llll data check: a classic boot command, memory type 0.
QByteArray Command(std::int64_t Address, int Code, int Length, const QByteArray &Data_Text = {}) {
  return "00" + Hex(static_cast<std::uint64_t>(Address), 6) + Hex(static_cast<std::uint64_t>(Code), 2) +
         Hex(static_cast<std::uint64_t>(Length), 4) + Data_Text;
}

QByteArray Block_Write(const QByteArray &Image, qsizetype Offset, std::int64_t Start) {
  QByteArray Data = Image.mid(Offset, Block);
  Data.append(Block - Data.size(), '\0');
  const std::int64_t Address = Start + Offset;
  const int Code = Address >= 0x78000 ? 0x0B : 0x02;
  return Command(Address, Code, Block, Data.toHex().toUpper() + Hex(Xor_Of(Data), 2));
}

QByteArray Little_Endian(std::uint32_t Value) {
  QByteArray Bytes(4, '\0');
  qToLittleEndian(Value, Bytes.data());
  return Bytes;
}

std::int32_t Percent(qsizetype Done, qsizetype Total) {
  // rounded to nearest, a half to even; none of these sizes gives a half
  return static_cast<std::int32_t>((200 * Done + Total) / (2 * Total));
}

TEST(Engine_Transcript, Configurator_Job_On_An_MK64_Loader) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QByteArray Firmware = Random_Image(Firmware_Size, 5120);
  Firmware.replace(0x70000, 4, QByteArray::fromHex("000001E0"));
  const QByteArray Configuration = Random_Image(Configuration_Size, 2560);
  const QString Firmware_File = Dir.filePath("QF-5120.sim");
  const QString Configuration_File = Dir.filePath("bank.bin");
  ASSERT_TRUE(Write_File(Firmware_File, Firmware));
  ASSERT_TRUE(Write_File(Configuration_File, Configuration));

  TDevice_Options Options;
  Options.Loader_Name = "MK64";
  Options.Boot_Version = 5;
  Options.Boot_Ports = {2008};
  Options.Boot_Entry_Ms = Boot_Entry;
  Options.Reply_Latency_Ms = Latency;
  const QByteArray Old_Record = QByteArray::fromHex("00800000F09207001234ABCD");
  Options.Flash_Contents = {{0x7A00, Old_Record}};
  TEngine_Harness H(Configurator_Job(Firmware_File, Configuration_File, true, true), Options);
  H.Max_Step_Ms = 1;
  const std::int64_t T0 = H.Time.Now;

  ASSERT_TRUE(H.Run());

  // What must have gone out.
  std::vector<TExpected> Expected;
  Expected.push_back({T0, 10000, QByteArray("\x02\x00\x00", 3)});
  // Identification every 250 ms ("more than 250 ms" on a millisecond
  // tick: 251) until the loader has started.
  std::int64_t T = T0;
  for (; T < T0 + Boot_Entry; T += 251)
    Expected.push_back({T, 2008, "00000000500000"});
  Expected.push_back({T, 2008, "00000000500000"});
  T += Latency;
  Expected.push_back({T, 2008, QByteArray("00000000420000\0", 15)});
  T += 2001;
  Expected.push_back({T, 2008, Command(0x78000, 0x03, 128)});
  T += Latency;
  Expected.push_back({T, 2008, Command(0x7A00, 0x02, 12, QByteArray(24, 'F'))});
  T += Latency;
  const qsizetype Firmware_Blocks = (Firmware_Size + Block - 1) / Block;
  for (qsizetype K = 0; K < Firmware_Blocks; ++K, T += Latency)
    Expected.push_back({T, 2008, Block_Write(Firmware, K * Block, Firmware_Start)});
  for (qsizetype K = 0; K < Firmware_Blocks; ++K, T += Latency)
    Expected.push_back({T, 2008, Command(Firmware_Start + K * Block, 0x03, Block)});
  std::uint32_t Sum = 0;
  for (const char B : Firmware)
    Sum += static_cast<std::uint8_t>(B);
  const QByteArray CSS = Little_Endian(0x8000) + Little_Endian(0x8000 + Firmware_Size) + Little_Endian(Sum);
  Expected.push_back({T, 2008, Command(0x78100, 0x0B, 12, CSS.toHex().toUpper() + Hex(Xor_Of(CSS), 2))});
  T += Latency;
  const qsizetype Configuration_Blocks = Configuration_Size / Block;
  for (qsizetype K = 0; K < Configuration_Blocks; ++K, T += Latency)
    Expected.push_back({T, 2008, Block_Write(Configuration, K * Block, Configuration_Start)});
  for (qsizetype K = 0; K < Configuration_Blocks; ++K, T += Latency)
    Expected.push_back({T, 2008, Command(Configuration_Start + K * Block, 0x03, Block)});
  // Before the loader is left, a quiet wait of three of the longest round
  // trips (20 ms at least; more than that, on a millisecond tick) catches
  // any reply still on its way.
  T += std::max<std::int64_t>(20, 3 * Latency) + 1;
  Expected.push_back({T, 2008, "00000000410000"});

  ASSERT_EQ(H.Sent.size(), Expected.size());
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    const TSent_Request &S = H.Sent[I];
    const TExpected Got{S.Time_Ms, S.Port, S.Bytes};
    ASSERT_TRUE(S.Host == Test_Device_Address && S.Time_Ms == Expected[I].Time_Ms && S.Port == Expected[I].Port &&
                S.Bytes == Expected[I].Bytes)
        << "request " << I << " to " << S.Host.toStdString() << "\n  sent     " << Got << "\n  expected "
        << Expected[I];
  }
  // The run ends after the last request's 10 ms gap.
  EXPECT_EQ(H.Time.Now, T + 10);

  // Every report, in order: INIT, then each operation Waiting, Write in
  // Progress with its progress, Read in Progress with its progress, OK.
  std::vector<TStatus_Report> Reports;
  TStatus_Report R{Init_Code::OK, Bank_Code::Waiting, Bank_Code::Waiting, 0};
  Reports.push_back(R);
  const auto Operation = [&](std::uint8_t TStatus_Report::*Line, qsizetype Size) {
    const qsizetype Blocks = (Size + Block - 1) / Block;
    R.*Line = Bank_Code::Waiting;
    Reports.push_back(R);
    for (const std::uint8_t State : {Bank_Code::Write_In_Progress, Bank_Code::Read_In_Progress}) {
      R.Progress_Value = 0;
      Reports.push_back(R);
      R.*Line = State;
      Reports.push_back(R);
      for (qsizetype K = 1; K <= Blocks; ++K) {
        R.Progress_Value = Percent(K * Block, Size);
        Reports.push_back(R);
      }
    }
    R.*Line = Bank_Code::OK;
    Reports.push_back(R);
  };
  Operation(&TStatus_Report::Status_Firmware, Firmware_Size);
  Operation(&TStatus_Report::Status_Project, Configuration_Size);
  ASSERT_EQ(H.Reports.size(), Reports.size());
  for (std::size_t I = 0; I < Reports.size(); ++I)
    ASSERT_EQ(H.Reports[I], Reports[I]) << "report " << I;
  EXPECT_EQ(H.Reports.back().Progress_Value, 100);

  // The device holds both images, the CSS record and the cleared 0x7A00.
  // A firmware that reaches 0x78000 from 0x8000 spans the configuration
  // bank too; the configuration, written later, holds its place there.
  QByteArray Both = Firmware;
  Both.replace(Configuration_Start - Firmware_Start, Configuration_Size, Configuration);
  EXPECT_TRUE(H.Device.Read_Flash(Firmware_Start, Firmware_Size) == Both);
  EXPECT_TRUE(H.Device.Read_Flash(Configuration_Start, Configuration_Size) == Configuration);
  EXPECT_EQ(H.Device.Read_Flash(0x78100, 12), CSS);
  EXPECT_EQ(H.Device.Read_Flash(0x7A00, 12), QByteArray(12, '\xFF'));
  EXPECT_FALSE(H.Device.In_Boot_Loader());
  EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty());
  // Matching read-backs are removed; the endpoint had port 2007 too.
  EXPECT_FALSE(QFile::exists(Dir.filePath("BankReadBack.brb")));
  EXPECT_TRUE(H.Listening_On_Boot_Port);
  EXPECT_TRUE(H.Closed);
}

}  // namespace
