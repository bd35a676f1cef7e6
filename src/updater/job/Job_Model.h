#pragma once
// The updater's job: its settings and its four operation lists, as read from
// the job file once at start-up. Afterwards the engine and the window only
// read it, except the engine's own working fields of an operation
// (STM_Sector_Loaded, STM_DimFileToWrite).

#include "common/job_file/Converter_Map.h"
#include "common/job_file/Converter_Ports.h"
#include "common/text/Address_Rule.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A host of the job as the run sends to it: found once when the run is
// prepared (Engine_Job), every name resolved; empty before that, and for a
// host the job leaves empty. Nothing of the run reads a host text again.
using TRun_Address = std::optional<TDevice_Address>;

// The plain dotted form traces and messages name a host by; empty for none.
inline QString Host_Text(const TRun_Address &Host) { return Host ? Host->Text() : QString(); }

namespace Job_Default {
// The address and ports an operation names when its file leaves them out.
inline constexpr const char *Operation_IP_Address = Converter_Map::Factory_Address;
inline constexpr std::uint16_t Operation_Port = Converter_Port::Boot_Secondary;
// Add_Expansion when the operation addresses no IO expansion module.
inline constexpr std::int32_t No_Expansion = -1;
}  // namespace Job_Default

// Bank_Type values: what an operation's image is.
namespace Bank_Kind {
inline constexpr std::uint8_t Firmware = 1;
inline constexpr std::uint8_t Project = 2;
}  // namespace Bank_Kind

// One update operation: one image to write or one bank to read back.
struct TOperation {
  std::vector<std::int32_t> Protections_Enabled;  // Ope_Protection_Enabled
  bool GoToBoot_Before = false;
  bool GoToApp_Before = false;
  // Empty: the job's device address and boot ports. Every address of a job
  // that was read is in the plain form of the address rule (common/text/
  // Address_Rule.h): "127.0.0.037" in the file is "127.0.0.37" here; a host
  // name stays a name, and the runner resolves it when the run starts
  // (updater/job/Job_Hosts.h).
  QString IP_Address = QString::fromLatin1(Job_Default::Operation_IP_Address);
  TRun_Address Host;  // IP_Address as the run sends to it
  std::uint16_t Port = Job_Default::Operation_Port;
  std::uint16_t Port_Sec = 0;
  bool Erase_Memory = false;
  QString FileName_Bank;  // Ope_FileName
  std::int64_t StartAddress_Bank = 0;  // Ope_Start_Address
  std::uint8_t Memory_Type = 0;
  std::uint8_t Bank_Type = Bank_Kind::Firmware;  // 1 = firmware, 2 = project
  bool ReadBack = false;  // Ope_Read_Back
  bool Write_CSS = false;
  std::int32_t Address_CSS = 0;
  std::uint8_t Command_CSS = 0;
  bool Write_Internal_Data = false;
  std::int32_t WID_Address = 0;
  std::uint8_t WID_Command = 0;
  std::vector<std::uint8_t> WID_Data;
  // Working state of the engine, never read from the file.
  bool STM_Sector_Loaded = false;
  std::int32_t STM_DimFileToWrite = 0;
  bool GoToApp_After = false;
  bool Expansion = false;  // Ope_IO_Expansion
  bool Expansion_GoToBoot = false;  // Ope_IO_Expansion_Go_To_Boot
  bool Expansion_GoToRun = false;  // Ope_IO_Expansion_Go_To_Run
  std::int32_t Add_Expansion = Job_Default::No_Expansion;  // Ope_IO_Expansion_Add
  // Not in the file: the job's own image when FileName_Bank is a copy made
  // for one device of a run of many; its read-back files go beside this one.
  QString Job_Image;

  friend bool operator==(const TOperation &, const TOperation &) = default;
};

// The image file as the job names it, for the names of its read-back files.
inline const QString &Image_Named_In_Job(const TOperation &O) {
  return O.Job_Image.isEmpty() ? O.FileName_Bank : O.Job_Image;
}

using TOperation_List = std::vector<TOperation>;

// The job-level values. Field names are the element names where a value
// comes straight from one element.
struct TJob_Settings {
  std::int32_t Version = 0;  // nothing depends on it
  QString IP_Address_Dev;  // plain form by the address rule, or a host name, as every address of the job
  bool Board_IO = false;  // nothing depends on it
  std::uint16_t Application_Port = 0;
  std::uint16_t Boot_Port = 0;
  std::uint16_t Boot_Port_Sec = 0;
  std::int32_t Address_Protection = 0;
  std::int32_t Address_Protection_Sec = 0;
  QString IP_Address_Dev_After_Start;
  // IP_Address_Dev and IP_Address_Dev_After_Start as the run sends to them.
  TRun_Address Device_Host;
  TRun_Address After_Start_Host;
  bool IO_Disable_Erase_7A00 = false;
  bool Read_Back_PLC_Bank = false;
  QString FileName_Read_Back_PLC_Bank;
  QString Control_FileName_Read_Back_PLC_Bank;
  bool Check_Peer_IP_Address_in_Receive = false;  // sender check of received datagrams
  bool Enable_Update_IO_Link_Device = false;
  std::int32_t IO_Link_Update_Channel = 0;
  std::vector<std::int32_t> Protections;  // children of Protections; malformed: -1
  bool Change_Parameters_In_Struct_2k = false;
  // Address_Protection_ESP32 of a parameter-change job, or Address_Protection
  // of the ESP32 section: the same field.
  std::int32_t Address_Protection_ESP32 = 0;
  std::uint8_t Change_Parameters_IP1 = 0;
  std::uint8_t Change_Parameters_IP2 = 0;
  std::uint8_t Change_Parameters_IP3 = 0;
  std::uint8_t Change_Parameters_IP4 = 0;
  std::uint8_t Change_Parameters_SM1 = 0;
  std::uint8_t Change_Parameters_SM2 = 0;
  std::uint8_t Change_Parameters_SM3 = 0;
  std::uint8_t Change_Parameters_SM4 = 0;
  std::uint8_t Change_Parameters_GAT1 = 0;
  std::uint8_t Change_Parameters_GAT2 = 0;
  std::uint8_t Change_Parameters_GAT3 = 0;
  std::uint8_t Change_Parameters_GAT4 = 0;
  std::uint16_t Change_Parameters_TCP_Port = 0;
  std::uint16_t Change_Parameters_UDP_Port = 0;
  bool ESP32_Present = false;  // a parameter-change job or an ESP32 section
  bool STM32_Present = false;
  bool IMXRT_Present = false;
  std::int32_t Address_Protection_STM32 = 0;
  std::int32_t Address_Protection_IMXRT = 0;
  bool Read_Back_Job = false;  // the reader built the read-back operation
  bool Expansion_In_Job = false;  // an operation of the main list has Expansion

  friend bool operator==(const TJob_Settings &, const TJob_Settings &) = default;
};

// A whole job: what the engine works from.
struct TJob {
  QString Title;  // the window caption; "Brantel - Uplinda" when the file has none
  QString File_Name;  // the job file that was read
  // Not in the file: in a run of many devices, each device's read-back
  // files carry its tag in their names, so that no two engines write one.
  QString Read_Back_Tag;
  // Not in the file: the address a run of many devices wrote into this
  // device's copy of the configuration image; empty when it wrote none.
  QString Configuration_Address;
  TJob_Settings Job_Settings;
  TOperation_List Operation_List;  // the main list
  TOperation_List Operation_List_ESP32;
  TOperation_List Operation_List_STM32;
  TOperation_List Operation_List_IMXRT;

  friend bool operator==(const TJob &, const TJob &) = default;
};
