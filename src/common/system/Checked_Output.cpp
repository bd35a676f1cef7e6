/*
 * Carries a text stream's bytes to a sink and remembers the first failure until the program ends.
 * The stream's output arrives in writeData, is escaped there for the Printable form, and goes to
 * Write_All, which repeats partial writes. Checked_Exit_Code flushes before it asks for a failure,
 * because text still buffered has not been tried yet.
 */
#include "common/system/Checked_Output.h"

#include "common/text/Text_Rules.h"

#include <cerrno>
#include <cstring>

TChecked_Output::TChecked_Output(int Fd, TForm Form_) : TChecked_Output(Output_Sink_For(Fd), Form_) {}

TChecked_Output::TChecked_Output(std::unique_ptr<TOutput_Sink> Sink_, TForm Form_)
    : Sink(std::move(Sink_)), Form(Form_) {
  open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QString TChecked_Output::Reason() const { return QString::fromLocal8Bit(std::strerror(First_Error)); }

bool TChecked_Output::Write_All(const char *Data, qint64 Size) {
  while (Size > 0) {
    const qint64 Written = Sink->Write(Data, Size);
    if (Written < 0 && errno == EINTR)
      continue;
    if (Written < 0 && errno == EPIPE) {
      Reader_Gone = true;
      return true;
    }
    // A write that takes nothing counts as EIO; otherwise the loop would never end.
    if (Written <= 0) {
      if (First_Error == 0)
        First_Error = Written < 0 ? errno : EIO;
      return false;
    }
    Data += Written;
    Size -= Written;
  }
  return true;
}

qint64 TChecked_Output::writeData(const char *Data, qint64 Size) {
  if (Reader_Gone)
    return Size;
  if (Form == TForm::As_Is)
    return Write_All(Data, Size) ? Size : -1;
  // The decoder keeps a character split between two writes for the next.
  const QByteArray Shown = Printable_Text(Decoder.decode(QByteArrayView(Data, Size))).toUtf8();
  // Reports the caller's Size, not the length written, which escaping may have changed.
  return Write_All(Shown.constData(), Shown.size()) ? Size : -1;
}

int Checked_Exit_Code(QTextStream &Text, const TChecked_Output &Out, QTextStream &Err, const char *Program, int Code,
                      int Ok_Code, int Failed_Code) {
  Text.flush();
  if (!Out.Failed())
    return Code;
  Err << Program << ": the output could not be written: " << Out.Reason() << "\n";
  Err.flush();
  return Code == Ok_Code ? Failed_Code : Code;
}
