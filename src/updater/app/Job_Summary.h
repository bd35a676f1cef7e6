#pragma once
// What `uplinda-cli --check` prints about a job: its kind, the device, the
// protection list, every operation with its image, the initial status lines,
// and warnings about images that would overwrite each other, images written
// over a protection address, records written inside an image, and firmware
// written without read-back. Checked offline: nothing is sent to the device.

#include "updater/job/Job_Model.h"

#include <QString>
#include <QStringList>

// Every warning, one line each: each conflict of the flash-range rule
// (updater/job/Flash_Ranges.h; only images that overwrite each other refuse
// a run's start), a write beyond the addresses of its list's loader
// (updater/job/Address_Reach.h), then each firmware written without being
// read back.
QStringList Job_Warnings(const TJob &Job);

// The whole report, one line per entry, warnings last.
QStringList Job_Summary(const TJob &Job);
