// From the creation of Fenrik's main window to the window shown and painted,
// on the offscreen platform: the start a user waits for. Goal: < 0.5 s.
// Each iteration starts in a fresh program folder with a language file that
// sets all 2500 entries, so the folders, the settings and the table are all
// built as at a real first start.

#include "configurator/language/String_Table.h"
#include "common/Clock.h"
#include "configurator/state/Program_State.h"
#include "configurator/state/Prompt.h"
#include "configurator/shell/UFenrikeFirmWare.h"
#include "configurator/shell/Version_Check.h"
#include "configurator/update_wizard/Echo_Client.h"
#include "configurator/update_wizard/Program_Launcher.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Quiet_Prompt : public Prompt {
public:
  void Error(const QString &) override {}
  void Information(const QString &) override {}
  bool Ask_Yes_No(const QString &) override { return false; }
};

class No_Links : public Url_Opener {
public:
  void Open_Url(const QString &) override {}
};

// Nothing is pinged or started while the window starts.
class No_Echo : public Echo_Client {
public:
  std::optional<TEcho_Error> Send_Request(const QString &) override { return std::nullopt; }
  std::optional<QByteArray> Poll_Reply() override { return std::nullopt; }
  TName_Lookup Look_Up(const QString &) override { return {{}, QStringLiteral("no names here")}; }
};

class No_Launcher : public Program_Launcher {
public:
  bool Start(const QString &, const QStringList &, const QString &) override { return false; }
  bool Has_Ended() override { return true; }
};

// The maker's server is never asked.
class No_Version_Query : public Version_Query {
public:
  std::optional<QString> Get(const TVersion_Request &) override { return std::nullopt; }
};

void Prepare(const QString &Dir) {
  QDir(Dir).mkpath(QStringLiteral("LANGUAGE"));
  QFile Lng(Dir + QStringLiteral("/LANGUAGE/Italian.lng"));
  Lng.open(QIODevice::WriteOnly);
  for (int I = 0; I < String_Table_Size; ++I)
    Lng.write(QStringLiteral("STR%1 = Testo %1\r\n").arg(I).toUtf8());
  Lng.close();
  QFile Settings(Dir + QStringLiteral("/Fenrik.xml"));
  Settings.open(QIODevice::WriteOnly);
  Settings.write("<Conf_Settings><lastlang><language>Italian</language></lastlang></Conf_Settings>");
}

void BM_Main_Window_Shown(benchmark::State &S) {
  Quiet_Prompt Ask;
  No_Links Links;
  No_Echo Echo;
  No_Launcher Launcher;
  TSteady_Clock Time;
  No_Version_Query Query;
  for (auto _ : S) {
    S.PauseTiming();
    QTemporaryDir Dir;
    Prepare(Dir.path());
    S.ResumeTiming();
    TProgram_State State;
    TFFenrikeFirmWare Window(State, Dir.path(), {Ask, Links, Echo, Launcher, Time, Query});
    Window.show();
    benchmark::DoNotOptimize(Window.grab());
    S.PauseTiming();
    Window.hide();
    S.ResumeTiming();
  }
}
BENCHMARK(BM_Main_Window_Shown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
