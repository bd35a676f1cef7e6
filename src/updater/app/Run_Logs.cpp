#include "updater/app/Run_Logs.h"

#include <QDir>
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
