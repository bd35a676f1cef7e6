/*
 * Launches a program through the given launcher and polls it against a clock until it ends or the
 * limit passes; also builds the updater's path.
 */
#include "configurator/update_wizard/Start_Program.h"

#include "common/Clock.h"
#include "configurator/state/Program_State.h"
#include "configurator/update_wizard/Program_Launcher.h"

namespace {

#ifdef Q_OS_WIN
const QString Updater_File_Name = QStringLiteral("uplinda.exe");
#else
const QString Updater_File_Name = QStringLiteral("uplinda");
#endif

}  // namespace

TProgram_Wait Start_Program(Program_Launcher &Launcher, Clock &Time, const QString &NomeSW,
                            const QStringList &Parameter, const QString &Working_Dir,
                            const std::function<void()> &Between_Polls) {
  using namespace Start_Program_Limits;
  if (!Launcher.Start(NomeSW, Parameter, Working_Dir))
    return TProgram_Wait::Not_Started;
  // Taken after the launch, so time spent in Start does not count towards the limit.
  const std::int64_t Start = Time.Now_Ms();
  for (;;) {
    // Looked at before the limit, so a program that ended during an overlong Between_Polls still
    // counts as Ended.
    if (Launcher.Has_Ended()) {
      Time.Pause(Poll_Ms);
      return TProgram_Wait::Ended;
    }
    if (Time.Now_Ms() - Start >= Wait_Limit_Ms)
      return TProgram_Wait::Still_Running;
    Time.Pause(Poll_Ms);
    // Empty by default, and calling an empty std::function throws.
    if (Between_Polls)
      Between_Polls();
  }
}

QString Updater_Program(const QString &Program_Dir) { return Join_Path(Program_Dir, Updater_File_Name); }
