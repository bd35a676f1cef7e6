#pragma once
// How every file the programs write is written: replaced atomically, so that
// a crash or a full disk leaves the old file whole, never half a new one.

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces the file at Path with Bytes. A rename would replace even a file
// the user made read-only, so such a file is refused. Returns no value on
// success, else "<path>: <reason>" with the path in the platform's form.
std::optional<QString> Replace_File(const QString &Path, const QByteArray &Bytes);
