#pragma once
// The job reader: the job file in, a whole job or the reason why not out.
// A job that cannot be read to its end is never handed out as a job, so
// nothing can start an update on half of one.

#include "updater/job/Job_Model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A job file is a few kilobytes (Fenrik's is about 3 KiB, one operation
// about 1 KiB); anything beyond this is not a job and is refused before it is
// parsed, so that no file can take the memory or the time of the parser.
inline constexpr qint64 Max_Job_File_Size = 256 * 1024;
// A job nests five levels deep (Uplinda, ESP32, Operations, Operation,
// Ope_...). The XML parser takes time in the square of the depth, so a
// deeper document is refused before it is built.
inline constexpr int Max_Job_Depth = 64;

// Why a job file could not be read.
struct TJob_Read_Error {
  QString File_Name;
  // Where the reader stopped: "ESP32, operation 2"; empty at job level and
  // for a file that is no XML document.
  QString Context;
  QString Element;  // the element that failed; empty for a file that is no XML document
  QString Reason;  // "missing mandatory element Operations", "line 3, column 7: ..."
  int Line = 0;  // where the XML parser stopped; 0 when it is no parse error
  int Column = 0;

  // One plain sentence naming the file, the element and the reason.
  QString Text() const;
};

enum class TJob_Outcome {
  Read,  // Job holds the whole job
  No_Job_File,  // nothing of that name: the updater ends without a window
  Unreadable,  // Error says why
};

struct TJob_Read_Result {
  TJob_Outcome Outcome = TJob_Outcome::No_Job_File;
  std::optional<TJob> Job;  // only when Read
  std::optional<TJob_Read_Error> Error;  // only when Unreadable
  // When Unreadable: what had been read before the reader stopped, every
  // operation read whole. For reports only, never to be run.
  TJob Read_So_Far;
};

// The job file of a run: the first argument when there is one, otherwise
// Uplinda.xml in Program_Path (the updater's folder, with a trailing "/").
QString Job_File_Name(const QStringList &Arguments, const QString &Program_Path);

// Reads the job at File_Name.
TJob_Read_Result Read_Star_XML(const QString &File_Name);

// The same over the bytes of a file already in memory (File_Name only names
// it in errors and in the job), with the same limits.
TJob_Read_Result Read_Job_Bytes(const QByteArray &Bytes, const QString &File_Name);
