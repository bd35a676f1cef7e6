#pragma once
// The entry phase of an update run: the device's application hands over to
// its boot loader, the loader is found on the first or the second boot port
// and identified, its protection value is read and checked, and an old CSS
// record at 0x7A00 is cleared when the new loader wants that.

#include "updater/engine/Engine_Steps.h"
#include "updater/protocol/Replies.h"

#include <cstdint>
#include <vector>

class TEngine_Context;

// Steps 0, 1, 2, 200, 100, 3, 4, 100003, 100004, 5, 120, 121.
TStep_Table Entry_Phase_Steps();

// Step 0: the application is asked to hand over; the parameter-change run
// enters the same way.
void Enter_Boot(TEngine_Context &E);
// After the enter-boot request: the identification, behind an IO-Link
// channel after the channel's settle time.
void Go_To_Identify(TEngine_Context &E);
// Step 5's check against the job's Protections list: INIT OK when it
// passes (reported with the caller's next step), PROTECTION and the end of
// the run when it fails.
bool Pass_Protection_Check(TEngine_Context &E);

// An identification wait that ran out: ask again, up to the handshake
// repeats, then try the second boot port once, then the device is not found.
// The read-back job waits for its identification the same way.
void Identify_Expired(TEngine_Context &E);

// Applies an identification: block size, loader family, active list and
// the write-command rule. False when the reply names a family the job has
// no section for; it is then ignored as if it had not arrived.
bool Apply_Identification(TEngine_Context &E, const TIdentification &Identification);

// Value is one of the non-negative entries of List.
bool Holds_Protection(const std::vector<std::int32_t> &List, std::int32_t Value);

// Check_Protection: the first value, or the second one when the job names
// a second address, must be in the job's list; an empty list refuses every
// device. A second value that is found replaces the first.
bool Check_Protection(const std::vector<std::int32_t> &Protections, std::int32_t Address_Protection_Sec,
                      std::int32_t &Protection_Value, std::int32_t Protection_Value_Sec);
