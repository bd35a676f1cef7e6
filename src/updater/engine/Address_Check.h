#pragma once
// The engine's side of the address rule (updater/job/Address_Reach.h): an
// operation whose image or records lie beyond the address field of the
// identified loader is refused before anything of it is sent.

class TEngine_Context;

// Once the image is open: true when the current operation was refused. Its
// line is then in Error, the run has ended, and Run.Refusal names the
// writes and their ranges.
bool Refuse_Out_Of_Reach(TEngine_Context &E);
