#pragma once
// A configuration file that cannot be read is not thrown away by the next
// OK: a copy of it stays beside it as NAME.damaged, for the user or the
// maker's support to look into.

#include "common/text/File_Replace.h"

#include <QString>

// String-table entries: the notice of the copy, followed by its path; the
// box that a file cannot be read, in the user's language before the
// parser's own words; and the window's line while it shows the defaults.
namespace Damaged_Str {
constexpr int Kept_As = 70;
constexpr int Not_Read = 81;
constexpr int Shows_Defaults = 82;
}  // namespace Damaged_Str

struct TDamaged_Copy : TSave_Result {
  QString Copy_Path;  // empty when there was no file left to keep
};

// The name of the copy: the file's own name with ".damaged" added.
QString Damaged_Copy_Path(const QString &Path);

// Copies the file at Path to Damaged_Copy_Path(Path), replacing an earlier
// copy. A file that is gone by now leaves nothing to keep and is no error.
TDamaged_Copy Keep_Damaged_Copy(const QString &Path);
