#include "updater/app/Run_Logs.h"

#include "updater/app/Cli_Report.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/job/Flash_Ranges.h"
#include "updater/runner/UThreadUpdateUDP.h"

#include <QDir>
#include <QTextStream>

#include <memory>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Sorts as it was made: the name of a later run sorts after an earlier one.
const QString Start_Form = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");

const QRegularExpression &Run_Name() {
  static const QRegularExpression Pattern(
      QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}-\d{3}_[^/\\]+)\.(trace|json)$)"));
  return Pattern;
}

// A device as a file name takes it: an address or a host name is safe as
// it is; anything else a name cannot hold becomes "_".
QString File_Safe(QString Text) {
  for (QChar &C : Text)
    if (!(C.isLetterOrNumber() || C == u'.' || C == u'-' || C == u'_' || C == u'+'))
      C = u'_';
  return Text;
}

}  // namespace

QStringList Logged_Runs(const QString &Folder) {
  QStringList Runs;
  for (const QString &Name : QDir(Folder).entryList(QDir::Files, QDir::Name)) {
    const QRegularExpressionMatch Match = Run_Name().match(Name);
    if (Match.hasMatch() && !Runs.contains(Match.captured(1)))
      Runs << Match.captured(1);
  }
  Runs.sort();
  return Runs;
}

TRun_Log Begin_Run_Log(const QString &Job_File, const QDateTime &Start, const QStringList &Devices, int Kept) {
  TRun_Log Log;
  const QString Folder = QDir(QFileInfo(Job_File).absolutePath()).filePath(Logs_Folder_Name);
  if (!QDir().mkpath(Folder) || !QFileInfo(Folder).isWritable()) {
    Log.Error = QStringLiteral("the folder %1 cannot be made or written").arg(QDir::toNativeSeparators(Folder));
    return Log;
  }
  Log.Folder = Folder;
  QStringList Runs = Logged_Runs(Folder);
  while (!Runs.isEmpty() && Runs.size() >= Kept) {
    const QString Oldest = Runs.takeFirst();
    for (const QString &Suffix : {Trace_Suffix, Report_Suffix})
      QFile::remove(QDir(Folder).filePath(Oldest + Suffix));
  }
  QString Device = Devices.isEmpty() ? QStringLiteral("device") : Devices.first().section(u' ', 0, 0);
  if (Devices.size() > 1)
    Device += u'+' + QString::number(Devices.size() - 1);
  const QString Stem = Start.toString(Start_Form) + u'_' + File_Safe(Device);
  Log.Trace = QDir(Folder).filePath(Stem + Trace_Suffix);
  Log.Report = QDir(Folder).filePath(Stem + Report_Suffix);
  return Log;
}

QString Log_Place_Text(const TRun_Log &Log) {
  if (Log.Folder.isEmpty())
    return QStringLiteral("No log of this run was kept: %1.").arg(Log.Error);
  return QStringLiteral("The log of this run (trace and report, to send to support) is in %1 and %2.")
      .arg(QDir::toNativeSeparators(Log.Trace), QDir::toNativeSeparators(QFileInfo(Log.Report).fileName()));
}

TEngine_Starter Logged_Engine_Starter(TRun_Log Log) {
  return [Log](TJob &Job, const TFixed_Requests &Requests, const TStatus_Report &Initial,
               TStatus_Callback Report) -> std::unique_ptr<TEngine_Run> {
    auto Thread = std::make_unique<TThreadUpdateUDP>(Job, Requests, Initial, std::move(Report));
    Thread->Trace_On = !Log.Folder.isEmpty();
    if (Thread->Trace_On) {
      // The images as they are sent, read before the first datagram.
      auto Facts = std::make_shared<TFile_Facts>();
      for (const TOperation_List *List :
           {&Job.Operation_List, &Job.Operation_List_ESP32, &Job.Operation_List_STM32, &Job.Operation_List_IMXRT})
        for (const TOperation &O : *List)
          Facts->Of(O.FileName_Bank);
      const QDateTime Start = QDateTime::currentDateTime();
      const TRun_Facts Run{Job.File_Name, Facts->Of(Job.File_Name).Sha256, Start, {}, Start};
      TThreadUpdateUDP *Runner = Thread.get();
      Thread->Device_Ended = [Log, Facts, Run, Runner, &Job](int) {
        // What uplinda-cli --trace and --report write; a log that cannot be
        // written costs the run nothing.
        QString Ignored;
        QTextStream Err(&Ignored);
        const QStringList Devices{Runner->Outcome(0).Device};
        Write_Trace(Log.Trace, Start_Warnings(Job), Devices, *Runner, Err);
        TRun_Facts Ended = Run;
        Ended.End = QDateTime::currentDateTime();
        Write_Report(Log.Report, Ended, Devices, {Job}, *Runner, *Facts, End_Of(Runner->Outcome(0)).Exit_Code, Err);
      };
    }
    // As Start_Thread_Update_UDP: without port 2007 the engine ends with
    // "Device Not Found"; when another updater drives the device nothing
    // starts and Refusal says why.
    QString Error;
    Thread->Prepare(Error);
    if (Thread->Refusal().isEmpty())
      Thread->start();
    return Thread;
  };
}
