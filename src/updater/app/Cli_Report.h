#pragma once
// What uplinda-cli writes after a run: each device's end, the table, the
// JSON report and the trace (formatted here, after the run, so that no
// datagram waits for it).

#include "updater/app/Cli_Display.h"
#include "updater/job/Job_Model.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

inline const QString Result_OK = QStringLiteral("OK");
inline const QString Result_Failed = QStringLiteral("failed");
inline const QString Result_Unfinished = QStringLiteral("unfinished");

// The result of a device: unfinished when it was stopped or never began.
TDevice_End End_Of(const TDevice_Outcome &O);
// A row per device and a last line: "N of M devices OK; unfinished: ...".
void Print_Table(QTextStream &T, const QStringList &Devices, const TThreadUpdateUDP &Runner);
// The same as JSON, replaced whole; false (said on Err) when it cannot be.
bool Write_Report(const QString &File_Name, const QStringList &Devices, const std::vector<TJob> &Jobs,
                  const TThreadUpdateUDP &Runner, int Code, QTextStream &Err);
// The job's warnings for the start of the run (Start_Warnings), then every
// device's datagrams, a section each; false (said on Err) when the file
// could not take them.
bool Write_Trace(QFile &File, const QStringList &Warnings, const QStringList &Devices, const TThreadUpdateUDP &Runner,
                 QTextStream &Err);
