#pragma once
// uplinda-cli: the updater without a window.
//
//   uplinda-cli --check [JOB]   reads the job (default: Uplinda.xml in the
//                               updater's folder), prints what it would do,
//                               contacts nothing.
//   uplinda-cli [OPTIONS] [JOB] runs the job against its device, or with
//                               --devices LIST against many (Uplinda_Cli_Run).

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace Cli_Exit {
inline constexpr int OK = 0;  // the job was read (warnings do not change that)
inline constexpr int Unreadable = 1;  // the reader's error is on the error stream
inline constexpr int Usage = 2;
inline constexpr int No_Job_File = 3;
}  // namespace Cli_Exit

// Arguments: the command line after the program name. Program_Path: the
// updater's folder with its trailing "/".
int Uplinda_Cli(const QStringList &Arguments, const QString &Program_Path, QTextStream &Out, QTextStream &Err);
