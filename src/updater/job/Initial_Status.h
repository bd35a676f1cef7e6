#pragma once
// The status lines before the engine starts: which of FIRMWARE and PROJECT
// the job uses.

#include "updater/job/Status_Lines.h"
#include "updater/job/Job_Model.h"

// INIT waiting, progress 0; FIRMWARE and PROJECT waiting when an operation of
// the main list writes that kind of bank, otherwise not used. A read-back job
// reads the project bank. The processor sections' lists are not looked at:
// the loader family, and with it the list, is known only once the engine has
// identified the device.
TStatus_Report Check_Operation_List(const TJob &Job);
