#pragma once
// The binary data path of an operation whose memory type takes no text
// blocks: 512-byte frames written and read back, each acknowledged with a
// reply that begins with 0x20. Binary frames leave the firmware checksum
// alone, so the CSS record that follows carries 0.

#include "updater/engine/Engine_Steps.h"

// Steps 21 to 24.
TStep_Table Binary_Transfer_Steps();
