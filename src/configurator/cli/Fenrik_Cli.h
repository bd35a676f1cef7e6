#pragma once
// fenrik-cli: the configurator's core without windows, for scripts and
// production lines. Results go to Out, errors to Err; the exit code is 0 only
// on success.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace Fenrik_Cli_Exit {
constexpr int Ok = 0;
constexpr int Failed = 1;   // the command ran and could not do its work
constexpr int Usage = 2;    // the command line was not understood
}  // namespace Fenrik_Cli_Exit

// Arguments without the program name. Program_Dir is the folder of the
// executable (the default program folder of write-job).
int Fenrik_Cli_Main(const QStringList &Arguments, const QString &Program_Dir, QTextStream &Out,
                    QTextStream &Err);
