/*
 * Puts the outcomes of a run into a datagram trace, a table, a JSON report and a one-line summary
 * of lost replies. End_Of condenses each outcome into a TDevice_End that both the table and the
 * report use, so their results and exit codes agree. Sizes and hashes of images come from
 * TFile_Facts, which reads a path only once. Devices, jobs, totals and the runner's outcomes are
 * matched by index alone and must be in the same order.
 */
#include "updater/app/Cli_Report.h"

#include "common/text/File_Paths.h"
#include "common/text/File_Replace.h"
#include "updater/app/Uplinda_Cli_Run.h"
#include "updater/app/Uplinda_Version.h"
#include "updater/protocol/Endpoints.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdlib>

namespace {

// Hex and printable text of a datagram.
QString Dump(const QByteArray &Bytes) {
  // The bytes 41 00 7E give "3 bytes  41 00 7E  |A.~|". Values from 0x80 up become dots whether
  // char is signed or not.
  QString Printable;
  Printable.reserve(Bytes.size());
  for (char C : Bytes)
    Printable += (C >= 0x20 && C < 0x7F) ? QChar(C) : QChar(u'.');
  // The hex and the printable text go in with one call: a datagram may contain a percent sign and
  // a digit, which a further arg call would take for a placeholder.
  return QStringLiteral("%1 bytes  %2  |%3|")
      .arg(Bytes.size())
      .arg(QString::fromLatin1(Bytes.toHex(' ').toUpper()), Printable);
}

QString Verified_Text(TVerified Verified) {
  switch (Verified) {
  case TVerified::Read_Back:
    return QStringLiteral("read-back");
  case TVerified::Proven:
    return QStringLiteral("proven");
  case TVerified::No:
    break;
  }
  return QStringLiteral("no");
}

// A negative value stands for unknown and becomes null, which keeps an unreadable file apart from
// an empty one of size 0.
QJsonValue Or_Null(qint64 Value) { return Value < 0 ? QJsonValue() : QJsonValue(Value); }

// The loss as a percentage to two places: one lost reply in a thousand
// round trips is 0.1, never hidden as 0.
double Loss_Percent(const TRound_Trip_Counts &Counts) {
  // Rounded up at the second place: a loss of 0.00003 becomes 0.3 after the scaling, then 1, then
  // 0.01, where ordinary rounding would give 0.
  return std::ceil(Loss_Of(Counts) * 100.0 * 100.0) / 100.0;
}

// Shared by devices, phases and operations, so the three counts have the same keys at each level.
void Insert_Counts(QJsonObject &Object, const TRound_Trip_Counts &Counts) {
  Object.insert(QStringLiteral("round_trips"), static_cast<qint64>(Counts.Round_Trips));
  Object.insert(QStringLiteral("resends"), static_cast<qint64>(Counts.Resends));
  Object.insert(QStringLiteral("expiries"), static_cast<qint64>(Counts.Expiries));
}

QJsonArray Phases_Json(const TEngine_Stats &Stats) {
  QJsonArray List;
  for (const TPhase_Stats &P : Stats.Phases()) {
    QJsonObject Phase{{QStringLiteral("phase"), QLatin1String(Phase_Name(P.Kind))}};
    // A negative index means the phase belongs to no operation, and the key is left out. Others
    // are counted from 1 in the output, so index 0 appears as operation 1.
    if (P.Operation >= 0)
      Phase.insert(QStringLiteral("operation"), P.Operation + 1);
    Phase.insert(QStringLiteral("start_ms"), static_cast<qint64>(P.Start_Ms));
    Phase.insert(QStringLiteral("time_ms"), static_cast<qint64>(P.End_Ms - P.Start_Ms));
    Phase.insert(QStringLiteral("sent"), static_cast<qint64>(P.Counts.Sent));
    Insert_Counts(Phase, P.Counts);
    Phase.insert(QStringLiteral("polls_run_out"), static_cast<qint64>(P.Counts.Polls_Run_Out));
    List.append(Phase);
  }
  return List;
}

}  // namespace

// A lossy device has expiries (and the time they cost), a slow one only
// long phases.
QJsonObject Round_Trips_Json(const TEngine_Stats &Stats) {
  // An empty object lets the callers merge the result without a test: nothing is added for a
  // device whose statistics did not begin.
  if (!Stats.Begun())
    return {};
  const TRound_Trip_Counts Totals = Stats.Totals();
  QJsonObject Object;
  Object.insert(QStringLiteral("sent"), static_cast<qint64>(Totals.Sent));
  Insert_Counts(Object, Totals);
  Object.insert(QStringLiteral("expired_wait_ms"), static_cast<qint64>(Totals.Expired_Wait_Ms));
  Object.insert(QStringLiteral("loss_percent"), Loss_Percent(Totals));
  // Taken from the count itself, so a single expiry is enough.
  Object.insert(QStringLiteral("lossy"), Totals.Expiries > 0);
  Object.insert(QStringLiteral("phases"), Phases_Json(Stats));
  return Object;
}

namespace {

QJsonArray Operations_Json(const TDevice_Outcome &O, TFile_Facts &Facts) {
  QJsonArray List;
  for (const TOperation_Outcome &Op : O.Operations) {
    const TFile_Facts::TFacts &F = Facts.Of(Op.File);
    // The hash is null whenever the size is, so a reader can tell that the file was not read. The
    // address is text with a lower-case prefix and upper-case digits without padding: 134283264
    // becomes 0x8010000.
    QJsonObject Operation{
        {QStringLiteral("list"), Op.List},
        {QStringLiteral("operation"), Op.Index + 1},
        {QStringLiteral("image"), Native_Path(Op.File)},
        {QStringLiteral("image_size"), Or_Null(F.Size)},
        {QStringLiteral("image_sha256"), F.Size < 0 ? QJsonValue() : QJsonValue(F.Sha256)},
        {QStringLiteral("start_address"), QStringLiteral("0x") + QString::number(Op.Start_Address, 16).toUpper()},
        {QStringLiteral("written"), Op.Written},
        {QStringLiteral("verified"), Verified_Text(Op.Verified)},
    };
    // Without statistics the keys are left out rather than written as zeros, which would look like
    // a measured result. The lookups take the index from 0, unlike the number written above.
    if (O.Stats.Begun()) {
      Operation.insert(QStringLiteral("time_ms"), static_cast<qint64>(O.Stats.Operation_Ms(Op.Index)));
      Insert_Counts(Operation, O.Stats.Of_Operation(Op.Index));
    }
    List.append(Operation);
  }
  return List;
}

}  // namespace

// Remembers failures as well as successes, so an image sent to many devices is hashed once, and a
// file that changes later keeps the facts of its first reading.
const TFile_Facts::TFacts &TFile_Facts::Of(const QString &Path) {
  const auto Found = Known.find(Path);
  if (Found != Known.end())
    return Found->second;
  TFacts Facts;
  QFile File(Path);
  QCryptographicHash Hash(QCryptographicHash::Sha256);
  // The kind is tested before the open, as opening a FIFO could block. The facts are filled only
  // after the whole file went through the hash; otherwise they keep their defaults.
  if (!Path.isEmpty() && QFileInfo(Path).isFile() && File.open(QIODevice::ReadOnly) && Hash.addData(&File)) {
    Facts.Size = File.size();
    Facts.Sha256 = QString::fromLatin1(Hash.result().toHex());
  }
  return Known.emplace(Path, Facts).first->second;
}

// The sign is written apart from the digits, since an offset of less than an hour has 0 hours and
// would lose it. An offset of -12600 s gives 210 minutes and so "-03:30".
QString Iso_Time(const QDateTime &Time) {
  const int Offset_S = Time.offsetFromUtc();
  const int Minutes = std::abs(Offset_S) / 60;
  return Time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (Offset_S < 0 ? u'-' : u'+') +
         QStringLiteral("%1:%2").arg(Minutes / 60, 2, 10, QLatin1Char('0')).arg(Minutes % 60, 2, 10, QLatin1Char('0'));
}

bool Write_Trace(const QString &File_Name, const QStringList &Warnings, const QStringList &Devices,
                 const TThreadUpdateUDP &Runner, QTextStream &Err) {
  // Written beside the old trace and put in its place only when whole: a
  // full disk or a kill leaves the earlier trace as it was.
  TFile_Replacement File(File_Name);
  // A value here means failure, and its text is the reason. The writes in between are not checked
  // one by one; Commit has the last word.
  std::optional<QString> Error = File.Open();
  if (!Error) {
    // A text file: its lines end in CR LF on Windows.
    File.Device().setTextModeEnabled(true);
    QTextStream T(&File.Device());
    for (const QString &Warning : Warnings)
      T << "== warning: " << Warning << " ==\n";
    for (int D = 0; D < Devices.size(); ++D) {
      T << "== device " << Devices[D] << " ==\n";
      if (!Runner.Outcome(D).Unresolved.isEmpty())
        T << "== nothing sent: " << Runner.Outcome(D).Unresolved << " ==\n";
      for (const TTrace_Record &R : Runner.Outcome(D).Trace) {
        // Nanoseconds become milliseconds with four places, padded so that the columns line up:
        // 12345678 is written as 12.3457.
        T << QString::number(static_cast<double>(R.Ns) / 1e6, 'f', 4).rightJustified(13) << " ms  "
          << (!R.Sent ? "got from " : R.Send_Error == 0 ? "sent to  " : "NOT sent to ") << Dotted(R.Peer) << ":"
          << R.Port << "  " << Dump(R.Bytes);
        if (R.Send_Error != 0)
          T << "  (" << System_Reason(R.Send_Error) << ")";
        if (R.Sent)
          T << "  [send call " << QString::number(static_cast<double>(R.Call_Ns) / 1e3, 'f', 1) << " us]";
        T << "\n";
      }
      // What the run said about this device as it ended (replies it could
      // not tie to their requests, datagrams that did not leave).
      for (const QString &Warning : Runner.Outcome(D).Warnings)
        T << "== warning: " << Warning << " ==\n";
    }
    // These datagrams belong to no device, so they are counted once at the end and not in a
    // device's section.
    if (Runner.Dropped_Datagrams() > 0)
      T << "== dropped " << Runner.Dropped_Datagrams() << " datagrams on port " << Udp_Port::Boot_Listen
        << " from no device of the run ==\n";
    // The stream has a buffer of its own; without this flush the end of the trace would be missing
    // from the file that Commit puts in place.
    T.flush();
    Error = File.Commit();
  }
  if (!Error)
    return true;
  Err << "uplinda-cli: the trace " << Native_Path(File_Name) << " could not be written whole: " << *Error << "\n";
  Err.flush();
  return false;
}

// A device that did not start, or did not end by itself, counts as interrupted whatever its last
// status says; only the others are judged by Exit_Code_Of. Without Facts the operations stay empty
// and no image is read.
TDevice_End End_Of(const TDevice_Outcome &O, TFile_Facts *Facts) {
  TDevice_End End;
  if (!O.Started || !O.Ended_Itself) {
    End.Result = Result_Unfinished;
    End.Exit_Code = Run_Exit::Interrupted;
  } else {
    End.Exit_Code = Exit_Code_Of(O.Last);
    End.Result = End.Exit_Code == Run_Exit::OK ? Result_OK : Result_Failed;
  }
  // A device that did not start has no times to subtract and gets 0.
  End.Time_Ms = O.Started ? O.End_Ms - O.Start_Ms : 0;
  End.Bytes_Written = O.Bytes_Written;
  End.Bytes_Read = O.Bytes_Read;
  End.Partial_File = O.Partial_File;
  End.Loader_Answered = O.Loader_Answered;
  End.File_Error = O.File_Error;
  if (Facts != nullptr)
    End.Operations = Operations_Json(O, *Facts);
  End.Round_Trips = Round_Trips_Json(O.Stats);
  End.Foreign_Loader = O.Foreign_Loader;
  End.Refusal = O.Refusal;
  End.Device = O.Device;
  End.Unresolved = O.Unresolved;
  return End;
}

// Totals needs an entry for each device, in the same order. The result is empty when no reply was
// lost.
QString Lossy_Summary(const QStringList &Devices, const std::vector<TRound_Trip_Counts> &Totals) {
  // Enough to find them on the bench; the report has every one.
  constexpr int Named_At_Most = 10;
  QStringList Named;
  int Lossy = 0;
  for (int D = 0; D < Devices.size(); ++D) {
    const TRound_Trip_Counts &Of_Device = Totals[static_cast<std::size_t>(D)];
    if (Of_Device.Expiries == 0)
      continue;
    // Counts first and compares afterwards, so devices beyond the limit still enter the total: of
    // 12 lossy devices 10 are named and the line ends with "and 2 more".
    if (++Lossy > Named_At_Most)
      continue;
    Named << QStringLiteral("%1 (%2 of %3 round trips, %4 %, %5 s waited for them)")
                 .arg(Devices[D])
                 .arg(Of_Device.Expiries)
                 .arg(Of_Device.Round_Trips)
                 .arg(Loss_Percent(Of_Device), 0, 'f', 2)
                 .arg(static_cast<double>(Of_Device.Expired_Wait_Ms) / 1000.0, 0, 'f', 1);
  }
  if (Lossy == 0)
    return {};
  QString Line = QStringLiteral("%1 of %2 %3 lost replies (a reply wait ran out): %4")
                     .arg(Lossy)
                     .arg(Devices.size())
                     .arg(Devices.size() == 1 ? QStringLiteral("device") : QStringLiteral("devices"))
                     .arg(Named.join(QStringLiteral(", ")));
  if (Lossy > Named_At_Most)
    Line += QStringLiteral(" and %1 more (the report names them)").arg(Lossy - Named_At_Most);
  return Line;
}

void Print_Table(QTextStream &T, const QStringList &Devices, const TThreadUpdateUDP &Runner) {
  // There is one width per column, so a row may have at most eight cells. A longer text is not cut
  // but pushes the rest of its row to the right, and the last cell gets no padding, which avoids
  // trailing blanks.
  const auto Row = [](const QStringList &Cells) {
    static constexpr int Widths[] = {16, 24, 26, 26, 5, 9, 10, 10};
    QString Line;
    for (int I = 0; I < Cells.size(); ++I)
      Line += I < Cells.size() - 1 ? Cells[I].leftJustified(Widths[I]) + u' ' : Cells[I];
    return Line;
  };
  T << Row({QStringLiteral("DEVICE"), QStringLiteral("INIT"), QStringLiteral("FIRMWARE"), QStringLiteral("PROJECT"),
            QStringLiteral("EXIT"), QStringLiteral("TIME s"), QStringLiteral("WRITTEN"), QStringLiteral("READ")})
    << "\n";
  int OK = 0;
  QStringList Unfinished;
  for (int D = 0; D < Devices.size(); ++D) {
    const TDevice_Outcome &O = Runner.Outcome(D);
    // Called without file facts, so printing the table does not hash any image.
    const TDevice_End End = End_Of(O);
    if (End.Result == Result_OK)
      ++OK;
    // Only unfinished devices are listed by name under the table; a failed one shows in its row
    // and in the count of OK devices.
    if (End.Result == Result_Unfinished)
      Unfinished << Devices[D];
    T << Row({Devices[D], Init_Look(O.Last.Status_Init).Text, Firmware_Look(O.Last.Status_Firmware).Text,
              Project_Look(O.Last.Status_Project).Text, QString::number(End.Exit_Code),
              QString::number(static_cast<double>(End.Time_Ms) / 1000.0, 'f', 1), QString::number(End.Bytes_Written),
              QString::number(End.Bytes_Read)})
      << "\n";
  }
  T << OK << " of " << Devices.size() << " devices OK";
  if (!Unfinished.isEmpty())
    T << "; unfinished: " << Unfinished.join(QStringLiteral(", "));
  T << "\n";
  T.flush();
}

bool Write_Report(const QString &File_Name, const TRun_Facts &Run, const QStringList &Devices,
                  const std::vector<TJob> &Jobs, const TThreadUpdateUDP &Runner, TFile_Facts &Facts, int Code,
                  QTextStream &Err) {
  QJsonArray List;
  QJsonArray Unfinished;
  for (int D = 0; D < Devices.size(); ++D) {
    const TDevice_Outcome &O = Runner.Outcome(D);
    const TDevice_End End = End_Of(O, &Facts);
    // The entry starts as the device's last status, and the other fields are added to the same
    // object.
    QJsonObject Entry = Status_Json(O.Last);
    Entry.insert(QStringLiteral("device"), Devices[D]);
    if (!O.Address.isEmpty())
      Entry.insert(QStringLiteral("address"), O.Address);
    Entry.insert(QStringLiteral("result"), End.Result);
    Entry.insert(QStringLiteral("exit_code"), End.Exit_Code);
    Entry.insert(QStringLiteral("time_ms"), static_cast<qint64>(End.Time_Ms));
    Entry.insert(QStringLiteral("bytes_written"), static_cast<qint64>(End.Bytes_Written));
    Entry.insert(QStringLiteral("bytes_read"), static_cast<qint64>(End.Bytes_Read));
    if (!Jobs[static_cast<std::size_t>(D)].Configuration_Address.isEmpty())
      Entry.insert(QStringLiteral("configuration_address"), Jobs[static_cast<std::size_t>(D)].Configuration_Address);
    if (!End.Partial_File.isEmpty())
      Entry.insert(QStringLiteral("partial_file"), End.Partial_File);
    if (!O.Warnings.isEmpty())
      Entry.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(O.Warnings));
    // The advice may test files on this PC again, so it reflects them as they are when the report
    // is written.
    if (End.Exit_Code != Run_Exit::OK)
      Entry.insert(QStringLiteral("advice"), Failure_Advice(End.Exit_Code, Jobs[static_cast<std::size_t>(D)], End));
    Entry.insert(QStringLiteral("operations"), End.Operations);
    // The outcome holds milliseconds since the runner started, which are added to its clock time:
    // a start at 10:00:00.000 and 1500 ms give 10:00:01.500. Both times are left out for a device
    // that did not start or when the runner's start is not known.
    if (O.Started && Run.Runner_Start.isValid()) {
      Entry.insert(QStringLiteral("start_time"), Iso_Time(Run.Runner_Start.addMSecs(O.Start_Ms)));
      Entry.insert(QStringLiteral("end_time"), Iso_Time(Run.Runner_Start.addMSecs(O.End_Ms)));
    }
    // Merged at the top level as in the JSON output of the run, so these names too must differ
    // from the keys already inserted.
    for (auto Field = End.Round_Trips.begin(); Field != End.Round_Trips.end(); ++Field)
      Entry.insert(Field.key(), Field.value());
    List.append(Entry);
    if (End.Result == Result_Unfinished)
      Unfinished.append(Devices[D]);
  }
  // The exit code at this level is the one the caller passes for the whole run; it is not worked
  // out from the entries.
  const QJsonObject Report{{QStringLiteral("program_version"), QLatin1String(Uplinda_Version_Number)},
                           {QStringLiteral("job_file"), Native_Path(Run.Job_File)},
                           {QStringLiteral("job_sha256"), Run.Job_Sha256},
                           {QStringLiteral("start_time"), Iso_Time(Run.Start)},
                           {QStringLiteral("end_time"), Iso_Time(Run.End)},
                           {QStringLiteral("devices"), List},
                           {QStringLiteral("unfinished"), Unfinished},
                           {QStringLiteral("exit_code"), Code},
                           {QStringLiteral("dropped_datagrams"), static_cast<qint64>(Runner.Dropped_Datagrams())}};
  // Checked to the last write and the sync: a full disk leaves no empty
  // report in place.
  const TSave_Result Saved = Replace_File(File_Name, QJsonDocument(Report).toJson());
  if (Saved.Ok)
    return true;
  Err << "uplinda-cli: cannot write the report " << Saved.Error << "\n";
  Err.flush();
  return false;
}
