#pragma once
// One device, one updater. Two updaters writing one device at once (two
// uplinda-cli runs from different local addresses, the window beside a
// script) both see their blocks acknowledged and both end OK, with the
// flash a mix of the two images. So a run holds a lock for each device
// address it drives, and a second run for one of them refuses to start.
//
// The lock is the system's own lock on a file in the temporary folder
// ("uplinda-device-192.168.2.205.lock"): flock on Linux, a handle opened
// without sharing on Windows. The system drops it when the process ends,
// however it ends, so a run that crashed or was killed holds nothing any
// more, and the file it left is taken over by the next run. A run that ends
// normally removes its file.

#include "updater/job/Job_Model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TDevice_Locks {
public:
  TDevice_Locks() = default;
  ~TDevice_Locks() { Release(); }
  TDevice_Locks(const TDevice_Locks &) = delete;
  TDevice_Locks &operator=(const TDevice_Locks &) = delete;

  // Takes the lock of every address, each once. False, with one sentence
  // in Error, when another run holds one of them or one cannot be taken;
  // then none is held.
  bool Take(const QStringList &Addresses, QString &Error);
  void Release();
  bool Holds(const QString &Address) const;

private:
  struct THeld {
    QString Address;
    QString Path;
    std::intptr_t Handle = 0;  // a descriptor on Linux, a HANDLE on Windows
  };
  std::vector<THeld> Held;
};

// The lock file of a device address.
QString Device_Lock_Path(const QString &Address);

// The addresses a run of Job drives, each once: the device, its address
// once its application has started, and the own address of every operation
// (an empty one stands for the device).
QStringList Driven_Addresses(const TJob &Job);
