#pragma once
// How every file the programs write is written. A regular file is replaced
// atomically, so that a crash or a full disk leaves the old file whole,
// never half a new one. A character device or a FIFO (a terminal,
// /dev/null, /dev/stdout, a pipe) is written into, every write checked, and
// never renamed over: that would leave a plain file where the device was.
// Anything else in the way (a folder, a socket, a block device) is refused
// with the reason.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

enum class TWrite_Kind {
  New,      // nothing there yet
  Regular,  // a regular file: replaced by a rename
  Stream,   // a character device or a FIFO: written into
  Refused,  // anything else: not written
};

struct TWrite_Target {
  TWrite_Kind Kind = TWrite_Kind::New;
  // Where the bytes go: a New or Regular file at the end of its links (a
  // link stays a link), a Stream as named.
  QString Path;
  QString Reason;  // Refused: why ("a folder has this name")
};

// What stands at Path, as a writer must treat it.
TWrite_Target Write_Target_Of(const QString &Path);

// Opens the character device or FIFO at Path for writing in Mode. A FIFO
// that no process reads is an error, never a wait. Nothing on success, else
// the system's reason.
std::optional<QString> Open_Stream(QFile &File, const QString &Path, QIODevice::OpenMode Mode);

// The end of a file that was filled under a name of its own
// ("NAME.partial"): what is buffered is written (with Sync, also to the
// disk), the file is closed and renamed to Final, over a regular file or
// nothing. A File opened on Final itself (a Stream) is only written and
// closed. Nothing on success, else why not; the file is closed either way.
std::optional<QString> Complete_File(QFile &File, const QString &Final, bool Sync);

// Why a write into File failed. A write that a filling disk cuts short is
// no error to Qt, which then names none ("Unknown error"); what is left,
// tried once more, fails with the system's own reason.
QString Write_Failure_Reason(QFile &File);

// A file being replaced. The new bytes go to a temporary file beside it
// (with the old file's permissions), and only Commit, once every write and
// the sync to the disk succeeded, renames it into place; until then, or
// when anything fails, the old file stays as it was and the temporary file
// is removed. Temporary files that a killed save of the same file left
// behind are removed first. A rename would replace even a file the user
// made read-only, so such a file is refused. A Stream is written into
// directly. Reasons are the system's ("No space left on device").
class TFile_Replacement {
public:
  explicit TFile_Replacement(const QString &Path);
  ~TFile_Replacement();
  TFile_Replacement(const TFile_Replacement &) = delete;
  TFile_Replacement &operator=(const TFile_Replacement &) = delete;

  // Nothing when the new bytes can be written into Device(), else why not.
  std::optional<QString> Open();
  // Unbuffered: a failed write keeps its reason in the device's error.
  QIODevice &Device() { return File; }
  // Nothing when every byte went out and the file is in place, else why not.
  std::optional<QString> Commit();

private:
  void Abandon();

  QString Path;
  TWrite_Target Target;
  QFile File;
};

// What every save gives its caller: Ok, or for the user the path and the
// reason ("<path>: <reason>", the path in the platform's form).
struct TSave_Result {
  bool Ok = true;
  QString Error;

  static TSave_Result Failed(const QString &Error) { return {false, Error}; }
  // The reason when it failed, for a caller that keeps only that.
  std::optional<QString> Failure() const { return Ok ? std::nullopt : std::optional<QString>(Error); }
};

// Replaces the file at Path with Bytes (TFile_Replacement).
TSave_Result Replace_File(const QString &Path, const QByteArray &Bytes);

// Whether a new file can be written into Folder: a small probe file is
// created there, written and removed. False for a folder that does not
// exist, one the user may not write into (as Program Files without
// administrator rights) or a full disk.
bool Can_Write_In(const QString &Folder);
