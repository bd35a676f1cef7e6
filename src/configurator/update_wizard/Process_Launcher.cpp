#include "configurator/update_wizard/Process_Launcher.h"

#include <QProcess>

#include <vector>

namespace {

// A started process reports success or failure to start almost at once; the
// limit only keeps a stuck system from holding Fenrik.
constexpr int Start_Limit_Ms = 30'000;

// Processes that outlived the wait. Destroying a QProcess kills its program,
// so these are never destroyed; the list keeps them reachable until Fenrik
// ends, and the programs go on after that.
std::vector<QProcess *> &Left_Running() {
  static auto *List = new std::vector<QProcess *>;
  return *List;
}

}  // namespace

TProcess_Launcher::TProcess_Launcher() = default;

TProcess_Launcher::~TProcess_Launcher() { Release_Current(); }

void TProcess_Launcher::Release_Current() {
  if (Current && !Has_Ended())
    Left_Running().push_back(Current.release());
  Current.reset();
}

bool TProcess_Launcher::Start(const QString &Program, const QStringList &Arguments,
                              const QString &Working_Dir) {
  Release_Current();
  auto Process = std::make_unique<QProcess>();
  Process->setProgram(Program);
  Process->setArguments(Arguments);
  Process->setWorkingDirectory(Working_Dir);
  // Nobody reads the program's output, and it must not wait for input.
  Process->setProcessChannelMode(QProcess::ForwardedChannels);
  Process->setStandardInputFile(QProcess::nullDevice());
  Process->start();
  if (!Process->waitForStarted(Start_Limit_Ms))
    return false;
  Current = std::move(Process);
  return true;
}

bool TProcess_Launcher::Has_Ended() {
  if (!Current || Current->state() == QProcess::NotRunning)
    return true;
  // Looks at the child without waiting; no event loop runs meanwhile.
  return Current->waitForFinished(0) || Current->state() == QProcess::NotRunning;
}
