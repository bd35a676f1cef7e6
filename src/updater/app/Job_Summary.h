#pragma once
// What `uplinda-cli --check` prints about a job: its kind, the device, the
// protection list, every operation with its image, the initial status lines,
// and warnings about images that would overwrite each other or the
// protection value and about firmware written without read-back. Checked
// offline: nothing is sent to the device.

#include "updater/job/Job_Model.h"

#include <QString>
#include <QStringList>

// Every warning, one line each: a conflict of the flash-range rule
// (updater/job/Flash_Ranges.h, the rule by which a run refuses to start),
// a write beyond the addresses of its list's loader (updater/job/
// Address_Reach.h), then each firmware written without being read back.
QStringList Job_Warnings(const TJob &Job);

// The whole report, one line per entry, warnings last.
QStringList Job_Summary(const TJob &Job);
