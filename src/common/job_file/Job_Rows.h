#pragma once
// The element tables of the update job file as data: for each element its
// name, its kind (the row's value type, see Job_Values.h), whether it is
// mandatory, and the values it takes when missing and when malformed. The
// reader reads each row with one call (Read_Row or TJob_Element_Reader::Read)
// and so cannot get a default wrong. Containers (Protections, Operations) and
// sections are not rows: see Job_Grammar.h.

#include "common/job_file/Converter_Map.h"
#include "common/job_file/Converter_Ports.h"
#include "common/job_file/Job_Elements.h"
#include "common/job_file/Job_Values.h"

#include <QLatin1StringView>

#include <array>
#include <cstdint>

enum class TPresence {
  Optional,   // a missing element, or one that cannot give a text, takes When_Missing
  Mandatory,  // either makes the whole job unreadable
};

// A number or flag element. Flags are never malformed: every text but "1" is off.
template <typename T>
struct TValue_Row {
  QLatin1StringView Name;
  TPresence Presence = TPresence::Optional;
  T When_Missing{};  // not used when mandatory
  T When_Malformed{};
};

using TInt_Row = TValue_Row<std::int32_t>;
using TInt64_Row = TValue_Row<std::int64_t>;
using TByte_Row = TValue_Row<std::uint8_t>;
using TWord_Row = TValue_Row<std::uint16_t>;
using TFlag_Row = TValue_Row<bool>;

// A text element: used as it stands, never malformed.
struct TText_Row {
  QLatin1StringView Name;
  TPresence Presence = TPresence::Optional;
  QLatin1StringView When_Missing{};
};

// List elements: a missing optional list is empty.
struct TInt_List_Row {
  QLatin1StringView Name;
  TPresence Presence = TPresence::Optional;
};

struct TByte_List_Row {
  QLatin1StringView Name;
  TPresence Presence = TPresence::Optional;
};

namespace Job_Row {

using enum TPresence;
namespace E = Job_Element;

// Defaults that several rows share.
inline constexpr std::uint16_t Device_Application_Port = Converter_Port::Application;
inline constexpr std::uint16_t Device_Boot_Port = Converter_Port::Boot_Secondary;
inline constexpr std::int32_t Protection_Address = Converter_Map::Protection_Address;
inline constexpr std::int32_t ESP32_Protection_Address = 0x7800;  // also the sections' default
inline constexpr std::int32_t None = -1;  // no second protection address, no expansion module
inline constexpr std::uint16_t Change_Parameters_Port = 502;
inline constexpr std::uint16_t Change_Parameters_Port_Malformed = 255;
inline constexpr std::int32_t WID_Address = 0x78300;
inline constexpr std::uint8_t WID_Command = 0x0B;
inline constexpr std::uint8_t Bank_Type_Firmware = 1;

// Job level.
inline constexpr TInt_Row Version{.Name = E::Version};
// Missing: the caption of Uplinda's window.
inline constexpr TText_Row Title{.Name = E::Title, .When_Missing = QLatin1StringView{"Brantel - Uplinda"}};
inline constexpr TText_Row IP_Address_Dev{.Name = E::IP_Address_Dev, .Presence = Mandatory};
inline constexpr TFlag_Row Board_IO{.Name = E::Board_IO};
inline constexpr TWord_Row Application_Port{
    .Name = E::Application_Port, .Presence = Mandatory, .When_Malformed = Device_Application_Port};
inline constexpr TWord_Row Boot_Port{
    .Name = E::Boot_Port, .Presence = Mandatory, .When_Malformed = Device_Boot_Port};
inline constexpr TWord_Row Boot_Port_Sec{.Name = E::Boot_Port_Sec};
inline constexpr TInt_Row Address_Protection{
    .Name = E::Address_Protection, .Presence = Mandatory, .When_Malformed = Protection_Address};
inline constexpr TInt_Row Address_Protection_Sec{
    .Name = E::Address_Protection_Sec, .When_Missing = None, .When_Malformed = None};
// Missing: the reader uses IP_Address_Dev (Read_Row with When_Missing).
inline constexpr TText_Row IP_Address_Dev_After_Start{.Name = E::IP_Address_Dev_After_Start};
inline constexpr TFlag_Row IO_Disable_Erase_7A00{.Name = E::IO_Disable_Erase_7A00};
inline constexpr TFlag_Row Read_Back_PLC_Bank{.Name = E::Read_Back_PLC_Bank};
inline constexpr TText_Row FileName_Read_Back_PLC_Bank{.Name = E::FileName_Read_Back_PLC_Bank};
inline constexpr TText_Row Control_FileName_Read_Back_PLC_Bank{
    .Name = E::Control_FileName_Read_Back_PLC_Bank};
inline constexpr TFlag_Row Check_Peer_IP_Address_in_Receive{.Name = E::Check_Peer_IP_Address_in_Receive};
inline constexpr TFlag_Row Enable_Update_IO_Link_Device{.Name = E::Enable_Update_IO_Link_Device};
inline constexpr TInt_Row IO_Link_Update_Channel{.Name = E::IO_Link_Update_Channel};
inline constexpr TFlag_Row Change_Parameters_In_Struct_2k{.Name = E::Change_Parameters_In_Struct_2k};

// Address_Protection inside an ESP32, STM32 or IMXRT section.
inline constexpr TInt_Row Section_Address_Protection{
    .Name = E::Address_Protection, .Presence = Mandatory, .When_Malformed = ESP32_Protection_Address};

// Parameter-change job. A missing or malformed byte gives the converter's default
// address 192.168.2.205, mask 255.255.255.0 and gateway 255.255.255.255.
inline constexpr TInt_Row Address_Protection_ESP32{
    .Name = E::Address_Protection_ESP32, .Presence = Mandatory, .When_Malformed = ESP32_Protection_Address};

constexpr TByte_Row Byte_Both(QLatin1StringView Name, std::uint8_t Value) {
  return {.Name = Name, .When_Missing = Value, .When_Malformed = Value};
}

inline constexpr std::array<TByte_Row, 4> Change_Parameters_IP{
    Byte_Both(E::Change_Parameters_IP1, 192), Byte_Both(E::Change_Parameters_IP2, 168),
    Byte_Both(E::Change_Parameters_IP3, 2), Byte_Both(E::Change_Parameters_IP4, 205)};
inline constexpr std::array<TByte_Row, 4> Change_Parameters_SM{
    Byte_Both(E::Change_Parameters_SM1, 255), Byte_Both(E::Change_Parameters_SM2, 255),
    Byte_Both(E::Change_Parameters_SM3, 255), Byte_Both(E::Change_Parameters_SM4, 0)};
inline constexpr std::array<TByte_Row, 4> Change_Parameters_GAT{
    Byte_Both(E::Change_Parameters_GAT1, 255), Byte_Both(E::Change_Parameters_GAT2, 255),
    Byte_Both(E::Change_Parameters_GAT3, 255), Byte_Both(E::Change_Parameters_GAT4, 255)};
// Malformed gives 255, unlike a missing port (502).
inline constexpr TWord_Row Change_Parameters_TCP_Port{.Name = E::Change_Parameters_TCP_Port,
                                                      .When_Missing = Change_Parameters_Port,
                                                      .When_Malformed = Change_Parameters_Port_Malformed};
inline constexpr TWord_Row Change_Parameters_UDP_Port{.Name = E::Change_Parameters_UDP_Port,
                                                      .When_Missing = Change_Parameters_Port,
                                                      .When_Malformed = Change_Parameters_Port_Malformed};

// One operation, in the order the reader reads them.
inline constexpr TInt_List_Row Ope_Protection_Enabled{
    .Name = E::Ope_Protection_Enabled, .Presence = Mandatory};
inline constexpr TFlag_Row Ope_GoToBoot_Before{.Name = E::Ope_GoToBoot_Before, .Presence = Mandatory};
inline constexpr TFlag_Row Ope_GoToApp_Before{.Name = E::Ope_GoToApp_Before, .Presence = Mandatory};
inline constexpr TText_Row Ope_IP_Address{.Name = E::Ope_IP_Address, .Presence = Mandatory};
inline constexpr TWord_Row Ope_Port{
    .Name = E::Ope_Port, .Presence = Mandatory, .When_Malformed = Device_Boot_Port};
inline constexpr TWord_Row Ope_Port_Sec{.Name = E::Ope_Port_Sec};
inline constexpr TFlag_Row Ope_Erase_Memory{.Name = E::Ope_Erase_Memory, .Presence = Mandatory};
inline constexpr TText_Row Ope_FileName{.Name = E::Ope_FileName, .Presence = Mandatory};
inline constexpr TInt64_Row Ope_Start_Address{.Name = E::Ope_Start_Address, .Presence = Mandatory};
inline constexpr TByte_Row Ope_Memory_Type{.Name = E::Ope_Memory_Type, .Presence = Mandatory};
inline constexpr TByte_Row Ope_Bank_Type{
    .Name = E::Ope_Bank_Type, .Presence = Mandatory, .When_Malformed = Bank_Type_Firmware};
inline constexpr TFlag_Row Ope_Read_Back{.Name = E::Ope_Read_Back, .Presence = Mandatory};
inline constexpr TFlag_Row Ope_Write_CSS{.Name = E::Ope_Write_CSS, .Presence = Mandatory};
inline constexpr TInt_Row Ope_Address_CSS{.Name = E::Ope_Address_CSS, .Presence = Mandatory};
inline constexpr TByte_Row Ope_Command_CSS{.Name = E::Ope_Command_CSS, .Presence = Mandatory};
inline constexpr TFlag_Row Ope_Write_Internal_Data{.Name = E::Ope_Write_Internal_Data};
// Malformed gives 0, unlike a missing address or command.
inline constexpr TInt_Row Ope_WID_Address{.Name = E::Ope_WID_Address, .When_Missing = WID_Address};
inline constexpr TByte_Row Ope_WID_Command{.Name = E::Ope_WID_Command, .When_Missing = WID_Command};
inline constexpr TByte_List_Row Ope_WID_Data{.Name = E::Ope_WID_Data};
inline constexpr TFlag_Row Ope_IO_Expansion{.Name = E::Ope_IO_Expansion};
inline constexpr TFlag_Row Ope_IO_Expansion_Go_To_Boot{.Name = E::Ope_IO_Expansion_Go_To_Boot};
inline constexpr TFlag_Row Ope_IO_Expansion_Go_To_Run{.Name = E::Ope_IO_Expansion_Go_To_Run};
inline constexpr TInt_Row Ope_IO_Expansion_Add{
    .Name = E::Ope_IO_Expansion_Add, .When_Missing = None, .When_Malformed = None};
inline constexpr TFlag_Row Ope_GoToApp_After{.Name = E::Ope_GoToApp_After, .Presence = Mandatory};

}  // namespace Job_Row
