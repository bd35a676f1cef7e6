#pragma once
// Before the device leaves its boot loader, and before the run ends, what
// the run wrote must be known to be in it. A short quiet wait catches the
// replies still on their way (one more than the requests sent puts the run
// in doubt); what is in doubt is then read back, written again where it
// differs and read again, in a few rounds. Reads are told apart by what they
// carry: an answer that may belong to another read makes its round count
// for nothing. What cannot be proven ends the run with the operation in
// Error.

#include "updater/engine/Engine_Steps.h"

class TEngine_Context;

// Steps 170 to 177.
TStep_Table Doubt_Proof_Steps();

// True when the check starts (the machine goes on at Return_Step once it
// has passed, and the caller's task is asked again); false when there is
// nothing to check.
bool Hold_For_Proof(TEngine_Context &E, std::int32_t Return_Step);
