#pragma once
// A command-line program's standard output or error as the device of its
// QTextStream. Every write is checked, and the first that fails keeps the
// system's reason, so that a program whose output went nowhere (a full
// disk, a closed stream) ends with its "could not be written" exit instead
// of success. A reader that went away ("| head") is no failure: the rest of
// the output is dropped, and the work goes on to its end.
//
// Printable: every control character but the line break and the tab is
// written escaped (Printable_Text), for a stream that carries no terminal
// control of the program's own, so that names and paths from files and
// command lines cannot drive the terminal.
//
// The bytes reach the descriptor through its sink (Console_Output): a
// Windows console gets them as wide text.

#include "common/system/Console_Output.h"

#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QTextStream>

#include <memory>

class TChecked_Output : public QIODevice {
public:
  enum class TForm { As_Is, Printable };
  // Fd: 1 or 2 (any open descriptor). Opens itself for writing, unbuffered.
  TChecked_Output(int Fd, TForm Form);
  // The same over a sink of the caller's.
  TChecked_Output(std::unique_ptr<TOutput_Sink> Sink, TForm Form);

  // A write failed (not counting a reader that went away).
  bool Failed() const { return First_Error != 0; }
  // The system's reason of the first failed write.
  QString Reason() const;

  bool isSequential() const override { return true; }

protected:
  qint64 readData(char *, qint64) override { return -1; }
  qint64 writeData(const char *Data, qint64 Size) override;

private:
  bool Write_All(const char *Data, qint64 Size);

  std::unique_ptr<TOutput_Sink> Sink;
  TForm Form;
  QStringDecoder Decoder{QStringDecoder::Utf8};
  int First_Error = 0;
  bool Reader_Gone = false;
};

// The end of a program whose output goes through Out: once Text is flushed,
// a run that ended with Ok_Code but could not write its output ends with
// Failed_Code instead, said on Err in one line ("fenrik-cli: the output
// could not be written: No space left on device"); any other Code stays.
int Checked_Exit_Code(QTextStream &Text, const TChecked_Output &Out, QTextStream &Err, const char *Program, int Code,
                      int Ok_Code, int Failed_Code);
