#pragma once
// What a run has written into the device, and what of it is in doubt.
//
// Replies carry no block number. The engine counts the copies of requests
// that expect a reply and the replies that come; a reply it cannot tie to
// the request in progress (one arriving while replies to earlier copies are
// still owed, or one more than the copies sent) may be the answer to
// something else, so what was written from there on may be missing in the
// device. That part is read back and written again where it differs before
// the device leaves its boot loader; a run ends OK only when every byte it
// wrote is known to be in the device.

#include "updater/job/Job_Model.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// How an image or record went into the flash, and so how it is read back
// and written again.
enum class TWrite_Path : std::uint8_t {
  Text,       // boot commands with hexadecimal data
  Sector,     // STM32: through the loader's sector buffer
  Binary,     // binary frames
  Expansion,  // IOW commands into an expansion module, which cannot be read
};

// One image or record of the run, in the order written.
struct TWritten {
  std::int32_t Operation = 0;  // index in the active list
  TWrite_Path Path = TWrite_Path::Text;
  std::uint8_t Memory_Type = 0;
  std::uint8_t Command = 0;  // the write command as the run gave it
  bool Check_Byte = true;    // the reset record carries none
  std::int64_t Address = 0;
  std::int64_t Length = 0;  // bytes sent so far, padding included
  std::int32_t Unit = 0;    // bytes per block of its path
  QString File;             // an image's bytes come from its file
  QByteArray Bytes;         // a record's bytes
  TRun_Address Host;
  std::uint16_t Port = 0;
  // The offset from which the device may lack these bytes.
  std::optional<std::int64_t> Doubt_From;
  // It was in doubt, and what was in doubt was read back and found in the
  // device.
  bool Proven = false;
};

// The count of requests and replies over the run.
struct TReply_Ledger {
  std::int64_t Sent = 0;     // copies of requests that expect a reply
  std::int64_t Replies = 0;  // replies to them, as far as they can be told apart
  // Replies owed by earlier exchanges when the current one began.
  std::int64_t Owed_Before = 0;
  std::uint32_t Exchange_Start = 0;
  // Everything written from now on is in doubt, until it has been proven.
  bool Doubt_Sticky = false;
  // Whether the last quiet wait found nothing more since the last request.
  bool Quiet_Checked = false;
  // A reply came since the read in progress began that may answer
  // something else: a block of the read may be another block's.
  bool Doubt_Since_Read = false;
  // The longest time a reply took that was certainly the answer to its
  // request: the quiet wait before the device leaves its loader is measured
  // by it.
  std::int64_t Longest_Reply_Ms = 0;
  // The last of those times, for the round trip the device shows as a rule:
  // a reply held once for seconds is no measure of the link.
  std::array<std::int64_t, 15> Recent_Reply_Ms{};
  std::size_t Recent_Replies = 0;
  // The segment being written, when the exchange in progress writes one.
  std::optional<std::size_t> Writing;
};

// One stretch of flash read back to prove it.
struct TProof_Check {
  std::size_t Segment = 0;
  std::int64_t Address = 0;
  std::int32_t Length = 0;
  QByteArray Expected;  // what the run left there, later writes over earlier ones
  QByteArray Read;      // what the device answered
  bool Differs = false;
};

// One request of a rewrite and the reply that acknowledges it.
enum class TProof_Ack : std::uint8_t { OK, Sector_Copied, Sector_Saved, Binary };
struct TProof_Request {
  QByteArray Bytes;
  bool Raw = false;  // sent as bytes (a binary frame), not as text
  TProof_Ack Ack = TProof_Ack::OK;
  std::int64_t Limit_Ms = 0;
  TRun_Address Host;
  std::uint16_t Port = 0;
};

// The proof in progress: its rounds of reading back and writing again.
struct TProof_State {
  std::vector<TProof_Check> Checks;
  std::size_t Index = 0;
  std::int32_t Round = 0;
  bool Tainted = false;  // an answer of this round may belong to another read
  std::int64_t Gap_Ms = 0;
  std::uint32_t Sync_Start = 0;
  std::int64_t Sync_Ms = 0;
  // The read in progress: copies sent and answers taken.
  std::int32_t Copies = 0;
  std::int32_t Answers = 0;
  // What the answers taken for what earlier reads owed carried, while this
  // read waited.
  std::vector<QByteArray> Absorbed;
  std::uint32_t Read_Start = 0;
  // Reads whose later copies are still unanswered, with what they read: an
  // answer that carries those bytes may be theirs, for two read waits from
  // Since; what has not come by then is taken as lost.
  struct TOwed {
    QByteArray Data;
    std::int32_t Count = 0;
    std::uint32_t Since = 0;
  };
  std::vector<TOwed> Owed;
  std::vector<TProof_Request> Requests;
  std::size_t Request_Index = 0;
  std::int64_t Blocks_Read = 0;
  std::int64_t Blocks_Rewritten = 0;
  std::int32_t Return_Step = 0;  // where the run goes on once all is proven
  // The rounds only read an image again for its read-back file: nothing is
  // written, and the compare judges what they read.
  bool Read_Again = false;
};
