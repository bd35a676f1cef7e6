#pragma once
// uplinda's command line: [JOB] alone (the window of one device), or
// --devices LIST [--keep-addresses | --same-configuration] [JOB] (the bench
// window). The list is read as uplinda-cli reads it; a job that writes a
// configuration image keeps each device's own address unless
// --same-configuration says otherwise, as the window asks nothing.

#include "updater/app/Uplinda_Cli_Run.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TUplinda_Arguments {
  QStringList Job;  // what Job_File_Name takes: the job file, or nothing
  bool Bench = false;
  TCli_Run_Options Run;  // with Bench: the devices and the configuration mode
};

// Nothing, with one sentence in Error, when the arguments cannot be used.
std::optional<TUplinda_Arguments> Read_Uplinda_Arguments(const QStringList &Arguments, QString &Error);
