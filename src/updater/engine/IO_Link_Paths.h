#pragma once
// The IO-Link channel of the converter: opened for programming before the
// entry phase, given time to settle before the device behind it is asked
// anything, and closed again after the last operation. The channel
// commands themselves are never wrapped.

#include "updater/engine/Engine_Steps.h"

// Steps 1000000 to 1000005.
TStep_Table IO_Link_Path_Steps();
