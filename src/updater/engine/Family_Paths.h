#pragma once
// The write paths of the loader families: the unlock word every ESP32,
// STM32 and IMXRT loader wants before its first write, and the STM32
// sector buffer through which that loader writes both the image and the
// CSS record: copy a 128 KiB sector into the buffer, write blocks into it
// at their offset, store it back.

#include "updater/engine/Engine_Steps.h"

// Steps 140, 141, 150 to 155 and 160 to 165.
TStep_Table Family_Path_Steps();
