/*
 * Sorts the steps of a run into phases and keeps the counts and times of each. The last entry of
 * Phase_List is the open phase: Step_Seen closes it and opens the next when the kind of step or
 * the operation changes, and the counting hooks add to it through Current. Begin has to come
 * first, since it supplies the clock and the start from which phase times are measured. The totals
 * are summed from the list when asked for.
 */
#include "updater/engine/Engine_Stats.h"

#include "updater/engine/Engine_Steps.h"

#include <algorithm>

namespace {

TPhase_Kind Kind_Of_Step(std::int32_t S) {
  switch (S) {
  case Step::Enter_Boot:
  case Step::Second_Enter_Boot:
  case Step::Send_Identify:
  case Step::Wait_Identify:
  case Step::Channel_Open:
  case Step::Wait_Channel_Open:
  case Step::Channel_Settle_Boot:
  case Step::Channel_Settle_Identify:
    return TPhase_Kind::Boot_Entry;
  case Step::After_Identify:
  case Step::Identify_Hold:
  case Step::Read_Protection:
  case Step::Wait_Protection:
  case Step::Read_Protection_Sec:
  case Step::Wait_Protection_Sec:
  case Step::Protection_Check:
  case Step::Reset_Record:
  case Step::Wait_Reset_Record:
    return TPhase_Kind::Identification;
  case Step::Read_Block:
  case Step::Wait_Read_Block:
  case Step::Binary_Read:
  case Step::Wait_Binary_Read:
  case Step::Expansion_Read:
  case Step::Wait_Expansion_Read:
    return TPhase_Kind::Read_Back;
  case Step::Channel_Close:
  case Step::Wait_Channel_Close:
    return TPhase_Kind::Channel_Close;
  default:
    break;
  }
  // Holds as long as the proof steps are numbered in one run from Proof_Quiet to Proof_Write_Gap;
  // renumbering them moves steps into or out of this phase.
  if (S >= Step::Proof_Quiet && S <= Step::Proof_Write_Gap)
    return TPhase_Kind::Proof;
  return TPhase_Kind::Operation;
}

bool Proof_Round_Trip(std::int32_t S) { return S == Step::Wait_Proof_Read || S == Step::Wait_Proof_Write; }

bool Of_An_Operation(TPhase_Kind Kind) { return Kind == TPhase_Kind::Operation || Kind == TPhase_Kind::Read_Back; }

bool Empty(const TPhase_Stats &P) {
  const TRound_Trip_Counts &C = P.Counts;
  // Resends and Expired_Wait_Ms need no test: they grow only together with Round_Trips and
  // Expiries.
  return P.End_Ms == P.Start_Ms && C.Sent == 0 && C.Round_Trips == 0 && C.Expiries == 0 && C.Polls_Run_Out == 0;
}

}  // namespace

const char *Phase_Name(TPhase_Kind Kind) {
  switch (Kind) {
  case TPhase_Kind::Boot_Entry:
    return "boot_entry";
  case TPhase_Kind::Identification:
    return "identification";
  case TPhase_Kind::Operation:
    return "operation";
  case TPhase_Kind::Read_Back:
    return "read_back";
  case TPhase_Kind::Proof:
    return "proof";
  case TPhase_Kind::Channel_Close:
    return "channel_close";
  }
  return "operation";
}

TRound_Trip_Counts &TRound_Trip_Counts::operator+=(const TRound_Trip_Counts &Other) {
  Sent += Other.Sent;
  Round_Trips += Other.Round_Trips;
  Resends += Other.Resends;
  Expiries += Other.Expiries;
  Expired_Wait_Ms += Other.Expired_Wait_Ms;
  Polls_Run_Out += Other.Polls_Run_Out;
  return *this;
}

void TEngine_Stats::Begin(Clock &Time_) {
  *this = {};
  Time = &Time_;
  Started = true;
  Start = Time->Now_Ms();
}

std::int64_t TEngine_Stats::End_Ms() const {
  if (Ended_ || !Started)
    return End;
  return Time->Now_Ms();
}

void TEngine_Stats::Step_Seen(std::int32_t Step_Number, int Operation, bool Running) {
  if (!Started || Ended_)
    return;
  if (!Running) {
    End = Time->Now_Ms();
    Close_Phase(End);
    Ended_ = true;
    return;
  }
  if (Step_Number == Last_Step && Operation == Last_Operation)
    return;
  Last_Step = Step_Number;
  Last_Operation = Operation;
  const TPhase_Kind Kind = Kind_Of_Step(Step_Number);
  // Phases outside an operation carry -1, so a change of the operation number alone does not split
  // them.
  const int Index = Of_An_Operation(Kind) ? Operation : -1;
  const auto Same = [&] {
    return !Phase_List.empty() && Phase_List.back().Kind == Kind && Phase_List.back().Operation == Index;
  };
  if (Same())
    return;
  const std::int64_t Now_Ms = Time->Now_Ms();
  Close_Phase(Now_Ms);
  // The first phase begins with the run, however late its first step is
  // seen: the phases leave no time out.
  const std::int64_t From = Phase_List.empty() ? 0 : Now_Ms - Start;
  // Asked again because Close_Phase may have dropped an empty phase and laid bare an earlier one
  // of the same kind. Operation 0, then a read-back entered and left at 500 ms with nothing sent,
  // then operation 0 again stays one entry, whose end is set anew at its next close.
  if (!Same())
    Phase_List.push_back({Kind, Index, From, Now_Ms - Start, {}});
}

void TEngine_Stats::Datagram_Sent(std::int32_t Step_Number) {
  TRound_Trip_Counts &C = Current().Counts;
  ++C.Sent;
  if (!Proof_Round_Trip(Step_Number))
    return;
  ++C.Round_Trips;
  // The mark is used up by one send: the first send after an expired proof wait counts as a
  // resend, the next does not.
  if (Proof_Wait_Ran_Out)
    ++C.Resends;
  Proof_Wait_Ran_Out = false;
}

void TEngine_Stats::Copy_Sent(bool Again) {
  TRound_Trip_Counts &C = Current().Counts;
  ++C.Round_Trips;
  if (Again)
    ++C.Resends;
  In_Exchange = true;
}

void TEngine_Stats::Wait_Ran_Out(std::int32_t Step_Number, std::int64_t Waited_Ms) {
  TRound_Trip_Counts &C = Current().Counts;
  Proof_Wait_Ran_Out = Proof_Round_Trip(Step_Number);
  // A wait counts as an expiry only inside an exchange or a proof round trip; otherwise its length
  // is not recorded.
  if (!In_Exchange && !Proof_Wait_Ran_Out) {
    ++C.Polls_Run_Out;
    return;
  }
  ++C.Expiries;
  C.Expired_Wait_Ms += Waited_Ms;
}

TRound_Trip_Counts TEngine_Stats::Totals() const {
  TRound_Trip_Counts Sum;
  for (const TPhase_Stats &P : Phase_List)
    Sum += P.Counts;
  return Sum;
}

TRound_Trip_Counts TEngine_Stats::Of_Operation(int Operation) const {
  TRound_Trip_Counts Sum;
  for (const TPhase_Stats &P : Phase_List)
    if (P.Operation == Operation)
      Sum += P.Counts;
  return Sum;
}

// Proof time carries -1 and is left out of an operation's sum; the open phase counts in full only
// once it is closed.
std::int64_t TEngine_Stats::Operation_Ms(int Operation) const {
  std::int64_t Ms = 0;
  for (const TPhase_Stats &P : Phase_List)
    if (P.Operation == Operation)
      Ms += P.End_Ms - P.Start_Ms;
  return Ms;
}

// What comes before the first step is seen (a datagram of Start) counts
// into the phase the run begins in.
TPhase_Stats &TEngine_Stats::Current() {
  if (Phase_List.empty())
    Phase_List.push_back({TPhase_Kind::Boot_Entry, -1, 0, 0, {}});
  return Phase_List.back();
}

// A phase the run passed through without doing anything in it (a step
// that only hands on) is not kept.
void TEngine_Stats::Close_Phase(std::int64_t Now_Ms) {
  if (Phase_List.empty())
    return;
  Phase_List.back().End_Ms = Now_Ms - Start;
  if (Empty(Phase_List.back()))
    Phase_List.pop_back();
}

double Loss_Of(const TRound_Trip_Counts &Counts) {
  // No round trips give 0 instead of a division by zero; 2 expiries in 40 round trips give 0.05.
  return Counts.Round_Trips == 0 ? 0.0
                                 : static_cast<double>(Counts.Expiries) / static_cast<double>(Counts.Round_Trips);
}
