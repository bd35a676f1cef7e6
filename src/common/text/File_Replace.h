#pragma once
// How every file the programs write is written: replaced atomically, so that
// a crash or a full disk leaves the old file whole, never half a new one.

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces the file at Path with Bytes: the bytes go to a temporary file
// beside it, and only when every write and the sync to the disk succeeded does
// a rename put it in place; on any failure the old file stays as it was and
// the temporary file is removed. Temporary files that a killed save of the same
// file left behind are removed first. A rename would replace even a file the
// user made read-only, so such a file is refused. Returns no value on success,
// else "<path>: <reason>" with the path in the platform's form and the
// system's reason ("No space left on device").
std::optional<QString> Replace_File(const QString &Path, const QByteArray &Bytes);

// Whether a new file can be written into Folder: a small probe file is
// created there, written and removed. False for a folder that does not
// exist, one the user may not write into (as Program Files without
// administrator rights) or a full disk.
bool Can_Write_In(const QString &Folder);
