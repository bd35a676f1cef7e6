#pragma once
// Starts a program and waits for its end on the calling thread: Fenrik takes
// over again when it ends or after 150 s at most. Between its looks the
// caller may hand the window messages on (Between_Polls), so that the windows
// keep painting while the updater runs; what they take meanwhile is the
// caller's choice.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class Clock;
class Program_Launcher;

namespace Start_Program_Limits {
constexpr std::int64_t Poll_Ms = 10;
constexpr std::int64_t Wait_Limit_Ms = 150'000;
}  // namespace Start_Program_Limits

enum class TProgram_Wait {
  Not_Started,    // nothing to wait for; the caller reports nothing
  Ended,          // its exit code is of no interest
  Still_Running,  // waited long enough; it goes on on its own
};

TProgram_Wait Start_Program(Program_Launcher &Launcher, Clock &Time, const QString &NomeSW,
                            const QStringList &Parameter, const QString &Working_Dir,
                            const std::function<void()> &Between_Polls = {});

// The updater's executable, beside Fenrik's.
QString Updater_Program(const QString &Program_Dir);
