#pragma once
// The host names of a run, each resolved once when the run starts. The job
// keeps the names as the user gave them (the job file, the messages); the
// engine gets a copy of the job in which every host is its dotted address,
// so that it never asks a resolver, and every datagram of the run goes to
// the one address its name gave at the start.

#include "common/system/Host_Resolver.h"
#include "common/text/Address_Rule.h"
#include "updater/job/Job_Model.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Every host of a run, as it was found. A name is asked of the resolver the
// first time it is met and never again (names are the same whatever their
// case); an address needs no resolver. Not thread-safe: the caller's thread
// fills it before the run, and reads it after.
class THost_Names {
public:
  explicit THost_Names(Host_Resolver &Resolver = System_Resolver()) : Resolver(Resolver) {}

  const TResolved_Host &Resolve(const QString &Host);
  // "qd-bench (192.168.2.205)" for a name met before, else Host itself.
  QString Label(const QString &Host) const;

private:
  static QString Key(const QString &Host) { return Host.trimmed().toLower(); }

  Host_Resolver &Resolver;
  QHash<QString, TResolved_Host> Known;
};

struct TRun_Job {
  TJob Job;  // every host its dotted address (only when Error is empty)
  // The first host that names no device, as one sentence naming the element
  // and the name: the run of this job sends nothing and ends with "Device
  // Not Found".
  QString Error;
  QStringList Notes;  // a name with several addresses: which one is used
};

// The engine's copy of Job: the device address, the address after the
// start and every operation's own address as dotted addresses, each also
// as the number the run sends to (Device_Host, After_Start_Host, Host).
TRun_Job Engine_Job(const TJob &Job, THost_Names &Names);
