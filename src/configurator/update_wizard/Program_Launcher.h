#pragma once
// Starting another program and watching for its end, as a seam: the wizard
// starts the updater this way. The real launcher is TProcess_Launcher; tests
// record the command.

#include <QString>
#include <QStringList>

class Program_Launcher {
public:
  virtual ~Program_Launcher() = default;
  // Starts Program with Arguments in the folder Working_Dir; false when it
  // could not be started (missing, not executable).
  virtual bool Start(const QString &Program, const QStringList &Arguments, const QString &Working_Dir) = 0;
  // Whether the program started last has ended; never waits.
  virtual bool Has_Ended() = 0;
};
