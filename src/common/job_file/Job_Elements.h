#pragma once
// Every name of the update job file Uplinda.xml: the file, its root, the
// job-level elements, the parameter-change elements, the processor sections
// and the elements of one operation. Fenrik's writer and Uplinda's reader both
// spell them from here, so the two programs cannot drift apart.

#include <QLatin1StringView>

namespace Job_Element {

// Fenrik writes the job beside both executables; Uplinda reads it from there
// when no job file is named on its command line.
inline constexpr QLatin1StringView File_Name{"Uplinda.xml"};

inline constexpr QLatin1StringView Root{"Uplinda"};

// Job level: direct children of the root.
inline constexpr QLatin1StringView Version{"Version"};
inline constexpr QLatin1StringView Title{"Title"};
inline constexpr QLatin1StringView IP_Address_Dev{"IP_Address_Dev"};
inline constexpr QLatin1StringView Board_IO{"Board_IO"};
inline constexpr QLatin1StringView Application_Port{"Application_Port"};
inline constexpr QLatin1StringView Boot_Port{"Boot_Port"};
inline constexpr QLatin1StringView Boot_Port_Sec{"Boot_Port_Sec"};
inline constexpr QLatin1StringView Address_Protection{"Address_Protection"};
inline constexpr QLatin1StringView Address_Protection_Sec{"Address_Protection_Sec"};
inline constexpr QLatin1StringView IP_Address_Dev_After_Start{"IP_Address_Dev_After_Start"};
inline constexpr QLatin1StringView IO_Disable_Erase_7A00{"IO_Disable_Erase_7A00"};
inline constexpr QLatin1StringView Read_Back_PLC_Bank{"Read_Back_PLC_Bank"};
inline constexpr QLatin1StringView FileName_Read_Back_PLC_Bank{"FileName_Read_Back_PLC_Bank"};
inline constexpr QLatin1StringView Control_FileName_Read_Back_PLC_Bank{
    "Control_FileName_Read_Back_PLC_Bank"};
inline constexpr QLatin1StringView Check_Peer_IP_Address_in_Receive{"Check_Peer_IP_Address_in_Receive"};
inline constexpr QLatin1StringView Enable_Update_IO_Link_Device{"Enable_Update_IO_Link_Device"};
inline constexpr QLatin1StringView IO_Link_Update_Channel{"IO_Link_Update_Channel"};
inline constexpr QLatin1StringView Change_Parameters_In_Struct_2k{"Change_Parameters_In_Struct_2k"};

// Containers. The reader takes every child of Protections (any name) and
// every child element of Operations (any name); these are the names Fenrik
// gives them.
inline constexpr QLatin1StringView Protections{"Protections"};
inline constexpr QLatin1StringView Protection{"Protection"};
inline constexpr QLatin1StringView Operations{"Operations"};
inline constexpr QLatin1StringView Operation{"Operation"};

// Processor sections: each holds Address_Protection and Operations.
inline constexpr QLatin1StringView ESP32{"ESP32"};
inline constexpr QLatin1StringView STM32{"STM32"};
inline constexpr QLatin1StringView IMXRT{"IMXRT"};

// Parameter-change job: children of the root.
inline constexpr QLatin1StringView Address_Protection_ESP32{"Address_Protection_ESP32"};
inline constexpr QLatin1StringView Change_Parameters_IP1{"Change_Parameters_IP1"};
inline constexpr QLatin1StringView Change_Parameters_IP2{"Change_Parameters_IP2"};
inline constexpr QLatin1StringView Change_Parameters_IP3{"Change_Parameters_IP3"};
inline constexpr QLatin1StringView Change_Parameters_IP4{"Change_Parameters_IP4"};
inline constexpr QLatin1StringView Change_Parameters_SM1{"Change_Parameters_SM1"};
inline constexpr QLatin1StringView Change_Parameters_SM2{"Change_Parameters_SM2"};
inline constexpr QLatin1StringView Change_Parameters_SM3{"Change_Parameters_SM3"};
inline constexpr QLatin1StringView Change_Parameters_SM4{"Change_Parameters_SM4"};
inline constexpr QLatin1StringView Change_Parameters_GAT1{"Change_Parameters_GAT1"};
inline constexpr QLatin1StringView Change_Parameters_GAT2{"Change_Parameters_GAT2"};
inline constexpr QLatin1StringView Change_Parameters_GAT3{"Change_Parameters_GAT3"};
inline constexpr QLatin1StringView Change_Parameters_GAT4{"Change_Parameters_GAT4"};
inline constexpr QLatin1StringView Change_Parameters_TCP_Port{"Change_Parameters_TCP_Port"};
inline constexpr QLatin1StringView Change_Parameters_UDP_Port{"Change_Parameters_UDP_Port"};

// One operation: children of each operation element.
inline constexpr QLatin1StringView Ope_Protection_Enabled{"Ope_Protection_Enabled"};
inline constexpr QLatin1StringView Ope_GoToBoot_Before{"Ope_GoToBoot_Before"};
inline constexpr QLatin1StringView Ope_GoToApp_Before{"Ope_GoToApp_Before"};
inline constexpr QLatin1StringView Ope_IP_Address{"Ope_IP_Address"};
inline constexpr QLatin1StringView Ope_Port{"Ope_Port"};
inline constexpr QLatin1StringView Ope_Port_Sec{"Ope_Port_Sec"};
inline constexpr QLatin1StringView Ope_Erase_Memory{"Ope_Erase_Memory"};
inline constexpr QLatin1StringView Ope_FileName{"Ope_FileName"};
inline constexpr QLatin1StringView Ope_Start_Address{"Ope_Start_Address"};
inline constexpr QLatin1StringView Ope_Memory_Type{"Ope_Memory_Type"};
inline constexpr QLatin1StringView Ope_Bank_Type{"Ope_Bank_Type"};
inline constexpr QLatin1StringView Ope_Read_Back{"Ope_Read_Back"};
inline constexpr QLatin1StringView Ope_Write_CSS{"Ope_Write_CSS"};
inline constexpr QLatin1StringView Ope_Address_CSS{"Ope_Address_CSS"};
inline constexpr QLatin1StringView Ope_Command_CSS{"Ope_Command_CSS"};
inline constexpr QLatin1StringView Ope_Write_Internal_Data{"Ope_Write_Internal_Data"};
inline constexpr QLatin1StringView Ope_WID_Address{"Ope_WID_Address"};
inline constexpr QLatin1StringView Ope_WID_Command{"Ope_WID_Command"};
inline constexpr QLatin1StringView Ope_WID_Data{"Ope_WID_Data"};
// Read in the main list only, never in a processor section.
inline constexpr QLatin1StringView Ope_IO_Expansion{"Ope_IO_Expansion"};
inline constexpr QLatin1StringView Ope_IO_Expansion_Go_To_Boot{"Ope_IO_Expansion_Go_To_Boot"};
inline constexpr QLatin1StringView Ope_IO_Expansion_Go_To_Run{"Ope_IO_Expansion_Go_To_Run"};
inline constexpr QLatin1StringView Ope_IO_Expansion_Add{"Ope_IO_Expansion_Add"};
inline constexpr QLatin1StringView Ope_GoToApp_After{"Ope_GoToApp_After"};

}  // namespace Job_Element
