#pragma once
// Jobs, images and small lookups for the engine's tests.

#include "Engine_Harness.h"

#include "common/job_file/Job_Writer.h"
#include "updater/job/Job_Model.h"
#include "updater/job/Job_Reader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Loopback only: the harness sends nothing anywhere, but the addresses in
// a test's job never name a real network either, except where a test is
// about the factory address itself.
inline const QString Test_Device_Address = QStringLiteral("127.0.0.2");

inline constexpr std::int64_t Firmware_Start = Converter_Map::Firmware_Address;
inline constexpr std::int64_t Configuration_Start = Converter_Map::Configuration_Address;
inline constexpr std::int32_t Firmware_CSS_Address = Converter_Map::Firmware_CSS_Address;
inline constexpr std::int32_t Configuration_CSS_Address = Converter_Map::Configuration_CSS_Address;
inline constexpr std::int32_t Protection_Address = Converter_Map::Protection_Address;
inline constexpr std::int32_t Configurator_Protection = Converter_Map::Protection_Value;
inline constexpr std::uint8_t Alternate_Write = 0x0B;
inline constexpr std::int64_t Configuration_Size = 2560;

// The job Fenrik's update wizard writes for the device at the test's
// address, as the job reader reads it (both boot ports, protection 0x1E0 at
// 0x78000, the firmware operation with its CSS record at 0x78100 and/or the
// configuration operation), its images where the test keeps them.
inline TJob Configurator_Job(const QString &Firmware_File, const QString &Configuration_File, bool Read_Firmware,
                             bool Read_Configuration) {
  TFenrik_Job Wizard;
  Wizard.IP_Address_Dev = Test_Device_Address;
  Wizard.CB_Firmware = !Firmware_File.isEmpty();
  Wizard.CB_Conf = !Configuration_File.isEmpty();
  Wizard.CB_Read_Firm = Read_Firmware;
  Wizard.CB_Read_Conf = Read_Configuration;
  Wizard.Master_Dir = QStringLiteral("/master");
  Wizard.Active_Conf_Dir = QStringLiteral("/configuration");
  TJob_Read_Result Read = Read_Job_Bytes(Job_Document(Wizard), QStringLiteral("Uplinda.xml"));
  EXPECT_EQ(Read.Outcome, TJob_Outcome::Read) << (Read.Error ? Read.Error->Text().toStdString() : std::string());
  TJob Job = Read.Job.value_or(TJob());
  for (TOperation &O : Job.Operation_List)
    O.FileName_Bank = O.Bank_Type == Bank_Kind::Firmware ? Firmware_File : Configuration_File;
  return Job;
}

inline QByteArray Random_Image(qsizetype Size, quint32 Seed) {
  QRandomGenerator Generator(Seed);
  QByteArray Bytes(Size, '\0');
  for (char &B : Bytes)
    B = static_cast<char>(Generator.bounded(256));
  return Bytes;
}

inline bool Write_File(const QString &Path, const QByteArray &Bytes) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(Bytes) == Bytes.size();
}

inline QByteArray Read_File(const QString &Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The boot command's code (characters 8 and 9 of the classic header) and
// address (characters 2 to 7).
inline int Command_Of(const QByteArray &Request) { return Request.mid(8, 2).toInt(nullptr, 16); }
inline std::int64_t Address_Of(const QByteArray &Request) { return Request.mid(2, 6).toLongLong(nullptr, 16); }

inline std::vector<TSent_Request> Sent_Where(const TEngine_Harness &H,
                                             const std::function<bool(const TSent_Request &)> &Keep) {
  std::vector<TSent_Request> Out;
  for (const TSent_Request &R : H.Sent)
    if (Keep(R))
      Out.push_back(R);
  return Out;
}

// Block writes (0x02 or 0x0B with a full block) among the sent requests.
inline bool Is_Block_Write(const TSent_Request &R) {
  const int Command = R.Bytes.size() == 14 + 2 * 256 + 2 ? Command_Of(R.Bytes) : -1;
  return Command == 0x02 || Command == 0x0B;
}

// Block reads (0x03 of a whole block), not the 128-byte protection reads.
inline bool Is_Read(const TSent_Request &R) {
  return R.Bytes.size() == 14 && Command_Of(R.Bytes) == 0x03 && R.Bytes.mid(10, 4) == "0100";
}

// A link that repeats, holds or loses every Nth reply to the requests that
// Counted picks. A held reply comes after the write wait of 3000 ms, or
// after the read wait of 5000 ms as well.
enum class TLink_Fault { Duplicate, Hold_Past_Write_Wait, Hold_Past_Read_Wait, Lose };

inline void Fault_Every_Nth(TEngine_Harness &H, TLink_Fault Fault, int N,
                            std::function<bool(const TSent_Request &)> Counted) {
  const auto Nth = [N, Counted = std::move(Counted), Replies = std::make_shared<int>(0)](const TSent_Request &R) {
    return Counted(R) && ++*Replies % N == 0;
  };
  switch (Fault) {
  case TLink_Fault::Duplicate:
    H.Duplicate_Reply = Nth;
    break;
  case TLink_Fault::Hold_Past_Write_Wait:
  case TLink_Fault::Hold_Past_Read_Wait: {
    const std::int64_t Held_Ms = Fault == TLink_Fault::Hold_Past_Read_Wait ? 5500 : 3500;
    H.Delay_Reply = [Nth, Held_Ms](const TSent_Request &R) -> std::int64_t { return Nth(R) ? Held_Ms : 0; };
    break;
  }
  case TLink_Fault::Lose:
    H.Reply_Script = [Nth](const TSent_Request &R, QByteArray &) { return !Nth(R); };
    break;
  }
}
