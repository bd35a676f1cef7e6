#include "common/system/Checked_Output.h"
#include "common/system/Console_Output.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTextStream>

#include <string>

namespace {

// Descriptor 1 is a console that takes at most Per_Call units a call (or
// refuses every call); any other descriptor is a byte stream.
class TFake_Console : public TConsole_System {
public:
  explicit TFake_Console(qint64 Per_Call_ = 1 << 20, bool Refuse_ = false) : Per_Call(Per_Call_), Refuse(Refuse_) {}
  bool Take_Console(int Fd) override { return Fd == 1; }
  qint64 Write_Wide(int, const char16_t *Text, qint64 Count) override {
    if (Refuse)
      return -1;
    const qint64 N = qMin(Count, Per_Call);
    Wide.append(Text, static_cast<std::size_t>(N));
    return N;
  }
  qint64 Write_Bytes(int, const char *Data, qint64 Size) override {
    Bytes.append(Data, static_cast<std::size_t>(Size));
    return Size;
  }
  std::u16string Wide;
  std::string Bytes;

private:
  qint64 Per_Call;
  bool Refuse;
};

// The text arrives in two writes that split the "ü" of "Süd" between them.
void Write_Split(TChecked_Output &Out) {
  const QByteArray Text = QStringLiteral("Bühne Süd\n").toUtf8();
  const qsizetype Split = Text.indexOf("S\xC3") + 2;
  Out.write(Text.left(Split));
  Out.write(Text.mid(Split));
}

// A console gets every character as it is, however many units a call takes
// and wherever a write splits a character; a file or pipe gets UTF-8.
TEST(Console_Output, Console_Gets_Wide_Text_Others_Get_Utf8) {
  for (const qint64 Per_Call : {qint64{1} << 20, qint64{3}, qint64{1}}) {
    SCOPED_TRACE(Per_Call);
    TFake_Console Console(Per_Call);
    TChecked_Output To_Console(Output_Sink_For(1, Console), TChecked_Output::TForm::Printable);
    TChecked_Output To_Pipe(Output_Sink_For(2, Console), TChecked_Output::TForm::Printable);
    Write_Split(To_Console);
    Write_Split(To_Pipe);
    EXPECT_EQ(Console.Wide, u"Bühne Süd\n");
    EXPECT_EQ(Console.Bytes, "B\xC3\xBChne S\xC3\xBC" "d\n");
    EXPECT_FALSE(To_Console.Failed());
  }
}

// A console that takes nothing is an output that could not be written: the
// program's successful end becomes its failed one.
TEST(Console_Output, Refused_Console_Write_Fails_The_Run) {
  TFake_Console Console(1 << 20, true);
  TChecked_Output Out_Stream(Output_Sink_For(1, Console), TChecked_Output::TForm::As_Is);
  TChecked_Output Err_Stream(Output_Sink_For(2, Console), TChecked_Output::TForm::Printable);
  QTextStream Out(&Out_Stream);
  QTextStream Err(&Err_Stream);
  Out << "OK\n";
  EXPECT_EQ(Checked_Exit_Code(Out, Out_Stream, Err, "uplinda-cli", 0, 0, 9), 9);
  EXPECT_TRUE(Out_Stream.Failed());
  EXPECT_EQ(QString::fromStdString(Console.Bytes).left(39), QStringLiteral("uplinda-cli: the output could not be wr"));
}

}  // namespace
