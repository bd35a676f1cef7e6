#pragma once
// The data paths of an IO expansion module: 128-byte blocks written
// through the converter with "IOW." texts, and the module's flash read
// back with text reads, both to the operation's own port.

#include "updater/engine/Engine_Steps.h"

// Steps 27 to 30.
TStep_Table Expansion_Path_Steps();
