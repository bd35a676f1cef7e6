#pragma once
// Jobs, images and small lookups for the engine's tests.

#include "Engine_Harness.h"

#include "updater/job/Job_Model.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <cstdint>
#include <functional>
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

// The job exactly as the configurator writes it and the job reader reads
// it: both boot ports, protection 0x1E0 at 0x78000, no second protection
// address, the firmware operation (with its CSS record at 0x78100) and/or
// the configuration operation, each with an empty IP address.
inline TJob Configurator_Job(const QString &Firmware_File, const QString &Configuration_File, bool Read_Firmware,
                             bool Read_Configuration) {
  TJob Job;
  Job.Title = QStringLiteral("Brantel - QL-5120 Uplinda");
  TJob_Settings &S = Job.Job_Settings;
  S.Version = 1000;
  S.IP_Address_Dev = Test_Device_Address;
  S.Application_Port = 10000;
  S.Boot_Port = 2008;
  S.Boot_Port_Sec = 2007;
  S.Address_Protection = Protection_Address;
  S.Address_Protection_Sec = -1;
  S.IP_Address_Dev_After_Start = S.IP_Address_Dev;
  S.Protections = {Configurator_Protection};
  const auto Operation = [](const QString &File, std::int64_t Start, std::uint8_t Bank_Type, bool Read_Back) {
    TOperation O;
    O.IP_Address.clear();
    O.Port = 2008;
    O.Port_Sec = 2007;
    O.FileName_Bank = File;
    O.StartAddress_Bank = Start;
    O.Memory_Type = 0;
    O.Bank_Type = Bank_Type;
    O.ReadBack = Read_Back;
    O.Command_CSS = Alternate_Write;
    O.WID_Address = 0x78200;
    O.WID_Command = Alternate_Write;
    return O;
  };
  if (!Firmware_File.isEmpty()) {
    TOperation Firmware = Operation(Firmware_File, Firmware_Start, Bank_Kind::Firmware, Read_Firmware);
    Firmware.Write_CSS = true;
    Firmware.Address_CSS = Firmware_CSS_Address;
    Firmware.GoToApp_After = Configuration_File.isEmpty();
    Job.Operation_List.push_back(Firmware);
  }
  if (!Configuration_File.isEmpty()) {
    TOperation Configuration =
        Operation(Configuration_File, Configuration_Start, Bank_Kind::Project, Read_Configuration);
    Configuration.Address_CSS = Configuration_CSS_Address;
    Configuration.GoToApp_After = true;
    Job.Operation_List.push_back(Configuration);
  }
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
