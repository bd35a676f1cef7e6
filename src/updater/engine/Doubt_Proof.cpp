#include "updater/engine/Doubt_Proof.h"

#include "updater/engine/Engine_Context.h"
#include "updater/protocol/Binary_Frames.h"
#include "updater/protocol/Boot_Messages.h"
#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Replies.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <map>

namespace {

// Reads whose answers are still owed, remembered by what they read.
constexpr std::size_t Owed_Kept = 64;

QString Hex(std::int64_t Value) { return QStringLiteral("0x") + QString::number(Value, 16).toUpper(); }

std::int64_t Quiet_Limit(const TEngine_Context &E) { return E.Quiet_Ms(); }

// --- what the run left in the flash -------------------------------------

// The bytes of one segment, as far as it wrote them; images come from their
// files, read once per proof.
class TSegment_Bytes {
public:
  explicit TSegment_Bytes(const std::vector<TWritten> &Written_) : Written(Written_) {}

  // The bytes segment S wrote at [Address, Address + Length), or nothing
  // when its image can no longer be read.
  std::optional<QByteArray> Of(std::size_t S, std::int64_t Address, std::int64_t Length) {
    const TWritten &W = Written[S];
    const QByteArray *Source = &W.Bytes;
    if (!W.File.isEmpty()) {
      auto Found = Images.find(S);
      if (Found == Images.end()) {
        QFile File(W.File);
        if (!File.open(QIODevice::ReadOnly))
          return std::nullopt;
        Found = Images.emplace(S, File.readAll()).first;
      }
      Source = &Found->second;
    }
    QByteArray Bytes = Source->mid(static_cast<qsizetype>(Address - W.Address), static_cast<qsizetype>(Length));
    // The last block of an image went out filled up with zeros.
    Bytes.append(static_cast<qsizetype>(Length) - Bytes.size(), '\0');
    return Bytes;
  }

  // What the device must hold at [Address, Address + Length) of segment S:
  // its own bytes, with every later segment of the same memory written over
  // them.
  std::optional<QByteArray> Expected(std::size_t S, std::int64_t Address, std::int64_t Length) {
    std::optional<QByteArray> Bytes = Of(S, Address, Length);
    if (!Bytes)
      return std::nullopt;
    for (std::size_t Later = S + 1; Later < Written.size(); ++Later) {
      const TWritten &L = Written[Later];
      if (L.Memory_Type != Written[S].Memory_Type || L.Path == TWrite_Path::Expansion)
        continue;
      const std::int64_t From = std::max(Address, L.Address);
      const std::int64_t To = std::min(Address + Length, L.Address + L.Length);
      if (From >= To)
        continue;
      const std::optional<QByteArray> Over = Of(Later, From, To - From);
      if (!Over)
        return std::nullopt;
      Bytes->replace(static_cast<qsizetype>(From - Address), Over->size(), *Over);
    }
    return Bytes;
  }

private:
  const std::vector<TWritten> &Written;
  std::map<std::size_t, QByteArray> Images;
};

// --- the end of the proof -------------------------------------------------

// A stretch read back that still differs after it was written again is an
// error after read; one that could not be read or told apart, an error.
void Fail_Proof(TEngine_Context &E, std::size_t Segment, std::int64_t Address, const QString &Why,
                std::uint8_t Code = Bank_Code::Error) {
  const TWritten &W = E.Written[Segment];
  E.Notes << QStringLiteral("the device may lack what was written at %1: %2; its replies could not be told apart "
                            "from answers to earlier requests. Run the update again; on a link that loses or "
                            "repeats datagrams, switch read-back on")
                 .arg(Hex(Address), Why);
  if (E.Run.Active_List != nullptr && W.Operation >= 0 &&
      static_cast<std::size_t>(W.Operation) < E.Run.Active_List->size())
    E.Status.Set_Operation((*E.Run.Active_List)[static_cast<std::size_t>(W.Operation)], Code);
  E.Status.Report();
  E.End_Run();
}

void Proven(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  QString Sentence = QStringLiteral("what was in doubt was read back (%1 reads)").arg(P.Blocks_Read);
  if (P.Blocks_Rewritten > 0)
    Sentence += QStringLiteral(", %1 of it written again and read again").arg(P.Blocks_Rewritten);
  E.Notes << Sentence + QStringLiteral(": the device holds every byte the run wrote");
  E.Doubt_Cleared();
  E.Ledger.Quiet_Checked = true;
  E.Transfer.RW_Try_Count = 0;
  E.Step = P.Return_Step;
}

// --- reading back ---------------------------------------------------------

void Start_Sync(TEngine_Context &E, std::int64_t Ms) {
  E.Proof.Sync_Ms = Ms;
  E.Proof.Sync_Start = E.Now();
  E.Step = Step::Proof_Sync;
  E.Start_Wait();
}

bool Build_Checks(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  P.Checks.clear();
  TSegment_Bytes Bytes(E.Written);
  for (std::size_t S = 0; S < E.Written.size(); ++S) {
    const TWritten &W = E.Written[S];
    if (!W.Doubt_From || W.Length <= 0)
      continue;
    if (W.Path == TWrite_Path::Expansion) {
      Fail_Proof(E, S, W.Address, QStringLiteral("an expansion module cannot be read back"));
      return false;
    }
    const std::int64_t Unit = std::max<std::int64_t>(1, W.Unit);
    for (std::int64_t Offset = (*W.Doubt_From / Unit) * Unit; Offset < W.Length; Offset += Unit) {
      const std::int64_t Length = std::min(Unit, W.Length - Offset);
      std::optional<QByteArray> Expected = Bytes.Expected(S, W.Address + Offset, Length);
      if (!Expected) {
        Fail_Proof(E, S, W.Address + Offset, QStringLiteral("its image file can no longer be read"));
        return false;
      }
      TProof_Check Check;
      Check.Segment = S;
      Check.Address = W.Address + Offset;
      Check.Length = static_cast<std::int32_t>(Length);
      Check.Expected = std::move(*Expected);
      P.Checks.push_back(std::move(Check));
    }
  }
  return true;
}

void Begin_Rounds(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  P.Round = 1;
  P.Tainted = false;
  P.Blocks_Read = 0;
  P.Blocks_Rewritten = 0;
  // A copy of an answer comes within twice the device's usual round trip;
  // one later spoils the round, which is then read again with a longer gap.
  P.Gap_Ms = std::max(Engine_Time::Proof_Gap_Min_Ms, 2 * E.Typical_Reply_Ms());
  E.Transfer.RW_Try_Count = 0;
  E.Ledger.Writing.reset();
  // Whatever the device still has queued is done before its flash is read:
  // it has been quiet for two reply waits.
  Start_Sync(E, 2 * E.Timing.Reply_Timeout);
}

void Proof_Quiet_Reply(TEngine_Context &E, QByteArrayView Reply) { E.Stray_Reply(Reply); }

bool Begin_Read_Again(TEngine_Context &E);

void Proof_Quiet_Expired(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  if (P.Read_Again) {
    E.Ledger.Quiet_Checked = true;
    if (!E.Ledger.Doubt_Since_Read || !Begin_Read_Again(E)) {
      P.Read_Again = false;
      E.Step = P.Return_Step;
    }
    return;
  }
  if (!E.In_Doubt()) {
    E.Ledger.Quiet_Checked = true;
    E.Step = P.Return_Step;
    return;
  }
  if (!Build_Checks(E))
    return;
  P.Read_Again = false;
  Begin_Rounds(E);
}

// The device falls quiet: each datagram starts the wait again, up to a cap.
void Proof_Sync_Reply(TEngine_Context &E, QByteArrayView) {
  if (E.Elapsed(E.Proof.Sync_Start) < Engine_Time::Proof_Sync_Cap_Ms)
    E.Start_Wait();
}

void Proof_Sync_Expired(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  P.Index = 0;
  P.Copies = 0;
  P.Answers = 0;
  P.Absorbed.clear();
  P.Owed.clear();
  E.Step = Step::Proof_Read;
}

const TWritten &Segment_Of(const TEngine_Context &E, const TProof_Check &C) { return E.Written[C.Segment]; }

std::optional<QByteArray> Read_Data(const TEngine_Context &E, const TProof_Check &C, QByteArrayView Reply) {
  if (Segment_Of(E, C).Path == TWrite_Path::Binary)
    return Parse_Binary_Data(Reply);
  return Parse_Text_Data(Reply, C.Length);
}

void Round_End(TEngine_Context &E);

void Proof_Read(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  if (P.Index >= P.Checks.size()) {
    Round_End(E);
    return;
  }
  if (P.Copies == 0) {
    // The bar follows the reads, so that a long proof is seen to move.
    const std::int32_t Percent = Progress_Percent(static_cast<std::int64_t>(P.Index),
                                                  static_cast<std::int64_t>(P.Checks.size()));
    if (Percent != E.Status.Values().Progress_Value) {
      E.Status.Set_Progress(Percent);
      E.Status.Report();
    }
  }
  const TProof_Check &C = P.Checks[P.Index];
  const TWritten &W = Segment_Of(E, C);
  E.Step = Step::Wait_Proof_Read;
  bool Sent = false;
  if (W.Path == TWrite_Path::Binary)
    Sent = E.Send_Raw(W.Host, W.Port, TIO_Link_Tag::C0,
                      Build_Binary_Frame(W.Memory_Type, TFrame_Type::Read, Binary_Block_Size, C.Address));
  else
    Sent = E.Send_Text(W.Host, W.Port, true,
                       Build_Boot_Command(E.Device.Boot_Form, W.Memory_Type, Boot_Command::Read, {},
                                          static_cast<std::uint16_t>(C.Length), C.Address));
  if (Sent && P.Copies++ == 0)
    P.Read_Start = E.Now();
  E.Start_Wait();
}

// An answer that carries what an earlier read got may be that read's late
// answer. Answers owed longer than two read waits are lost: kept, every one
// that a lossy link swallowed would take the answer of a later read of the
// same bytes, and the proof would wait out a read wait for each.
bool Absorbed_As_Owed(const TEngine_Context &E, TProof_State &P, const QByteArray &Data) {
  for (TProof_State::TOwed &O : P.Owed)
    if (O.Count > 0 && E.Elapsed(O.Since) <= 2 * Read_Limit(E) && O.Data == Data) {
      --O.Count;
      return true;
    }
  return false;
}

void Proof_Read_Reply(TEngine_Context &E, QByteArrayView Reply) {
  TProof_State &P = E.Proof;
  TProof_Check &C = P.Checks[P.Index];
  // Only data can answer a read; an acknowledgement still on its way
  // answers something written.
  std::optional<QByteArray> Data = Read_Data(E, C, Reply);
  if (!Data) {
    // A device that still answers what it had queued is busy, not silent:
    // the read waits behind it, up to a cap.
    if (E.Elapsed(P.Read_Start) < Engine_Time::Proof_Sync_Cap_Ms)
      E.Start_Wait();
    return;
  }
  if (Absorbed_As_Owed(E, P, *Data)) {
    P.Absorbed.push_back(std::move(*Data));
    return;
  }
  if (P.Answers >= P.Copies) {
    P.Tainted = true;
    return;
  }
  ++P.Answers;
  ++P.Blocks_Read;
  C.Read = std::move(*Data);
  C.Differs = C.Read != C.Expected;
  E.Transfer.RW_Try_Count = 0;
  E.Step = Step::Proof_Gap;
  E.Start_Wait();
}

void Proof_Read_Expired(TEngine_Context &E) { E.Retry(Try_Rule::Expiry, Step::Proof_Read); }

std::int64_t Gap_Limit(const TEngine_Context &E) {
  const TProof_State &P = E.Proof;
  // After the last read of a round, the wait is as long as the quiet wait.
  if (P.Index + 1 >= P.Checks.size())
    return std::max(P.Gap_Ms, Quiet_Limit(E));
  return P.Gap_Ms;
}

// Between reads: a copy of the answer just taken is harmless; any other
// data means the answer taken may have been another read's.
void Proof_Gap_Reply(TEngine_Context &E, QByteArrayView Reply) {
  TProof_State &P = E.Proof;
  const TProof_Check &C = P.Checks[P.Index];
  const std::optional<QByteArray> Data = Read_Data(E, C, Reply);
  if (!Data)
    return;
  if (*Data == C.Read) {
    if (P.Answers < P.Copies)
      ++P.Answers;
    return;
  }
  if (!Absorbed_As_Owed(E, P, *Data))
    P.Tainted = true;
}

void Proof_Gap_Expired(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  // An answer taken for an earlier read's that carried what this read got
  // may have been this read's own: either way one answer fewer is still
  // owed. Counted again here, a reply lost once would be owed anew by every
  // later read of the same bytes (a configuration holds many blocks of
  // zeros), each of them would wait out a read wait for its answer, and on
  // a link that loses replies the proof would run out of tries on a device
  // that answers.
  const TProof_Check &C = P.Checks[P.Index];
  const auto Own = std::count(P.Absorbed.begin(), P.Absorbed.end(), C.Read);
  const std::int32_t Owed = P.Copies - P.Answers - static_cast<std::int32_t>(Own);
  if (Owed > 0) {
    if (P.Owed.size() >= Owed_Kept)
      P.Owed.erase(P.Owed.begin());
    P.Owed.push_back({C.Read, Owed, E.Now()});
  }
  ++P.Index;
  P.Copies = 0;
  P.Answers = 0;
  P.Absorbed.clear();
  E.Step = Step::Proof_Read;
}

// --- writing again ----------------------------------------------------------

TProof_Request Request(const TWritten &W, QByteArray Bytes, TProof_Ack Ack, std::int64_t Limit_Ms, bool Raw = false) {
  TProof_Request R;
  R.Bytes = std::move(Bytes);
  R.Raw = Raw;
  R.Ack = Ack;
  R.Limit_Ms = Limit_Ms;
  R.Host = W.Host;
  R.Port = W.Port;
  return R;
}

void Add_Rewrite(TEngine_Context &E, const TProof_Check &C) {
  const TWritten &W = Segment_Of(E, C);
  std::vector<TProof_Request> &R = E.Proof.Requests;
  const std::int64_t Write_Limit = E.Timing.Reply_Timeout;
  if (W.Path == TWrite_Path::Binary) {
    R.push_back(Request(W,
                        Build_Binary_Frame(W.Memory_Type, TFrame_Type::Write, Binary_Block_Size, C.Address,
                                           C.Expected),
                        TProof_Ack::Binary, Write_Limit, true));
    return;
  }
  const QByteArray Data_Text = W.Check_Byte ? Checked_Hex_Bytes(C.Expected) : C.Expected.toHex().toUpper();
  const auto Length = static_cast<std::uint16_t>(C.Length);
  const TBoot_Form &Form = E.Device.Boot_Form;
  if (W.Path == TWrite_Path::Sector) {
    R.push_back(Request(W, Build_Sector_Copy(Form, C.Address), TProof_Ack::Sector_Copied, Write_Limit));
    R.push_back(Request(W, Build_Sector_Write(Form, W.Memory_Type, Data_Text, Length, C.Address), TProof_Ack::OK,
                        Write_Limit));
    R.push_back(Request(W, Build_Sector_Save(Form, C.Address), TProof_Ack::Sector_Saved,
                        Engine_Time::Sector_Save_Ms));
    return;
  }
  R.push_back(Request(W, Build_Boot_Command(Form, W.Memory_Type, W.Command, Data_Text, Length, C.Address),
                      TProof_Ack::OK, Write_Limit));
}

// The blocks read again, in order, make the read-back file afresh.
void Read_Again_Done(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  P.Read_Again = false;
  if (!E.Create_Read_Back_File()) {
    E.Fail_Operation(Bank_Code::Error);
    return;
  }
  E.Transfer.Index_Mem_RW = 0;
  for (const TProof_Check &C : P.Checks)
    if (!E.Store_Read_Block(C.Read, C.Length))
      return;
  E.Transfer.Read_Back_Read_Again = true;
  E.Notes << QStringLiteral("the answers to the reads may have come twice or late: what was read was read again "
                            "block by block (%1 reads)")
                 .arg(P.Blocks_Read);
  E.Transfer.RW_Try_Count = 0;
  E.Step = P.Return_Step;
}

void Round_End(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  if (P.Tainted) {
    if (++P.Round > Engine_Time::Proof_Rounds) {
      const TProof_Check &C = P.Checks.front();
      Fail_Proof(E, C.Segment, C.Address, QStringLiteral("answers of the device kept coming twice or late"));
      return;
    }
    P.Tainted = false;
    P.Gap_Ms = std::min(P.Gap_Ms * Engine_Time::Proof_Gap_Growth, E.Timing.Reply_Timeout);
    Start_Sync(E, P.Gap_Ms);
    return;
  }
  if (P.Read_Again) {
    Read_Again_Done(E);
    return;
  }
  std::erase_if(P.Checks, [](const TProof_Check &C) { return !C.Differs; });
  if (P.Checks.empty()) {
    Proven(E);
    return;
  }
  if (++P.Round > Engine_Time::Proof_Rounds) {
    const TProof_Check &C = P.Checks.front();
    Fail_Proof(E, C.Segment, C.Address, QStringLiteral("written again, it still differs from the image"),
               Bank_Code::Error_After_Read);
    return;
  }
  P.Requests.clear();
  for (const TProof_Check &C : P.Checks)
    Add_Rewrite(E, C);
  P.Blocks_Rewritten += static_cast<std::int64_t>(P.Checks.size());
  P.Request_Index = 0;
  E.Step = Step::Proof_Write;
}

void Proof_Write(TEngine_Context &E) {
  TProof_State &P = E.Proof;
  if (P.Request_Index >= P.Requests.size()) {
    Start_Sync(E, P.Gap_Ms);
    return;
  }
  const TProof_Request &R = P.Requests[P.Request_Index];
  E.Step = Step::Wait_Proof_Write;
  if (R.Raw)
    E.Send_Raw(R.Host, R.Port, TIO_Link_Tag::C0, R.Bytes);
  else
    E.Send_Text(R.Host, R.Port, true, R.Bytes);
  E.Start_Wait();
}

bool Acknowledges(TProof_Ack Ack, QByteArrayView Reply) {
  switch (Ack) {
  case TProof_Ack::OK:
    return Reply_Begins(Reply, Reply_Text::OK);
  case TProof_Ack::Sector_Copied:
    return Reply_Begins(Reply, Reply_Text::Sector_Copied);
  case TProof_Ack::Sector_Saved:
    return Reply_Begins(Reply, Reply_Text::Sector_Saved);
  case TProof_Ack::Binary:
    return Is_Binary_Ack(Reply);
  }
  return false;
}

// Whose acknowledgement it is does not matter here: the read that follows
// shows what the device holds.
void Proof_Write_Reply(TEngine_Context &E, QByteArrayView Reply) {
  TProof_State &P = E.Proof;
  if (Acknowledges(P.Requests[P.Request_Index].Ack, Reply)) {
    E.Transfer.RW_Try_Count = 0;
    ++P.Request_Index;
    // A copy of this answer must not acknowledge the next request: it is
    // let pass first.
    E.Step = Step::Proof_Write_Gap;
    E.Start_Wait();
    return;
  }
  E.Retry(Try_Rule::Wrong_Reply, Step::Proof_Write);
}

void Proof_Write_Gap_Expired(TEngine_Context &E) { E.Step = Step::Proof_Write; }

std::int64_t Sync_Limit(const TEngine_Context &E) { return E.Proof.Sync_Ms; }
std::int64_t Write_Gap_Limit(const TEngine_Context &E) { return E.Proof.Gap_Ms; }
std::int64_t Write_Limit(const TEngine_Context &E) { return E.Proof.Requests[E.Proof.Request_Index].Limit_Ms; }

const std::array<TStep_Rule, 8> Steps{{
    {.Number = Step::Proof_Quiet, .Limit_Ms = Quiet_Limit, .Expire = Proof_Quiet_Expired, .Read = Proof_Quiet_Reply},
    {.Number = Step::Proof_Sync, .Limit_Ms = Sync_Limit, .Expire = Proof_Sync_Expired, .Read = Proof_Sync_Reply},
    {.Number = Step::Proof_Read, .Act = Proof_Read},
    {.Number = Step::Wait_Proof_Read,
     .Limit_Ms = Read_Limit,
     .Expire = Proof_Read_Expired,
     .Read = Proof_Read_Reply},
    {.Number = Step::Proof_Gap, .Limit_Ms = Gap_Limit, .Expire = Proof_Gap_Expired, .Read = Proof_Gap_Reply},
    {.Number = Step::Proof_Write, .Act = Proof_Write},
    {.Number = Step::Wait_Proof_Write,
     .Limit_Ms = Write_Limit,
     .Expire = Retry_On_Expiry<Step::Proof_Write>,
     .Read = Proof_Write_Reply},
    {.Number = Step::Proof_Write_Gap, .Limit_Ms = Write_Gap_Limit, .Expire = Proof_Write_Gap_Expired},
}};

}  // namespace

TStep_Table Doubt_Proof_Steps() { return Steps; }

bool Hold_For_Proof(TEngine_Context &E, std::int32_t Return_Step) {
  if (E.Written.empty() || (E.Ledger.Quiet_Checked && !E.In_Doubt()))
    return false;
  E.Proof.Return_Step = Return_Step;
  E.Proof.Read_Again = false;
  E.Step = Step::Proof_Quiet;
  E.Start_Wait();
  return true;
}

namespace {

// The segment that tells how the current operation's image is read: the
// one that wrote it, or for what is only read (a bank, a structure before
// its change), one that writes nothing.
std::optional<std::size_t> Read_Segment(TEngine_Context &E) {
  for (std::size_t S = E.Written.size(); S-- > 0;)
    if (E.Written[S].Operation == E.Run.Index_Operation && !E.Written[S].File.isEmpty())
      return E.Written[S].Path == TWrite_Path::Expansion ? std::nullopt : std::optional<std::size_t>(S);
  const TOperation &O = E.Operation();
  TWritten Bank;
  Bank.Operation = E.Run.Index_Operation;
  Bank.Memory_Type = O.Memory_Type;
  Bank.Address = O.StartAddress_Bank;
  Bank.Unit = E.Device.Block_Size;
  Bank.Host = E.Run.Target_Host;
  Bank.Port = E.Run.Target_Port;
  E.Written.push_back(std::move(Bank));
  return E.Written.size() - 1;
}

// Reads [0, DimFile) of the current operation again, block by block.
bool Begin_Read_Again(TEngine_Context &E) {
  const std::optional<std::size_t> Segment = Read_Segment(E);
  if (!Segment)
    return false;
  TProof_State &P = E.Proof;
  const TWritten &W = E.Written[*Segment];
  const std::int32_t Unit = std::max<std::int32_t>(1, W.Unit);
  P.Checks.clear();
  for (std::int64_t Offset = 0; Offset < E.Transfer.DimFile; Offset += Unit) {
    TProof_Check Check;
    Check.Segment = *Segment;
    Check.Address = W.Address + Offset;
    Check.Length = Unit;
    P.Checks.push_back(std::move(Check));
  }
  P.Read_Again = true;
  Begin_Rounds(E);
  return true;
}

}  // namespace

bool Read_Back_Again(TEngine_Context &E, std::int32_t Return_Step) {
  E.Proof.Return_Step = Return_Step;
  return Begin_Read_Again(E);
}

bool Hold_Read_For_Doubt(TEngine_Context &E, std::int32_t Return_Step) {
  if (E.Transfer.Read_Back_Read_Again || E.Ledger.Quiet_Checked)
    return false;
  E.Proof.Return_Step = Return_Step;
  E.Proof.Read_Again = true;
  E.Step = Step::Proof_Quiet;
  E.Start_Wait();
  return true;
}
