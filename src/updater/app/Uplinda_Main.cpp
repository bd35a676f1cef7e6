// uplinda: wiring only. Started by Fenrik without arguments, or with
// --devices LIST for a bench; the last argument is an optional job file.

#include "common/Clock.h"
#include "updater/app/Bench_Arguments.h"
#include "updater/app/UBench.h"
#include "updater/app/Run_Logs.h"
#include "updater/app/UMain.h"
#include "updater/job/Job_Reader.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>

#include <optional>

namespace {

int Show_Refusal(const QString &Text) {
  QMessageBox Box(QMessageBox::Critical, QStringLiteral("Uplinda"), Text, QMessageBox::Ok);
  Box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  Box.exec();
  return Run_Exit::Job_Refused;
}

}  // namespace

int main(int argc, char **argv) {
  QString Program_Path;
  QStringList Arguments;
  {
    // Without a job the program ends before it touches the display.
    QCoreApplication Probe(argc, argv);
    Program_Path = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    Arguments = Probe.arguments().mid(1);
  }
  QString Error;
  std::optional<TUplinda_Arguments> Read_Arguments = Read_Uplinda_Arguments(Arguments, Error);
  const QStringList Job_Arguments = Read_Arguments ? Read_Arguments->Job : Arguments;
  TJob_Read_Result Read = Read_Star_XML(Job_File_Name(Job_Arguments, Program_Path));
  if (Read_Arguments && Read.Outcome == TJob_Outcome::No_Job_File)
    return 0;

  QApplication App(argc, argv);
  if (!Read_Arguments)
    return Show_Refusal(QStringLiteral("uplinda: ") + Error);
  if (Read_Arguments->Bench) {
    if (Read.Outcome != TJob_Outcome::Read || !Read.Job)
      return Show_Refusal(Read.Error.value_or(TJob_Read_Error{}).Text());
    TBench_Window Bench(std::move(*Read.Job), Program_Path, std::move(Read_Arguments->Run));
    Bench.FormShow();
    App.exec();
    return Bench.Exit_Code();
  }
  TSteady_Clock Time;
  // Every run of the window keeps its trace and report in LOGS.
  std::optional<TRun_Log> Log;
  if (Read.Outcome == TJob_Outcome::Read && Read.Job)
    Log = Begin_Run_Log(Read.Job->File_Name, QDateTime::currentDateTime(), {Read.Job->Job_Settings.IP_Address_Dev});
  TFmain Fmain(std::move(Read), Program_Path, Log ? Logged_Engine_Starter(*Log) : TEngine_Starter(Start_Thread_Update_UDP),
               Time);
  if (Log)
    Fmain.Log_Place = Log_Place_Text(*Log);
  Fmain.FormShow();
  App.exec();
  // The outcome of the update is shown on the status lines, never in the
  // exit code; a run that could not start at all says so in it too.
  return Fmain.Exit_Code();
}
