#pragma once
// The engine's step numbers, its time limits and the shape of one step's
// rule. A step either acts (sends one request, decides, or starts a pause)
// or waits for a reply until its limit runs out. Each unit of the engine
// contributes a table of the steps it owns; the engine dispatches on it.

#include <QByteArrayView>

#include <cstdint>
#include <span>

class TEngine_Context;

namespace Step {
// entry phase
inline constexpr std::int32_t Enter_Boot = 0;
inline constexpr std::int32_t Send_Identify = 1;
inline constexpr std::int32_t Wait_Identify = 2;
inline constexpr std::int32_t After_Identify = 200;
inline constexpr std::int32_t Identify_Hold = 100;
inline constexpr std::int32_t Read_Protection = 3;
inline constexpr std::int32_t Wait_Protection = 4;
inline constexpr std::int32_t Read_Protection_Sec = 100003;
inline constexpr std::int32_t Wait_Protection_Sec = 100004;
inline constexpr std::int32_t Protection_Check = 5;
inline constexpr std::int32_t Reset_Record = 120;
inline constexpr std::int32_t Wait_Reset_Record = 121;
// IO-Link channel
inline constexpr std::int32_t Channel_Open = 1000000;
inline constexpr std::int32_t Wait_Channel_Open = 1000001;
inline constexpr std::int32_t Channel_Settle_Boot = 1000002;
inline constexpr std::int32_t Channel_Settle_Identify = 1000003;
inline constexpr std::int32_t Channel_Close = 1000004;
inline constexpr std::int32_t Wait_Channel_Close = 1000005;
// read-back job: the second enter-boot request, to the other application port
inline constexpr std::int32_t Second_Enter_Boot = 50;
// parameter-change run
inline constexpr std::int32_t Change_Start_Read = 1001;
inline constexpr std::int32_t Change_Patch = 1002;
inline constexpr std::int32_t Change_Start_Write = 1003;
inline constexpr std::int32_t Change_Run_Application = 1004;
inline constexpr std::int32_t Change_End = 1005;
inline constexpr std::int32_t Change_Check_Read = 1006;
// operation loop
inline constexpr std::int32_t Next_Operation = 6;
inline constexpr std::int32_t Task_Dispatch = 7;
inline constexpr std::int32_t Boot_Enter = 8;
inline constexpr std::int32_t Boot_Identify = 9;
inline constexpr std::int32_t Wait_Boot_Identify = 10;
inline constexpr std::int32_t App_Run = 11;
inline constexpr std::int32_t App_Status_Poll = 12;
inline constexpr std::int32_t Wait_App_Status = 13;
inline constexpr std::int32_t App_Start_Hold = 110;
inline constexpr std::int32_t App_Run_Only = 20;
inline constexpr std::int32_t Expansion_Boot_First = 31;
inline constexpr std::int32_t Expansion_Boot_Second = 39;
inline constexpr std::int32_t Expansion_Boot_Third = 41;
inline constexpr std::int32_t IO_Disable = 35;
inline constexpr std::int32_t Expansion_Run = 33;
inline constexpr std::int32_t IO_Enable = 37;
// text data paths
inline constexpr std::int32_t Write_Block = 14;
inline constexpr std::int32_t Wait_Write_Block = 15;
inline constexpr std::int32_t First_Block_Pause = 130;
inline constexpr std::int32_t Read_Block = 16;
inline constexpr std::int32_t Wait_Read_Block = 17;
inline constexpr std::int32_t Write_CSS = 18;
inline constexpr std::int32_t Wait_CSS = 19;
inline constexpr std::int32_t Write_WID = 25;
inline constexpr std::int32_t Wait_WID = 26;
// paths of the loader families, binary frames and expansion modules
inline constexpr std::int32_t Unlock = 140;
inline constexpr std::int32_t Wait_Unlock = 141;
inline constexpr std::int32_t Sector_Copy = 150;
inline constexpr std::int32_t Wait_Sector_Copy = 151;
inline constexpr std::int32_t Sector_Block = 152;
inline constexpr std::int32_t Wait_Sector_Block = 153;
inline constexpr std::int32_t Sector_Save = 154;
inline constexpr std::int32_t Wait_Sector_Save = 155;
inline constexpr std::int32_t Binary_Write = 21;
inline constexpr std::int32_t Wait_Binary_Write = 22;
inline constexpr std::int32_t Binary_Read = 23;
inline constexpr std::int32_t Wait_Binary_Read = 24;
inline constexpr std::int32_t Expansion_Write = 27;
inline constexpr std::int32_t Wait_Expansion_Write = 28;
inline constexpr std::int32_t Expansion_Read = 29;
inline constexpr std::int32_t Wait_Expansion_Read = 30;
inline constexpr std::int32_t Sector_CSS_Copy = 160;
inline constexpr std::int32_t Wait_Sector_CSS_Copy = 161;
inline constexpr std::int32_t Sector_CSS_Write = 162;
inline constexpr std::int32_t Wait_Sector_CSS_Write = 163;
inline constexpr std::int32_t Sector_CSS_Save = 164;
inline constexpr std::int32_t Wait_Sector_CSS_Save = 165;
// proving what doubtful replies left in doubt, before the device leaves its loader
inline constexpr std::int32_t Proof_Quiet = 170;
inline constexpr std::int32_t Proof_Sync = 171;
inline constexpr std::int32_t Proof_Read = 172;
inline constexpr std::int32_t Wait_Proof_Read = 173;
inline constexpr std::int32_t Proof_Gap = 174;
inline constexpr std::int32_t Proof_Write = 175;
inline constexpr std::int32_t Wait_Proof_Write = 176;
inline constexpr std::int32_t Proof_Write_Gap = 177;
}  // namespace Step

namespace Engine_Time {
inline constexpr std::int64_t Handshake_Interval_Ms = 250;
inline constexpr std::int32_t Handshake_Repeats = 50;  // fails on the 51st expiry
inline constexpr std::int64_t Status_Poll_Interval_Ms = 50;
inline constexpr std::int32_t Status_Poll_Repeats = 250;
inline constexpr std::int64_t Identification_Hold_Ms = 2000;
// A freshly opened IO-Link channel needs this long before it carries anything.
inline constexpr std::int64_t Channel_Settle_Ms = 2000;
inline constexpr std::int64_t Protection_Reply_Ms = 500;
inline constexpr std::int64_t Application_Start_Ms = 5000;
inline constexpr std::int64_t Reply_Timeout_Ms = 3000;
inline constexpr std::int64_t Read_Timeout_Ms = 5000;
// Through an IO-Link channel every answer takes the long way round.
inline constexpr std::int64_t IO_Link_Timeout_Ms = 10000;
// An ESP32 erases while it takes the first blocks of a write.
inline constexpr std::int64_t ESP32_Extra_Reply_Ms = 10000;
inline constexpr std::int64_t First_Block_Pause_Ms = 10000;
// Storing a 128 KiB sector buffer into flash takes the STM32 loader a while.
inline constexpr std::int64_t Sector_Save_Ms = 6500;
// Gaps that give the device time to act on a request that has no reply.
inline constexpr std::int64_t Send_Gap_Ms = 10;
inline constexpr std::int64_t Expansion_Boot_Gap_Ms = 1000;
inline constexpr std::int64_t Read_Retry_Pause_Ms = 50;
// The quiet wait before the device leaves its loader: a few of the longest
// round trips seen, within these bounds.
inline constexpr std::int64_t Quiet_Min_Ms = 20;
inline constexpr std::int32_t Quiet_Round_Trips = 3;
// A proof waits this long between reads (at first), so that a copy of an
// answer arrives before the next read leaves; each round that still saw one
// waits four times as long.
inline constexpr std::int64_t Proof_Gap_Min_Ms = 20;
inline constexpr std::int32_t Proof_Gap_Growth = 4;
// The wait for a device to fall quiet before its flash is read: it ends
// once nothing has come for one reply wait, and no later than this.
inline constexpr std::int64_t Proof_Sync_Cap_Ms = 60000;
inline constexpr std::int32_t Proof_Rounds = 4;
}  // namespace Engine_Time

// The try rule of transfers and record writes.
namespace Try_Rule {
inline constexpr std::int32_t Limit = 100;  // the step fails above it
inline constexpr std::int32_t Expiry = 20;  // so the sixth expiry in a row fails
inline constexpr std::int32_t Wrong_Reply = 1;
}  // namespace Try_Rule

namespace Block {
inline constexpr std::int32_t Text_Size = 256;
inline constexpr std::int32_t Family_Size = 512;  // ESP32, STM32, IMXRT without the IO-Link tunnel
}  // namespace Block

// One step of the machine. A step that acts has Act; a step that waits has
// Limit_Ms and Expire, and Read when it takes a reply. A datagram that
// arrives in a step without Read is dropped.
struct TStep_Rule {
  std::int32_t Number = 0;
  void (*Act)(TEngine_Context &) = nullptr;
  std::int64_t (*Limit_Ms)(const TEngine_Context &) = nullptr;
  void (*Expire)(TEngine_Context &) = nullptr;
  void (*Read)(TEngine_Context &, QByteArrayView Reply) = nullptr;
};

using TStep_Table = std::span<const TStep_Rule>;
