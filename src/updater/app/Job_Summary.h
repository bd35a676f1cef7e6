#pragma once
// What `uplinda-cli --check` prints about a job: its kind, the device, the
// protection list, every operation with its image, the initial status lines,
// and warnings about images that would overwrite each other or the
// protection value. Checked offline: nothing is sent to the device.

#include "updater/job/Job_Model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Size of an image file; nothing when there is no such file.
std::optional<std::int64_t> Image_Size(const QString &File_Name);

// One warning per pair of operations of the same list whose images overlap
// in flash, and per image that covers the protection address of its list.
// Only images whose files exist are looked at; a read-back job writes its
// file and has none.
QStringList Job_Warnings(const TJob &Job);

// The whole report, one line per entry, warnings last.
QStringList Job_Summary(const TJob &Job);
