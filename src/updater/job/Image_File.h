#pragma once
// An image is read to its end, so it must be a regular file: a character
// device such as /dev/zero has no end and streams until the flash is full,
// and opening a FIFO waits for a writer in a call that neither Ctrl-C nor a
// stop request can end. So the kind of the file is looked at first, without
// opening it (a link to a regular file is one), and only a regular file is
// opened. The engine opens its images this way, and uplinda-cli's --check
// and its final advice look at them the same way.

#include <QFile>
#include <QString>

// What Path is when it exists but is no regular file ("a folder", "a FIFO
// (named pipe)", "a character device", ...); empty when it is a regular file
// or there is nothing of that name.
QString Non_Regular_Kind(const QString &Path);

// Opens Path into Image for reading when it is a regular file. False, with
// the sentence in Why, when it is none ("the image file /dev/zero is a
// character device, not a regular file") or cannot be opened ("the image
// file ... cannot be read: No such file or directory").
bool Open_Image_File(QFile &Image, const QString &Path, QString &Why);
// The sentence for an image file that the system would not open or read,
// with the system's reason.
QString Unreadable_Image(const QFileDevice &Image, const QString &Path);
