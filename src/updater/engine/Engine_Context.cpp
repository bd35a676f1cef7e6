/*
 * Holds the state of one update run and the shared operations its steps call: clock limits,
 * pauses, sends, reply counting, block reads and writes, and the end of the run. A write sends a
 * copy through Send_Raw or Send_Text, counts it in Copy_Sent, judges the answer in Take_Reply and
 * goes on in Block_Acknowledged or Block_Not_Acknowledged. A read goes from Begin_Read through
 * Read_Block_Reply to Close_Read_Back_File. The Ledger counts requests and replies across
 * exchanges, while Exchange counts only the current one. When the two counts disagree, Raise_Doubt
 * marks the written segments that must be read back.
 */
#include "updater/engine/Engine_Context.h"

#include "common/text/File_Replace.h"
#include "updater/job/Image_File.h"
#include "updater/protocol/Binary_Frames.h"
#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Replies.h"

#include <QFileInfo>

#include <algorithm>

TEngine_Context::TEngine_Context(TJob &Job_, const TFixed_Requests &Requests_, Clock &Time_, Datagram_Io &Io_,
                                 TEngine_Status &Status_, std::atomic<bool> &NotExit_, TImage_Store &Images_)
    : Job(Job_), Settings(Job_.Job_Settings), Requests(Requests_), Status(Status_), NotExit(NotExit_), Time(Time_),
      Io(Io_), Images(Images_) {
  // The list is held by pointer, so it must stay in place while the run uses it.
  Run.Active_List = &Job.Operation_List;
  Device.IP_Address_Dev = Settings.Device_Host;
  Device.Boot_Port_Current = Settings.Boot_Port;
  Device.Block_Size = Block::Text_Size;
  Timing.Reply_Timeout = Engine_Time::Reply_Timeout_Ms;
  Timing.Read_Timeout = Engine_Time::Read_Timeout_Ms;
}

std::uint32_t TEngine_Context::Now() const {
  // The tick count is the low 32 bits of the clock, as the device-facing
  // limits were always measured.
  return static_cast<std::uint32_t>(Time.Now_Ms());
}

// The unsigned subtraction stays right when the 32-bit tick count wraps: from 0xFFFFFFF0 to
// 0x00000010 it gives 32 ms. Spans longer than 32 bits of milliseconds cannot be told apart.
std::uint32_t TEngine_Context::Elapsed(std::uint32_t Since) const { return Now() - Since; }

bool TEngine_Context::Expired(std::int64_t Limit_Ms) const { return Elapsed(Timing.Time_Start) > Limit_Ms; }

std::int64_t TEngine_Context::Until_Expiry(std::int64_t Limit_Ms) const {
  // Expired asks for more than the limit, so the wait is one millisecond longer than what is left.
  // With a limit of 500 and 500 ms elapsed this gives 1; a 0 would wake the caller before Expired
  // turns true.
  return std::max<std::int64_t>(0, Limit_Ms + 1 - Elapsed(Timing.Time_Start));
}

// Step stays as it is during the pause; Pause_Runs sets it to Then at the first call after the
// time is up. Only one pause is held, so a second call replaces the first.
void TEngine_Context::Pause_Then(std::int64_t Ms, std::int32_t Then) {
  Pause_Active = true;
  Pause_Start = Now();
  Pause_Ms = Ms;
  Step_After_Pause = Then;
}

bool TEngine_Context::Pause_Runs() {
  if (!Pause_Active)
    return false;
  if (Elapsed(Pause_Start) < Pause_Ms)
    return true;
  Pause_Active = false;
  Step = Step_After_Pause;
  return false;
}

std::int64_t TEngine_Context::Until_Pause_End() const {
  // No extra millisecond here, unlike Until_Expiry: Pause_Runs ends the pause as soon as the
  // elapsed time equals Pause_Ms.
  return std::max<std::int64_t>(0, Pause_Ms - Elapsed(Pause_Start));
}

bool TEngine_Context::Send_Raw(const TRun_Address &Host, std::uint16_t Port, TIO_Link_Tag Tag, const QByteArray &Bytes) {
  if (Settings.Enable_Update_IO_Link_Device)
    return Note_Send(Host, Port, Io.Send(Host, Port, Wrap_IO_Link_Bytes(Settings.IO_Link_Update_Channel, Tag, Bytes)));
  return Note_Send(Host, Port, Io.Send(Host, Port, Bytes));
}

bool TEngine_Context::Send_Text(const TRun_Address &Host, std::uint16_t Port, bool Wrap, const QByteArray &Text) {
  if (Wrap && Settings.Enable_Update_IO_Link_Device)
    return Note_Send(Host, Port, Io.Send(Host, Port, Wrap_IO_Link_Text(Settings.IO_Link_Update_Channel, Text)));
  return Note_Send(Host, Port, Io.Send(Host, Port, Text));
}

// A datagram that did not leave is a try that failed: the wait that follows
// it runs out and is counted like every other expiry. The run keeps the
// last reason, so that a run whose sends all failed can say why.
bool TEngine_Context::Note_Send(const TRun_Address &Host, std::uint16_t Port, const TSend_Result &Result) {
  if (Result.Sent) {
    ++Sends.Done;
    Stats.Datagram_Sent(Step);
    return true;
  }
  ++Sends.Failed;
  Sends.Last_Failed_Host = Host_Text(Host);
  Sends.Last_Failed_Port = Port;
  Sends.Last_Reason = Result.Reason;
  return false;
}

// Empty while no send has failed. With 2 failed and 3 done it reads "2 of 5 datagrams", since Done
// counts the successful sends only.
QString TEngine_Context::Send_Failure_Sentence() const {
  if (Sends.Failed == 0)
    return {};
  // Where and the reason are put in by one two-argument arg call, so a percent sign followed by a
  // digit inside either is not taken for a placeholder.
  const QString Where = QStringLiteral("%1:%2").arg(Sends.Last_Failed_Host).arg(Sends.Last_Failed_Port);
  if (Sends.Done == 0)
    return QStringLiteral("Nothing could be sent to %1: %2").arg(Where, Sends.Last_Reason);
  return QStringLiteral("%1 of %2 datagrams could not be sent; the last to %3: %4")
      .arg(Sends.Failed)
      .arg(Sends.Failed + Sends.Done)
      .arg(Where, Sends.Last_Reason);
}

// Takes the result of the send: a datagram that did not leave can bring no reply, and counting it
// would leave the ledger owing one for good.
void TEngine_Context::Copy_Sent(bool Sent) {
  if (!Sent)
    return;
  Stats.Copy_Sent(Exchange.Copies_Sent > 0);
  // Only the first copy fixes what earlier exchanges still owe; a resend belongs to the same
  // exchange. With 7 sent and 6 replies before it, Owed_Before is 1, and the next reply may be the
  // answer to the older request.
  if (Exchange.Copies_Sent == 0) {
    Ledger.Owed_Before = Ledger.Sent - Ledger.Replies;
    Ledger.Exchange_Start = Now();
  }
  ++Exchange.Copies_Sent;
  ++Ledger.Sent;
  Ledger.Quiet_Checked = false;
}

// True means that the caller may use the reply as the answer to the current exchange, even where
// doubt was raised with it: the transfer goes on and the proof settles the matter later. Each
// reply except a boot identification must be counted once, here, in Stray_Reply or in
// Absorb_Reply, or the ledger drifts.
bool TEngine_Context::Take_Reply(QByteArrayView Reply) {
  // A loader that answers every identification it had queued is no answer
  // to a transfer.
  if (Reply_Begins(Reply, Reply_Text::Boot))
    return false;
  ++Ledger.Replies;
  // All copies of this exchange are answered already. The surplus reply is dropped, and it raises
  // doubt only when the whole run has more replies than requests; otherwise it may be one that an
  // earlier request owed.
  if (Exchange.Replies_Seen >= Exchange.Copies_Sent) {
    if (Ledger.Replies > Ledger.Sent)
      Raise_Doubt(true, QStringLiteral("a reply came that no request was owed"));
    return false;
  }
  ++Exchange.Replies_Seen;
  if (Ledger.Replies > Ledger.Sent)
    Raise_Doubt(true, QStringLiteral("more replies came than requests were sent"));
  else if (Ledger.Owed_Before > 0)
    Raise_Doubt(false, QStringLiteral("a reply came while an earlier request still owed one"));
  else if (Exchange.Copies_Sent == 1 && Round_Trip_Step()) {
    // Measured only after a single copy: with two out, it cannot be told which one was answered.
    // The recent times form a ring, where the newest overwrites the oldest once it is full.
    const std::int64_t Took = Elapsed(Ledger.Exchange_Start);
    Ledger.Longest_Reply_Ms = std::max(Ledger.Longest_Reply_Ms, Took);
    Ledger.Recent_Reply_Ms[Ledger.Recent_Replies++ % Ledger.Recent_Reply_Ms.size()] = Took;
  }
  return true;
}

// Whether the reply to the request of this step shows the device's round
// trip: an unlock, a first block that erases and a sector copied or stored
// take the loader far longer than any reply still on its way needs.
bool TEngine_Context::Round_Trip_Step() const {
  switch (Step) {
  case Step::Wait_Unlock:
  case Step::Wait_Sector_Copy:
  case Step::Wait_Sector_Save:
  case Step::Wait_Sector_CSS_Copy:
  case Step::Wait_Sector_CSS_Save:
    return false;
  default:
    return Timing.Extra_Reply_Time == 0;
  }
}

// For a reply that comes when no exchange takes one. With nothing sent since the ledger was last
// reset, there is no count to compare it with, so it is ignored.
void TEngine_Context::Stray_Reply(QByteArrayView Reply) {
  if (Ledger.Sent == 0 || Reply_Begins(Reply, Reply_Text::Boot))
    return;
  ++Ledger.Replies;
  if (Ledger.Replies > Ledger.Sent)
    Raise_Doubt(true, QStringLiteral("a reply came that no request was owed"));
}

void TEngine_Context::Exchange_Done(std::int32_t Then, std::int64_t Settle_Ms) {
  // Must be taken before Exchange is cleared. Three copies and one reply leave 2 owed, and the
  // settle wait lets those two be absorbed instead of being taken for answers to the next request.
  // Without a wait they stay in the ledger and show up as Owed_Before.
  const std::int32_t Owed = Exchange.Copies_Sent - Exchange.Replies_Seen;
  Exchange = {};
  Stats.Exchange_Settled();
  Step = Then;
  if (Owed <= 0 || Settle_Ms <= 0)
    return;
  Settle.Active = true;
  Settle.Owed = Owed;
  Settle.Start = Now();
  Settle.Ms = Settle_Ms;
  Settle.Then = Then;
}

std::int64_t TEngine_Context::Quiet_Ms() const {
  const std::int64_t Measured = Engine_Time::Quiet_Round_Trips * Ledger.Longest_Reply_Ms;
  // The timeout must not be below Quiet_Min_Ms, because std::clamp is undefined when its bounds
  // are reversed. Before any reply time is measured, a longest time of 0 gives the minimum.
  return std::clamp<std::int64_t>(Measured, Engine_Time::Quiet_Min_Ms, Timing.Reply_Timeout);
}

std::int64_t TEngine_Context::Typical_Reply_Ms() const {
  // Until the ring is full only its first Count entries hold times, so the rest must be left out
  // of the median. The copy is what gets reordered; the ring keeps its order. For an even count
  // the upper middle is taken: of 4 times, the third smallest.
  const std::size_t Count = std::min(Ledger.Recent_Replies, Ledger.Recent_Reply_Ms.size());
  if (Count == 0)
    return 0;
  std::array<std::int64_t, std::tuple_size_v<decltype(Ledger.Recent_Reply_Ms)>> Sorted = Ledger.Recent_Reply_Ms;
  const auto Middle = Sorted.begin() + static_cast<std::ptrdiff_t>(Count / 2);
  std::nth_element(Sorted.begin(), Middle, Sorted.begin() + static_cast<std::ptrdiff_t>(Count));
  return *Middle;
}

// Once a reply could not be matched, later ones may be shifted too, so a segment begun under
// sticky doubt is doubtful from its first byte. Writing is kept as an index, which stays right as
// Written grows.
void TEngine_Context::Begin_Segment(TWritten Segment) {
  if (Ledger.Doubt_Sticky)
    Segment.Doubt_From = 0;
  Written.push_back(std::move(Segment));
  Ledger.Writing = Written.size() - 1;
}

// Needs a current operation, and the target and block size already set. Length is not set here:
// Block_Acknowledged raises it as blocks are acknowledged.
TWritten &TEngine_Context::Begin_Image_Segment(const QString &File) {
  const TOperation &O = Operation();
  TWritten Image;
  Image.Operation = Run.Index_Operation;
  Image.Memory_Type = O.Memory_Type;
  Image.Command = Boot_Command::Write_Block;
  Image.Address = O.StartAddress_Bank;
  Image.Unit = Device.Block_Size;
  Image.File = File;
  Image.Host = Run.Target_Host;
  Image.Port = Run.Target_Port;
  Begin_Segment(std::move(Image));
  return Written.back();
}

namespace {

QString Hex_Address(std::int64_t Address) {
  return QStringLiteral("0x") + QString::number(Address, 16).toUpper();
}

}  // namespace

// All puts every segment in doubt from its start; otherwise only the one being written is marked,
// from the current position. With no segment being written, as during a read, just the sticky flag
// remains, and it marks the segments begun later.
void TEngine_Context::Raise_Doubt(bool All, const QString &Why) {
  const bool First = !In_Doubt() && !Ledger.Doubt_Sticky;
  Ledger.Doubt_Sticky = true;
  Ledger.Doubt_Since_Read = true;
  QString Where;
  if (All) {
    for (TWritten &W : Written)
      W.Doubt_From = 0;
  } else if (Ledger.Writing && *Ledger.Writing < Written.size()) {
    TWritten &W = Written[*Ledger.Writing];
    // Index_Mem_RW is the next byte to write, hence the At - 1 below for sectors. With 4 KB
    // sectors, Address 0x8000 and At 0x1000, the last byte is 0x8FFF and doubt starts at 0;
    // without the - 1 the sector just finished would be passed over.
    const std::int64_t At = W.File.isEmpty() ? 0 : Transfer.Index_Mem_RW;
    Where = QStringLiteral(" at %1").arg(Hex_Address(W.Address + At));
    // A sector that may not have been stored is in doubt from its start:
    // the one of the last byte acknowledged, whose save may be the doubtful
    // reply.
    const std::int64_t From =
        W.Path == TWrite_Path::Sector
            ? std::max<std::int64_t>(0, Sector_Base(W.Address + std::max<std::int64_t>(0, At - 1)) - W.Address)
            : At;
    // Doubt may only move towards the start, so a later doubt never hides an earlier one.
    W.Doubt_From = std::min(W.Doubt_From.value_or(From), From);
  }
  // First was taken before the flags were set, so one note is made per spell of doubt, until
  // Doubt_Cleared.
  if (First)
    Notes << QStringLiteral("doubtful acknowledgement%1: %2; what was written from there on is read back before "
                            "the device leaves its boot loader")
                 .arg(Where, Why);
}

bool TEngine_Context::In_Doubt() const {
  return std::any_of(Written.begin(), Written.end(), [](const TWritten &W) { return W.Doubt_From.has_value(); });
}

// Replies still owed are no longer expected after this, so the counts start again from zero. The
// doubt marks and the sticky flag stay: leaving the loader proves nothing.
void TEngine_Context::Leaving_Boot_Loader() {
  Ledger.Sent = 0;
  Ledger.Replies = 0;
  Ledger.Owed_Before = 0;
  Ledger.Writing.reset();
}

void TEngine_Context::Doubt_Cleared() {
  for (TWritten &W : Written) {
    // Must come before the reset on the next line, which removes the mark it reads. Segments that
    // were never in doubt do not become Proven.
    W.Proven = W.Proven || W.Doubt_From.has_value();
    W.Doubt_From.reset();
  }
  Ledger.Doubt_Sticky = false;
  Ledger.Sent = 0;
  Ledger.Replies = 0;
  Ledger.Owed_Before = 0;
  Ledger.Writing.reset();
  Exchange = {};
}

void TEngine_Context::Absorb_Reply() {
  ++Ledger.Replies;
  if (Settle.Active && --Settle.Owed <= 0)
    Settle.Active = false;
}

bool TEngine_Context::Settle_Runs() {
  if (!Settle.Active)
    return false;
  // Written as the counterpart of Until_Settle_End, which adds one millisecond so that this test
  // is false when the wait ends.
  if (Elapsed(Settle.Start) <= Settle.Ms)
    return true;
  // What did not come within the wait is taken as lost.
  Ledger.Replies += Settle.Owed;
  // Counting the lost replies balances the ledger: 5 sent, 3 replies and 2 owed become 5 and 5.
  // Should a lost one still turn up during the next exchange, it and the true answer make 7
  // replies to 6 requests, which puts every segment in doubt.
  Settle.Active = false;
  return false;
}

std::int64_t TEngine_Context::Until_Settle_End() const {
  return std::max<std::int64_t>(0, Settle.Ms + 1 - Elapsed(Settle.Start));
}

// The position must move before Length and the progress are taken from it. Length only grows, so
// going over an earlier part again does not shorten the segment.
void TEngine_Context::Block_Acknowledged(std::int64_t Size, std::int32_t Then, std::int64_t Settle_Ms) {
  Transfer.Need_Read = true;
  Transfer.Index_Mem_RW += Size;
  Transfer.RW_Try_Count = 0;
  if (Ledger.Writing && *Ledger.Writing < Written.size()) {
    TWritten &W = Written[*Ledger.Writing];
    W.Length = std::max(W.Length, Transfer.Index_Mem_RW);
  }
  Report_Progress();
  Exchange_Done(Then, Settle_Ms);
}

void TEngine_Context::Block_Not_Acknowledged(std::int32_t Penalty, std::int32_t Resend_Step) {
  // Take_Block has already moved Image_Offset past this block, so the resend must use what is in
  // buf_rd; reading anew would skip a block. Exchange is kept too, and the resend counts as a
  // further copy.
  Transfer.Need_Read = false;
  Retry(Penalty, Resend_Step);
}

void TEngine_Context::Retry(std::int32_t Penalty, std::int32_t Resend_Step) {
  if (!Count_Try(Penalty))
    Step = Resend_Step;
}

bool TEngine_Context::Has_Operation() const {
  return Run.Active_List != nullptr && Run.Index_Operation >= 0 &&
         static_cast<std::size_t>(Run.Index_Operation) < Run.Active_List->size();
}

// Checks no bounds; where an operation may be absent, ask Has_Operation first.
TOperation &TEngine_Context::Operation() { return (*Run.Active_List)[static_cast<std::size_t>(Run.Index_Operation)]; }

void TEngine_Context::Task_Done() {
  ++Run.Index_Ope_Task;
  Step = Step::Task_Dispatch;
}

// Closes an open read-back file without completing it, so an unfinished one keeps its partial name
// and is not mistaken for a whole one.
void TEngine_Context::End_Run() {
  NotExit = false;
  Pause_Active = false;
  Settle.Active = false;
  Close_Image();
  if (Transfer.FileHandle.isOpen())
    Transfer.FileHandle.close();
}

void TEngine_Context::Fail_Operation(std::uint8_t Code) {
  if (Has_Operation())
    Status.Set_Operation(Operation(), Code);
  Status.Report();
  End_Run();
}

void TEngine_Context::Fail_Init(std::int32_t Code) {
  Status.Set_Init(Code);
  Status.Report();
  End_Run();
}

// True means that the run has been ended here, and the caller must return without setting a step.
// Passing the limit is what fails: with a limit of 3 and penalties of 1, the fourth failure ends
// the run.
bool TEngine_Context::Count_Try(std::int32_t Penalty) {
  Transfer.RW_Try_Count += Penalty;
  if (Transfer.RW_Try_Count <= Try_Rule::Limit)
    return false;
  Fail_Operation(Bank_Code::Error);
  return true;
}

TBlock_Read TEngine_Context::Take_Block(std::int32_t Size, bool Add_To_CRC) {
  // The block's storage is kept from block to block; what the file does not
  // fill is 0x00.
  Transfer.buf_rd.resize(Size);
  char *Data = Transfer.buf_rd.data();
  Transfer.Num_Byte_Read = Transfer.Image ? Transfer.Image->Read_At(Transfer.Image_Offset, Data, Size) : -1;
  if (Transfer.Num_Byte_Read > 0)
    Transfer.Image_Offset += Transfer.Num_Byte_Read;
  const qint64 Filled = std::max<qint64>(0, Transfer.Num_Byte_Read);
  std::fill(Data + Filled, Data + Size, '\0');
  if (Transfer.Num_Byte_Read < 0)
    return TBlock_Read::Error;
  if (Transfer.Num_Byte_Read == 0)
    return TBlock_Read::End_Of_File;
  // The checksum covers the padding as well: with a Size of 256 and 100 bytes left in the file,
  // 156 zero bytes are counted in.
  if (Add_To_CRC)
    Transfer.CSS.Calc_CRC = Update_Calc_CRC(Transfer.CSS.Calc_CRC, Transfer.buf_rd);
  return TBlock_Read::Block;
}

// Needs a current operation. Any refusal ends the run as File_Not_Found, with the actual reason in
// Run.Refusal; on false the caller must stop.
bool TEngine_Context::Open_Image(const QString &Path, bool Shared) {
  if (Transfer.FileHandle.isOpen())
    Transfer.FileHandle.close();
  Transfer.Image = Shared ? Images.Open(Path, Run.Refusal) : TImage::Open(Path, Run.Refusal);
  Transfer.Image_Offset = 0;
  if (!Transfer.Image) {
    Fail_Operation(Bank_Code::File_Not_Found);
    return false;
  }
  Transfer.DimFile = Transfer.Image->Size();
  Transfer.Need_Read = true;
  Transfer.Ahead.reset();
  Transfer.Index_Mem_RW = 0;
  Transfer.RW_Try_Count = 0;
  Operation().STM_DimFileToWrite = static_cast<std::int32_t>(Transfer.DimFile);
  Status.Set_Progress(0);
  Status.Report();
  return true;
}

// Read_Back_Path must be set before the call. Writing is dropped so that a doubtful reply to a
// read is not charged to the segment written last, and Doubt_Since_Read starts afresh to tell
// whether this read itself met doubt.
bool TEngine_Context::Begin_Read() {
  Ledger.Writing.reset();
  Ledger.Doubt_Since_Read = false;
  Transfer.Read_Back_Read_Again = false;
  Transfer.File_Error.clear();
  if (!Create_Read_Back_File()) {
    Fail_Operation(Bank_Code::Error);
    return false;
  }
  Transfer.Index_Mem_RW = 0;
  Transfer.RW_Try_Count = 0;
  Status.Set_Progress(0);
  Status.Report();
  Status.Set_Operation(Operation(), Bank_Code::Read_In_Progress);
  Status.Report();
  return true;
}

namespace {

QString Read_Back_Failure(const QString &Path, const QString &Reason) {
  return QStringLiteral("the read-back file %1 cannot be written: %2").arg(Path, Reason);
}

// Removes the regular file (or link) at Path; a device or anything else
// in its place stays, and so does a write-protected file. Empty when Path
// is free now, else why not.
QString Remove_Old(const QString &Path) {
  const QFileInfo Old(Path);
  // exists() follows a link and is false for one whose target is gone, so the link itself is asked
  // for as well; left in place it would still block the name.
  if (!Old.exists() && !Old.isSymLink())
    return QString();
  const TWrite_Target Target = Write_Target_Of(Path);
  if (Target.Kind == TWrite_Kind::Refused)
    return Target.Reason;
  if (Target.Kind == TWrite_Kind::Stream)
    return QStringLiteral("a device or FIFO has this name");
  // Checked explicitly because on Unix removing a file depends on the rights of its directory, so
  // a read-only file could be deleted.
  if (!Old.permission(QFileDevice::WriteOwner))
    return QStringLiteral("the file is read-only");
  QFile File(Path);
  return File.remove() ? QString() : File.errorString();
}

}  // namespace

bool TEngine_Context::Create_Read_Back_File() {
  if (Transfer.FileHandle.isOpen())
    Transfer.FileHandle.close();
  const QString &Path = Transfer.Read_Back_Path;
  // Only records the reason; ending the run is left to the caller, as Begin_Read does.
  const auto Fail = [&](const QString &Reason) {
    Transfer.File_Error = Read_Back_Failure(Path, Reason);
    return false;
  };
  if (const TWrite_Target Target = Write_Target_Of(Path); Target.Kind == TWrite_Kind::Stream) {
    if (!Settings.Read_Back_Job)
      return Fail(QStringLiteral("a device or FIFO has this name, and what is read back must be read again"));
    if (const std::optional<QString> Error = Open_Stream(Transfer.FileHandle, Target.Path, QIODevice::NotOpen))
      return Fail(*Error);
    return true;
  }
  const QString Partial = Path + QLatin1String(Partial_Suffix);
  for (const QString &Old : {Path, Partial})
    if (const QString Why = Remove_Old(Old); !Why.isEmpty())
      return Fail(Old == Path ? Why : Partial + QStringLiteral(": ") + Why);
  Transfer.FileHandle.setFileName(Partial);
  // NewOnly refuses a file that has appeared since the removal above, instead of overwriting it.
  if (!Transfer.FileHandle.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return Fail(Transfer.FileHandle.errorString());
  return true;
}

// On false the run has already ended, so the caller must not go on to use the file.
bool TEngine_Context::Close_Read_Back_File() {
  // A bank copied off the device is kept: it is on the disk before it has
  // its name. Other read-backs live only until they have been read again.
  const std::optional<QString> Error =
      Complete_File(Transfer.FileHandle, Transfer.Read_Back_Path, Settings.Read_Back_Job);
  if (!Error)
    return true;
  Transfer.File_Error = Read_Back_Failure(Transfer.Read_Back_Path, *Error);
  Fail_Operation(Bank_Code::Error);
  return false;
}

bool TEngine_Context::Store_Read_Block(const QByteArray &Data, std::int64_t Size) {
  // A short write ends the run with no retry, since part of the block may already be in the file
  // and a second write would shift what follows.
  if (Transfer.FileHandle.write(Data) != Data.size()) {
    Transfer.File_Error = Read_Back_Failure(Transfer.Read_Back_Path, Write_Failure_Reason(Transfer.FileHandle));
    Fail_Operation(Bank_Code::Error);
    return false;
  }
  Transfer.Index_Mem_RW += Size;
  Report_Progress();
  Transfer.RW_Try_Count = 0;
  return true;
}

void TEngine_Context::Read_Block_Reply(QByteArrayView Reply, const TRead_Reply_Rule &Rule) {
  if (!Take_Reply(Reply))
    return;
  const bool Binary = Rule.Form == TRead_Reply_Rule::TForm::Binary;
  bool Whole = false;
  if (Binary) {
    std::optional<QByteArray> Data = Parse_Binary_Data(Reply);
    Whole = Data.has_value();
    if (Whole)
      Transfer.Read_Data = std::move(*Data);
  } else {
    Whole = Parse_Text_Data_Into(Reply, Device.Block_Size, Transfer.Read_Data);
  }
  if (!Whole) {
    if (Rule.Retry == TRead_Reply_Rule::TRetry::At_Once)
      Retry(Try_Rule::Wrong_Reply, Rule.Read_Step);
    else if (!Count_Try(Try_Rule::Wrong_Reply))
      Pause_Then(Engine_Time::Read_Retry_Pause_Ms, Rule.Read_Step);
    return;
  }
  // Runs before the block is stored, while the position is still 0, and only for a block that
  // parsed whole, so a failed first try does not reach it.
  if (Rule.First_Block != nullptr && Transfer.Index_Mem_RW == 0)
    Rule.First_Block(*this, Transfer.Read_Data);
  // What an earlier copy of this read still owes would carry this block
  // again, and taken for the next read's it shifts the blocks after it. A
  // bank copied off the device and a structure to be patched are used as
  // they come, so there it is awaited for a whole read wait. A read-back
  // is compared with its image, and one that differs is read again block
  // by block: there a lost reply must cost its one wait only, and the copy
  // owed is awaited for the quiet wait.
  const bool Used_As_Read = Settings.Read_Back_Job || Settings.Change_Parameters_In_Struct_2k;
  // Exchange_Done must not run after a failed store, as the run has ended. If every copy was
  // answered nothing is owed, and the next read follows without a wait.
  if (Store_Read_Block(Transfer.Read_Data, Binary ? Binary_Block_Size : Device.Block_Size))
    Exchange_Done(Rule.Read_Step, Used_As_Read ? Timing.Read_Timeout : Quiet_Ms());
}

// DimFile must hold the length of the current transfer: Open_Image sets it, while Begin_Read
// leaves it as it is.
void TEngine_Context::Report_Progress() {
  Status.Set_Progress(Progress_Percent(Transfer.Index_Mem_RW, Transfer.DimFile));
  Status.Report();
}
