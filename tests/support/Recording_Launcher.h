#pragma once
// The Program_Launcher double: records every start; the "program" runs for
// a set time on the virtual clock, or for ever.

#include "common/Clock.h"
#include "configurator/update_wizard/Program_Launcher.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct TLaunch {
  QString Program;
  QStringList Arguments;
  QString Working_Dir;
  std::int64_t At_Ms = 0;
};

class Recording_Launcher : public Program_Launcher {
public:
  explicit Recording_Launcher(Clock &Time_) : Time(Time_) {}

  bool Start(const QString &Program, const QStringList &Arguments, const QString &Working_Dir) override {
    Launches.push_back({Program, Arguments, Working_Dir, Time.Now_Ms()});
    if (On_Start)
      On_Start();
    Started_At = Time.Now_Ms();
    return Can_Start;
  }

  bool Has_Ended() override {
    ++Polls;
    return Runs_For_Ms && Time.Now_Ms() - Started_At >= *Runs_For_Ms;
  }

  bool Can_Start = true;
  std::optional<std::int64_t> Runs_For_Ms = 0;  // none: never ends
  std::function<void()> On_Start;               // runs at each start, before it succeeds or fails
  std::vector<TLaunch> Launches;
  int Polls = 0;

private:
  Clock &Time;
  std::int64_t Started_At = 0;
};
