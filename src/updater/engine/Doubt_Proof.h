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

// The read-back of the current operation's image differs from it. Its
// answers carry no address, so one repeated by the network or come late
// shifts every block after it by one: the difference may be the engine's,
// not the device's. The image is read again block by block, each answer
// told apart as the proof tells them, and the read-back file is written
// afresh from those reads and left open; the machine then goes on at
// Return_Step, where the compare judges them. True when the reading starts; false when the
// image cannot be read that way (an expansion module).
bool Read_Back_Again(TEngine_Context &E, std::int32_t Return_Step);

// The end of a read whose blocks are used as they came (a bank copied off
// the device, a structure to be patched): after a short quiet wait, a read
// that replies may have put in doubt is read again block by block and its
// file written afresh; the file is left open. True when the machine waits
// or reads (it comes back to Return_Step, where the caller asks again);
// false when the read stands.
bool Hold_Read_For_Doubt(TEngine_Context &E, std::int32_t Return_Step);
