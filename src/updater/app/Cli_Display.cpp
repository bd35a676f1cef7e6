/*
 * Writes the status of running devices as live terminal lines, log lines or JSON objects. Begin
 * has to come first, as it stores the status that later calls to Report are compared with; Ended
 * then closes one device and Finish the terminal output. The state of each device is in Shown,
 * which has the same index as Devices and Jobs. The bar and live line fields remember what stands
 * on the terminal, so that the next output can overwrite it.
 */
#include "updater/app/Cli_Display.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace {

constexpr int Progress_Bar_Width = 30;
// The live lines of many devices are redrawn at most this often.
constexpr qint64 Redraw_Interval_Ms = 100;

bool Busy(std::uint8_t Code) { return Code == Bank_Code::Write_In_Progress || Code == Bank_Code::Read_In_Progress; }

// The size of the image the running operation transfers, for the rate.
qint64 Image_Size_In_Progress(const TJob &Job, const TStatus_Report &R) {
  // The result is 0 when no line is busy or no operation fits, and QFileInfo also gives 0 for a
  // missing file; Rate_Text then shows no rate.
  const bool Firmware_Busy = Busy(R.Status_Firmware);
  if (!Firmware_Busy && !Busy(R.Status_Project))
    return 0;
  for (const TOperation &Op : Job.Operation_List) {
    // Compares two truth values: a busy firmware line picks a firmware operation, and otherwise
    // one of another kind is picked.
    if ((Op.Bank_Type == Bank_Kind::Firmware) == Firmware_Busy)
      return QFileInfo(Op.FileName_Bank).size();
  }
  return 0;
}

QJsonObject Line_Json(const TStatus_Look &Look, int Code) {
  return QJsonObject{{QStringLiteral("text"), Look.Text}, {QStringLiteral("state"), Code}};
}

}  // namespace

QString Status_Line(const TStatus_Report &R) {
  return QStringLiteral("INIT: %1 | FIRMWARE: %2 | PROJECT: %3 | %4%")
      .arg(Init_Look(R.Status_Init).Text, Firmware_Look(R.Status_Firmware).Text,
           Project_Look(R.Status_Project).Text)
      .arg(R.Progress_Value);
}

// The progress is left out on purpose: Report uses this to tell a status change from a mere
// progress step.
bool Same_Lines(const TStatus_Report &A, const TStatus_Report &B) {
  return A.Status_Init == B.Status_Init && A.Status_Firmware == B.Status_Firmware &&
         A.Status_Project == B.Status_Project;
}

QJsonObject Status_Json(const TStatus_Report &R) {
  return QJsonObject{{QStringLiteral("init"), Line_Json(Init_Look(R.Status_Init), R.Status_Init)},
                     {QStringLiteral("firmware"), Line_Json(Firmware_Look(R.Status_Firmware), R.Status_Firmware)},
                     {QStringLiteral("project"), Line_Json(Project_Look(R.Status_Project), R.Status_Project)},
                     {QStringLiteral("percent"), R.Progress_Value}};
}

// Shown is declared after Devices, so its size comes from the member that is already filled. The
// stream and the jobs are only referred to and must outlive the display.
TRun_Display::TRun_Display(QTextStream &Out_, TOutput_Form Form_, bool Many_, QStringList Devices_,
                           std::vector<const TJob *> Jobs_)
    : Out(Out_), Form(Form_), Many(Many_), Devices(std::move(Devices_)), Jobs(std::move(Jobs_)),
      Shown(static_cast<std::size_t>(Devices.size())) {}

// Initial needs an entry for each device. Setting Printed as well as Last keeps the first Report
// from repeating a status that has just been shown.
void TRun_Display::Begin(const std::vector<TStatus_Report> &Initial) {
  for (std::size_t I = 0; I < Shown.size(); ++I) {
    Shown[I].Last = Shown[I].Printed = Initial[I];
    Shown[I].Any_Printed = true;
  }
  if (Form == TOutput_Form::Json) {
    for (std::size_t I = 0; I < Shown.size(); ++I) {
      QJsonObject O = Status_Json(Initial[I]);
      O.insert(QStringLiteral("device"), Devices[static_cast<qsizetype>(I)]);
      O.insert(QStringLiteral("time_ms"), 0);
      O.insert(QStringLiteral("event"), QStringLiteral("status"));
      Write_Json(O);
    }
    return;
  }
  if (Form == TOutput_Form::Terminal && Many) {
    Redraw(true);
    return;
  }
  for (std::size_t I = 0; I < Shown.size(); ++I)
    Out << (Many ? Devices[static_cast<qsizetype>(I)] + QStringLiteral("  ") : QString()) << Status_Line(Initial[I]) << "\n";
  Out.flush();
}

// Measures only the current phase. For an image of 1048576 bytes with half of Progress_Full done
// from 0 in 2000 ms, Bytes is 524288 and Rate 262144 per second, shown as 256.0 KiB/s with 2.0 s
// left.
QString TRun_Display::Rate_Text(int Device, const TStatus_Report &R, std::int64_t Ms) const {
  const TShown &S = Shown[static_cast<std::size_t>(Device)];
  const qint64 Size = Image_Size_In_Progress(*Jobs[static_cast<std::size_t>(Device)], R);
  const std::int64_t Elapsed_Ms = Ms - S.Phase_Ms;
  const int Now = Progress_Bar_Value(R.Progress_Value);
  // Without a size, elapsed time or progress since the phase began there is no rate to give; this
  // also keeps the division by Elapsed_Ms from meeting zero.
  if (Size <= 0 || Elapsed_Ms <= 0 || Now <= S.Phase_From)
    return QString();
  const double Bytes = static_cast<double>(Size) * (Now - S.Phase_From) / Progress_Full;
  const double Rate = Bytes * 1000.0 / static_cast<double>(Elapsed_Ms);
  const double Left_S = Rate > 0 ? static_cast<double>(Size) * (Progress_Full - Now) / Progress_Full / Rate : 0;
  return QStringLiteral("%1 KiB/s  %2 s left").arg(Rate / 1024.0, 0, 'f', 1).arg(Left_S, 0, 'f', 1);
}

void TRun_Display::Report(int Device, const TStatus_Report &R, std::int64_t Ms) {
  TShown &S = Shown[static_cast<std::size_t>(Device)];
  const bool Lines_Changed = !Same_Lines(R, S.Last);
  // Progress that falls, or a changed line, marks a new transfer, so the rate starts afresh
  // instead of averaging over the one before. This has to happen before Last is overwritten.
  if (R.Progress_Value < S.Last.Progress_Value || Lines_Changed) {
    S.Phase_Ms = Ms;
    S.Phase_From = R.Progress_Value;
  }
  S.Last = R;
  // Compared with what was printed, not with the last report: the two differ after a report that
  // was stored but not written.
  const bool Progress_Changed = R.Progress_Value != S.Printed.Progress_Value;
  // The terminal form goes on even without a change, because its rate depends on the time and a
  // redraw held back earlier may now be due.
  if (!Lines_Changed && !Progress_Changed && Form != TOutput_Form::Terminal)
    return;
  const QString Device_Name = Devices[Device];
  switch (Form) {
  case TOutput_Form::Json: {
    QJsonObject O = Status_Json(R);
    O.insert(QStringLiteral("device"), Device_Name);
    O.insert(QStringLiteral("time_ms"), static_cast<qint64>(Ms));
    O.insert(QStringLiteral("event"), Lines_Changed ? QStringLiteral("status") : QStringLiteral("progress"));
    Write_Json(O);
    S.Printed = R;
    return;
  }
  case TOutput_Form::Log:
    // Many devices: a line per status change; one device: its progress too.
    if (!Lines_Changed && Many)
      return;
    Out << (Many ? Device_Name + QStringLiteral("  ") : QString()) << Status_Line(R) << "\n";
    Out.flush();
    S.Printed = R;
    return;
  case TOutput_Form::Terminal:
    break;
  }
  S.Rate = Rate_Text(Device, R, Ms);
  if (Many) {
    S.Printed = R;
    // A status change is drawn at once; progress alone waits for the redraw interval.
    Redraw(Lines_Changed);
    return;
  }
  // The bar has no line end of its own, so it is closed first; otherwise the status text would be
  // written behind it.
  if (Lines_Changed) {
    if (Bar_Shown)
      Out << "\n";
    Bar_Shown = false;
    Out << Status_Line(R) << "\n";
    Out.flush();
    S.Printed = R;
    return;
  }
  if (!Progress_Changed)
    return;
  S.Printed = R;
  const int Value = Progress_Bar_Value(R.Progress_Value);
  // A phase that starts again from 0 % (the read-back after the write, the
  // next image) has nothing to show yet: drawn, its empty bar would stand
  // over the full one and stay as a stale line before the next status line.
  if (Value == 0)
    return;
  // Rounds down, so the bar is full only at the full value: with Progress_Full at 100, a value of
  // 45 fills 45 * 30 / 100 = 13 of the 30 places.
  const int Filled = Value * Progress_Bar_Width / Progress_Full;
  const QString Bar = QStringLiteral("[%1%2] %3%").arg(QString(Filled, u'#'), QString(Progress_Bar_Width - Filled, u' ')).arg(Value, 3) +
                      (S.Rate.isEmpty() ? QString() : QStringLiteral("  ") + S.Rate);
  // Blanks over what a longer bar before it left on the line.
  Out << u'\r' << Bar.leftJustified(Bar_Shown ? Bar_Length : 0);
  Out.flush();
  // The length without the padding, as that is all the next bar has to cover.
  Bar_Length = static_cast<int>(Bar.size());
  Bar_Shown = true;
}

// Only JSON and the many-device terminal write something here; the log form already has its lines
// from Report, and the bar of a single device is closed by Finish.
void TRun_Display::Ended(int Device, const TStatus_Report &Last, const TDevice_End &End, std::int64_t Ms) {
  TShown &S = Shown[static_cast<std::size_t>(Device)];
  S.Ended = true;
  S.Last = Last;
  if (Form == TOutput_Form::Json) {
    QJsonObject O = Status_Json(Last);
    O.insert(QStringLiteral("device"), Devices[Device]);
    O.insert(QStringLiteral("time_ms"), static_cast<qint64>(Ms));
    O.insert(QStringLiteral("event"), QStringLiteral("end"));
    O.insert(QStringLiteral("result"), End.Result);
    O.insert(QStringLiteral("exit_code"), End.Exit_Code);
    O.insert(QStringLiteral("bytes_written"), static_cast<qint64>(End.Bytes_Written));
    O.insert(QStringLiteral("bytes_read"), static_cast<qint64>(End.Bytes_Read));
    if (!End.Partial_File.isEmpty())
      O.insert(QStringLiteral("partial_file"), End.Partial_File);
    O.insert(QStringLiteral("operations"), End.Operations);
    // The round trip fields go beside the others at the top level. An insert replaces a key that
    // exists, so their names must stay different from the ones above.
    for (auto Field = End.Round_Trips.begin(); Field != End.Round_Trips.end(); ++Field)
      O.insert(Field.key(), Field.value());
    Write_Json(O);
  } else if (Form == TOutput_Form::Terminal && Many) {
    S.Rate.clear();
    Redraw(true);
  }
}

// The forced redraw brings out reports that the interval held back. A bar still open belongs to
// the only device, as bars are not drawn for many, so the first entry is the right one.
void TRun_Display::Finish() {
  if (Form == TOutput_Form::Terminal && Many)
    Redraw(true);
  if (Bar_Shown) {
    Out << "\n" << Status_Line(Shown.front().Last) << "\n";
    Out.flush();
    Bar_Shown = false;
  }
}

QString TRun_Display::Live_Line(int Device) const {
  const TShown &S = Shown[static_cast<std::size_t>(Device)];
  QString Line = Devices[Device].leftJustified(16) + Status_Line(S.Last);
  if (!S.Rate.isEmpty())
    Line += QStringLiteral("  ") + S.Rate;
  return Line;
}

// The timer is invalid until the first draw, which therefore always goes through.
void TRun_Display::Redraw(bool Force) {
  if (!Force && Since_Redraw.isValid() && Since_Redraw.elapsed() < Redraw_Interval_Ms)
    return;
  Since_Redraw.start();
  // Back to the first line, then every line anew, each cleared to its end.
  if (Live_Lines > 0)
    Out << "\x1b[" << Live_Lines << "A";
  for (int I = 0; I < static_cast<int>(Shown.size()); ++I)
    Out << "\r" << Live_Line(I) << "\x1b[K\n";
  // Each line ended with a line feed, so the cursor stands just below the last one, and moving up
  // by this count reaches the first.
  Live_Lines = static_cast<int>(Shown.size());
  Out.flush();
}

// Compact output holds no line breaks, which keeps each object on one line. The flush lets a
// program reading from a pipe see it at once.
void TRun_Display::Write_Json(const QJsonObject &Object) {
  Out << QJsonDocument(Object).toJson(QJsonDocument::Compact) << "\n";
  Out.flush();
}
