#pragma once
// The operation loop: the operations of the active list one by one, each
// through its twelve tasks in a fixed order, and the short sequences that
// bring the device into its boot loader, start its application and put IO
// expansion modules into boot or run.

#include "updater/engine/Engine_Steps.h"

#include <cstdint>

class TEngine_Context;

namespace Task {
inline constexpr std::int32_t Protection_Filter = 0;
inline constexpr std::int32_t Waiting_Mark = 1;
inline constexpr std::int32_t App_Before = 2;
inline constexpr std::int32_t Expansion_Boot = 3;
inline constexpr std::int32_t Erase = 4;  // the loaders erase as they write: nothing is sent
inline constexpr std::int32_t Write = 5;
inline constexpr std::int32_t Read_Back = 6;
inline constexpr std::int32_t Compare = 7;
inline constexpr std::int32_t CSS = 8;
inline constexpr std::int32_t WID = 9;
inline constexpr std::int32_t App_After = 10;
inline constexpr std::int32_t Expansion_Run = 11;
inline constexpr std::int32_t Last = Expansion_Run;
}  // namespace Task

// Steps 6, 7, 8 to 13, 110, 20, 31, 39, 41, 35, 33, 37.
TStep_Table Operation_Loop_Steps();

// One task of the current operation. True when it started a step of its
// own or ended the run; false when the next task follows at once.
using TTask_Runner = bool (*)(TEngine_Context &E, std::int32_t Task_Number);
// Step 7: the tasks of the current operation from Index_Ope_Task on, until
// one starts a step; after the last task the next operation follows. The
// read-back job runs its own tasks through it.
void Dispatch_Tasks(TEngine_Context &E, TTask_Runner Run_Task);
// Step 6 while operations are left: the next one's target and its first
// task. False when none is left.
bool Begin_Next_Operation(TEngine_Context &E);
// After the last operation: the IO-Link channel is closed (also when it
// was never opened), or the run ends.
void End_Of_Operations(TEngine_Context &E);

// Target_Host and Target_Port of the current operation: its own address
// and port (the second port once the loader moved there and the operation
// has one), or the device at the boot port in use when it names none.
void Set_Operation_Target(TEngine_Context &E);
