#pragma once
// What the steps of one update run share: the engine fields, the run-wide
// values, the job and the services every step uses (time, sending,
// pausing, reporting, ending the run). The step units read and change it;
// only TUpdate_Engine dispatches. Not thread-safe: the runner calls each
// engine only from its one thread; only NotExit may be cleared from another
// thread.

#include "common/Clock.h"
#include "updater/engine/Datagram_Io.h"
#include "updater/engine/Engine_Stats.h"
#include "updater/engine/Engine_Status.h"
#include "updater/engine/Engine_Steps.h"
#include "updater/engine/Image_Store.h"
#include "updater/engine/Written_Log.h"
#include "updater/job/Job_Model.h"
#include "updater/protocol/Boot_Messages.h"
#include "updater/protocol/Fixed_Requests.h"
#include "updater/protocol/IO_Link.h"
#include "updater/protocol/Records.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// The factory address of the converter. A device that keeps it never
// answers the status poll after its application starts (it moves to its
// configured address), so the poll running out is no error there.
inline constexpr const char *Factory_Device_Address = Converter_Map::Factory_Address;

// Address_Protection_Sec when the job names no second protection value.
inline constexpr std::int32_t No_Second_Protection = -1;

// A file the engine fills (a read-back) carries this after its name until
// it is complete, so that a run stopped or killed half-way never leaves one
// that looks whole.
inline constexpr char Partial_Suffix[] = ".partial";

// What reading the next block of the image gave.
enum class TBlock_Read { Block, End_Of_File, Error };

// How a read path takes the reply to a block read.
struct TRead_Reply_Rule {
  enum class TForm { Text, Binary };  // hexadecimal pairs, or a binary frame
  enum class TRetry { After_Pause, At_Once };
  TForm Form = TForm::Text;
  // The step that sends the next read, or the same one again.
  std::int32_t Read_Step = 0;
  // A reply that holds no whole block: the read goes out again after the
  // read pause, or at once.
  TRetry Retry = TRetry::After_Pause;
  // Sees the first block of the read before it is stored.
  void (*First_Block)(TEngine_Context &, const QByteArray &Data) = nullptr;
};

class TEngine_Context {
public:
  TEngine_Context(TJob &Job, const TFixed_Requests &Requests, Clock &Time, Datagram_Io &Io,
                  TEngine_Status &Status, std::atomic<bool> &NotExit, TImage_Store &Images);
  TEngine_Context(const TEngine_Context &) = delete;
  TEngine_Context &operator=(const TEngine_Context &) = delete;

  TJob &Job;
  const TJob_Settings &Settings;
  const TFixed_Requests &Requests;
  TEngine_Status &Status;
  std::atomic<bool> &NotExit;

  // The step the machine is in.
  std::int32_t Step = Step::Enter_Boot;

  // The job: the operations worked through and where their requests go.
  struct {
    TOperation_List *Active_List = nullptr;
    std::int32_t Index_Operation = 0;
    std::int32_t Index_Ope_Task = 0;
    TRun_Address Target_Host;
    std::uint16_t Target_Port = 0;
    // The updater's own folder, where a parameter change keeps its working
    // copy of the structure.
    QString Work_Folder;
    // Why the current operation failed before anything of it was sent (an
    // image that is no regular file or cannot be read, a write beyond the
    // loader's addresses), for the end of the run; empty otherwise.
    QString Refusal;
  } Run;

  // The device as the entry phase found it.
  struct {
    TRun_Address IP_Address_Dev;  // the device address; an expansion can replace it
    std::uint16_t Boot_Port_Current = 0;
    bool First_Port = true;
    // Loader_Family, Limit_Comand_11_78000 and Other_Loader, as the command
    // builders take them.
    TBoot_Form Boot_Form;
    std::int32_t Block_Size = 0;
    bool Need_Reset_SSC_7A00 = false;
    bool New_Boot_Reset_SSC_7A00 = false;
    std::int32_t Protection_Value = 0;
    std::int32_t Protection_Value_Sec = 0;
    bool Identified = false;  // a loader of this job answered the identification
    // A loader of a family the job has no section for (an ESP32 to a job
    // for the classic loaders) answered and was ignored: the run ends as
    // "Device Not Found", and this tells what did answer.
    std::optional<TLoader_Kind> Foreign_Loader;
  } Device;

  // The data path in progress: the image it writes and how far it has read
  // it, the file it fills, how far it has come and its tries.
  struct {
    std::shared_ptr<const TImage> Image;
    std::int64_t Image_Offset = 0;
    QFile FileHandle;
    std::int64_t DimFile = 0;
    bool Need_Read = true;
    std::int64_t Index_Mem_RW = 0;
    std::int32_t RW_Try_Count = 0;
    QByteArray buf_rd;
    std::int64_t Num_Byte_Read = 0;
    QByteArray Data_Str;
    // The last request of the transfer and the last block read back, their
    // storage kept from block to block.
    QByteArray Request;
    QByteArray Read_Data;
    // The text transfer's next block, read and made text while the device
    // works on the one sent: what reading it gave, and its data text.
    std::optional<TBlock_Read> Ahead;
    QByteArray Ahead_Data_Str;
    TCSS_Values CSS;  // Add_Start_FW, Add_Stop_FW, Calc_CRC
    QByteArray Data_CSS;
    QByteArray Data_WID;
    QString Read_Back_Path;  // the read-back file of the current operation
    // The read-back file was written afresh from reads told apart one by
    // one, after the first read-back differed from the image.
    bool Read_Back_Read_Again = false;
    // Why the read-back (or control) file could not be written, named with
    // its path: the run stopped on this PC, not at the device.
    QString File_Error;
    bool Pause_After_First_Block = false;
  } Transfer;

  // The waits: when the request went out, the handshake repeats and the
  // limits of the replies.
  struct {
    std::uint32_t Time_Start = 0;  // tick count, wraps at 2^32 ms
    std::int32_t Repeat_Time = 0;
    std::int64_t Reply_Timeout = 0;
    std::int64_t Read_Timeout = 0;
    std::int64_t Extra_Reply_Time = 0;
  } Timing;

  // Time.
  std::uint32_t Now() const;
  // Ms measured on the 32-bit tick count since Since, correct across its wrap.
  std::uint32_t Elapsed(std::uint32_t Since) const;
  void Start_Wait() { Timing.Time_Start = Now(); }
  // More than Limit_Ms have passed since Time_Start.
  bool Expired(std::int64_t Limit_Ms) const;
  // Milliseconds until Expired(Limit_Ms) turns true; 0 when it is already.
  std::int64_t Until_Expiry(std::int64_t Limit_Ms) const;

  // A fixed pause of Ms, after which the machine goes on at Then. The step
  // number stays that of the pausing step, and every datagram arriving
  // meanwhile is dropped.
  void Pause_Then(std::int64_t Ms, std::int32_t Then);
  bool Paused() const { return Pause_Active; }
  // Ends the pause when its time is up; true while it still runs.
  bool Pause_Runs();
  std::int64_t Until_Pause_End() const;

  // Sending. Everything is wrapped for the IO-Link tunnel when the job
  // asks for it; Wrap is cleared only for the channel commands themselves.
  // False when the datagram did not leave; the run counts it and keeps the
  // reason.
  bool Send_Raw(const TRun_Address &Host, std::uint16_t Port, TIO_Link_Tag Tag, const QByteArray &Bytes);
  bool Send_Text(const TRun_Address &Host, std::uint16_t Port, bool Wrap, const QByteArray &Text);
  // A boot command to the current operation's target.
  bool Send_To_Target(const QByteArray &Text) { return Send_Text(Run.Target_Host, Run.Target_Port, true, Text); }
  // Empty while every datagram of the run left; otherwise a sentence that
  // names the address and the system's reason of the last one that did not.
  QString Send_Failure_Sentence() const;

  // Replies carry no block number, so every exchange of a transfer (a
  // request, its copies sent again after a wait ran out or a refusal, and
  // the one reply that settles it) is counted, and so is the whole run
  // (Ledger). A reply that may belong to an earlier copy or request puts
  // what is written from there on in doubt (see Written_Log.h); the run
  // goes on at once and proves it before the device leaves its loader.
  void Copy_Sent(bool Sent);
  // False when the reply belongs to nothing of the current exchange (every
  // copy has had its answer, or it is a late identification): it is
  // dropped, and a reply more than the copies sent puts the run in doubt.
  bool Take_Reply(QByteArrayView Reply);
  // A reply that reached no step waiting for one: counted, and in doubt
  // when it is more than the copies sent.
  void Stray_Reply(QByteArrayView Reply);
  // The exchange is settled; the machine goes on at Then. With Settle_Ms
  // the replies owed to earlier copies are awaited first, for at most
  // Settle_Ms: a read's data is used at once, and an expansion module
  // cannot be read back, so there a late answer must never be taken for the
  // next request's.
  void Exchange_Done(std::int32_t Then, std::int64_t Settle_Ms = 0);
  bool Settling() const { return Settle.Active; }
  // The quiet wait: three of the longest round trips that were certainly
  // answers to their requests, 20 ms at least, one reply wait at most.
  std::int64_t Quiet_Ms() const;
  // The median of the last round trips that were certainly answers to their
  // requests; 0 before the first.
  std::int64_t Typical_Reply_Ms() const;
  // A reply that arrives while the machine settles: one owed reply less.
  void Absorb_Reply();
  // Ends the settling when nothing is owed or its time is up; true while
  // it still runs.
  bool Settle_Runs();
  std::int64_t Until_Settle_End() const;

  // What the run wrote (in order) and what of it is in doubt.
  TReply_Ledger Ledger;
  std::vector<TWritten> Written;
  TProof_State Proof;
  // Sentences about the run for its trace and report.
  QStringList Notes;
  // The phases of the run and its round trips, for the report.
  TEngine_Stats Stats;
  // An image or record starts going into the device; what follows until
  // the next one belongs to it.
  void Begin_Segment(TWritten Segment);
  // The same for the image at File of the current operation, written in
  // text blocks to its target; a path that writes otherwise changes it.
  TWritten &Begin_Image_Segment(const QString &File);
  // The reply just taken may not be the answer to the request in progress:
  // what is written from the current block on is in doubt. With All, the
  // reply may belong to anything sent before: everything written is.
  void Raise_Doubt(bool All, const QString &Why);
  bool In_Doubt() const;
  // Everything written is proven: no doubt is left, and the count starts
  // afresh.
  void Doubt_Cleared();
  // The application starts: what it answers is no reply to the loader's
  // requests, so the count starts afresh.
  void Leaving_Boot_Loader();

  // The acknowledged-block step of every write path: the block counts,
  // the progress is reported, the try count starts again, and the next
  // block follows at Then (after the settling of the exchange).
  void Block_Acknowledged(std::int64_t Size, std::int32_t Then, std::int64_t Settle_Ms = 0);
  // A block refused, answered otherwise or not answered in time: it goes
  // out again unchanged from Resend_Step unless the try rule ends the run.
  void Block_Not_Acknowledged(std::int32_t Penalty, std::int32_t Resend_Step);
  // The try rule for any other request: Resend_Step unless the run ends.
  void Retry(std::int32_t Penalty, std::int32_t Resend_Step);

  // The next Size bytes of the image into buf_rd, filled up with 0x00. With
  // Add_To_CRC the block counts into the checksum, once: a firmware's
  // checksum counts every byte sent, the padding included.
  TBlock_Read Take_Block(std::int32_t Size, bool Add_To_CRC);
  // The start of a write: the image at Path opened for reading, the
  // counters of the transfer set back and the progress reported at 0.
  // False when it is no regular file or cannot be opened: the operation has
  // failed with "file not found", and Run.Refusal says why.
  // Images named in the job are shared with the run's other engines; one
  // this run has written itself (Shared false) is opened for it alone.
  bool Open_Image(const QString &Path, bool Shared = true);
  // The image is written to its end.
  void Close_Image() { Transfer.Image.reset(); }
  // The start of a read into a new file at Read_Back_Path: the counters set
  // back, the progress at 0 and the operation Read in Progress, each
  // reported. False when the file cannot be created: the operation has
  // failed.
  bool Begin_Read();
  // A new, empty file for the blocks read back, named Read_Back_Path +
  // Partial_Suffix until the read is complete. An old file of either name
  // is removed first, unless it is write-protected: that one stays as it is
  // and false is returned. A read-back job writes its bank straight into a
  // character device or FIFO of that name; a read-back that is read again
  // (the compare, a parameter change) must be a file. A device is never
  // removed nor renamed.
  bool Create_Read_Back_File();
  // A block read back from the device onto the end of the open file. The
  // blocks go through the file's buffer, which reaches the disk when the
  // read ends, fails or the run stops, so what was read so far stays even
  // when the run stops early. Moves on by Size, reports the progress and
  // clears the try count; false when the file could not take it, and then
  // the operation has failed.
  bool Store_Read_Block(const QByteArray &Data, std::int64_t Size);
  // The reply to a block read, for every read path: dropped when it belongs
  // to nothing of the exchange; a reply that holds no whole block is a wrong
  // reply under the try rule; a block goes onto the read-back file and the
  // next read follows once the replies earlier copies owe have come.
  void Read_Block_Reply(QByteArrayView Reply, const TRead_Reply_Rule &Rule);
  // The end of a read: the buffered blocks reach the disk, the file is
  // closed and takes its name Read_Back_Path. False when they could not be
  // written (a full disk), and then the operation has failed.
  bool Close_Read_Back_File();
  // The progress of the current transfer, reported with the other values.
  void Report_Progress();

  // Operations.
  bool Has_Operation() const;
  TOperation &Operation();  // the current one; only while Has_Operation()
  void Task_Done();  // back to the dispatcher with the next task

  // Ending the run: NotExit false and every open file closed.
  void End_Run();
  // The current operation's state := Code, report, end the run.
  void Fail_Operation(std::uint8_t Code);
  void Fail_Init(std::int32_t Code);
  // The try rule: adds Penalty to RW_Try_Count; above the limit the
  // operation fails with state 5 and true is returned.
  bool Count_Try(std::int32_t Penalty);

private:
  bool Round_Trip_Step() const;
  bool Note_Send(const TRun_Address &Host, std::uint16_t Port, const TSend_Result &Result);

  struct {
    std::int32_t Copies_Sent = 0;
    std::int32_t Replies_Seen = 0;
  } Exchange;
  struct {
    bool Active = false;
    std::int32_t Owed = 0;
    std::uint32_t Start = 0;
    std::int64_t Ms = 0;
    std::int32_t Then = 0;
  } Settle;
  struct {
    std::int64_t Done = 0;
    std::int64_t Failed = 0;
    QString Last_Failed_Host;
    std::uint16_t Last_Failed_Port = 0;
    QString Last_Reason;
  } Sends;
  Clock &Time;
  Datagram_Io &Io;
  TImage_Store &Images;
  bool Pause_Active = false;
  std::uint32_t Pause_Start = 0;
  std::int64_t Pause_Ms = 0;
  std::int32_t Step_After_Pause = 0;
};

// The flash address of the current block: the operation's start plus what
// has been acknowledged so far.
inline std::int64_t Block_Address(TEngine_Context &E) {
  return E.Operation().StartAddress_Bank + E.Transfer.Index_Mem_RW;
}

// The limits of the reply waits, as the step tables take them.
inline std::int64_t Reply_Limit(const TEngine_Context &E) { return E.Timing.Reply_Timeout; }
// An ESP32 loader takes its time over the first requests of a write.
inline std::int64_t Write_Reply_Limit(const TEngine_Context &E) {
  return E.Timing.Reply_Timeout + E.Timing.Extra_Reply_Time;
}
inline std::int64_t Read_Limit(const TEngine_Context &E) { return E.Timing.Read_Timeout; }
inline std::int64_t Handshake_Limit(const TEngine_Context &) { return Engine_Time::Handshake_Interval_Ms; }

// The expiry of a transfer step's wait, as the step tables take it: the try
// rule, and the request of Resend_Step goes out again unless the run ends.
template <std::int32_t Resend_Step>
void Retry_On_Expiry(TEngine_Context &E) {
  E.Retry(Try_Rule::Expiry, Resend_Step);
}
// The same for a block, which goes out again unchanged.
template <std::int32_t Resend_Step>
void Resend_Block_On_Expiry(TEngine_Context &E) {
  E.Block_Not_Acknowledged(Try_Rule::Expiry, Resend_Step);
}
