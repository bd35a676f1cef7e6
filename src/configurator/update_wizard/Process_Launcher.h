#pragma once
// The real Program_Launcher: a child process through QProcess. A program
// still running when the next one starts, or when the launcher goes, is left
// running: the updater must never be killed because Fenrik stopped waiting.

#include "configurator/update_wizard/Program_Launcher.h"

#include <memory>

class QProcess;

class TProcess_Launcher : public Program_Launcher {
public:
  TProcess_Launcher();
  ~TProcess_Launcher() override;

  bool Start(const QString &Program, const QStringList &Arguments, const QString &Working_Dir) override;
  bool Has_Ended() override;

private:
  // Lets go of the last process: deleted when it has ended, left running otherwise.
  void Release_Current();

  std::unique_ptr<QProcess> Current;
};
