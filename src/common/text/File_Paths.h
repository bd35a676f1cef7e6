#pragma once
// How both programs name their files. Paths are kept in Qt's form inside the
// programs ('/' on every system) and shown in the system's own form wherever
// a user or the other program reads them: in the job file and in messages
// (backslashes on Windows).

#include <QString>

// The folder of a configuration that holds its configuration image, and the
// image's file name.
inline const QString Bin_Folder_Name = QStringLiteral("bin");
inline const QString Bank_File_Name = QStringLiteral("bank.bin");

// Folder and Name joined by one separator; an empty Folder stands for the
// root folder.
QString Join_Path(const QString &Folder, const QString &Name);

// Path in the system's own form, for a message or the job file.
QString Native_Path(const QString &Path);
