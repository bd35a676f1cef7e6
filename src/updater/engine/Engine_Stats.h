#pragma once
// What one engine's run went through, for the report: the phases it passed
// (boot entry, identification, each operation, its read-back, the proof of
// doubtful replies) with their times on the engine's clock, and per phase
// the datagrams sent, the round trips, the requests sent again and the
// reply waits that ran out. A device that loses replies shows it here: its
// round trips time out and are sent again, where a slow one only takes
// longer over each. Engine-local: filled on the engine's thread, read after
// its run has ended. It reads the engine's clock only where a phase begins
// or the run ends, never for a datagram.

#include "common/Clock.h"

#include <cstdint>
#include <vector>

enum class TPhase_Kind : std::uint8_t {
  Boot_Entry,      // the application asked into its loader, until the loader answers
  Identification,  // the loader identified, its protection value read and checked
  Operation,       // an operation of the list, apart from its read-back
  Read_Back,       // the operation's image read back from the device
  Proof,           // what doubtful replies left in doubt, read back and proven
  Channel_Close,   // the IO-Link channel closed after the last operation
};

// The report's name of a phase: "boot_entry", "read_back", ...
const char *Phase_Name(TPhase_Kind Kind);

struct TRound_Trip_Counts {
  std::int64_t Sent = 0;        // datagrams that left
  std::int64_t Round_Trips = 0;  // requests of a transfer or record sent, every copy counted
  std::int64_t Resends = 0;     // of those, the copies sent again after a refusal or a wait that ran out
  std::int64_t Expiries = 0;    // reply waits of a round trip that ran out: the request or its reply lost (or late)
  std::int64_t Expired_Wait_Ms = 0;  // the time those waits took
  // Waits that ran out outside a round trip: the loader polled while the
  // device starts it, the application polled while it starts, the holds.
  // Part of every run, no sign of loss.
  std::int64_t Polls_Run_Out = 0;

  TRound_Trip_Counts &operator+=(const TRound_Trip_Counts &Other);
};

struct TPhase_Stats {
  TPhase_Kind Kind = TPhase_Kind::Boot_Entry;
  int Operation = -1;  // the operation's index in its list; -1 outside one
  std::int64_t Start_Ms = 0;  // since the run began
  std::int64_t End_Ms = 0;
  TRound_Trip_Counts Counts;
};

class TEngine_Stats {
public:
  // The hooks, each called where the engine does the thing. Time is the
  // engine's clock, which outlives the run.
  void Begin(Clock &Time);
  // The step the machine is in after a pass or a datagram; a new phase
  // starts when the step belongs to another. Running false: the run has
  // ended, now.
  void Step_Seen(std::int32_t Step, int Operation, bool Running);
  // A datagram left in Step. The proof's reads and writes are round trips
  // of their own: one sent after its wait ran out is sent again.
  void Datagram_Sent(std::int32_t Step);
  // A copy of a transfer's or record's request left; Again when an earlier
  // copy of the same request went before it.
  void Copy_Sent(bool Again);
  // The round trip is settled: a wait that runs out from now is no reply lost.
  void Exchange_Settled() { In_Exchange = false; }
  // The wait of Step ran out after Waited_Ms.
  void Wait_Ran_Out(std::int32_t Step, std::int64_t Waited_Ms);

  bool Begun() const { return Started; }
  bool Ended() const { return Ended_; }
  std::int64_t Start_Ms() const { return Start; }
  // Once the run has ended; before, now.
  std::int64_t End_Ms() const;
  // In the order the run passed them; a phase the run came back to (an
  // operation after its proof) has a second entry.
  const std::vector<TPhase_Stats> &Phases() const { return Phase_List; }
  TRound_Trip_Counts Totals() const;
  // The same for one operation: its own phase and its read-back.
  TRound_Trip_Counts Of_Operation(int Operation) const;
  std::int64_t Operation_Ms(int Operation) const;

private:
  TPhase_Stats &Current();
  void Close_Phase(std::int64_t Now_Ms);

  Clock *Time = nullptr;
  std::vector<TPhase_Stats> Phase_List;
  bool Started = false;
  bool Ended_ = false;
  bool In_Exchange = false;
  bool Proof_Wait_Ran_Out = false;
  std::int64_t Start = 0;
  std::int64_t End = 0;
  std::int32_t Last_Step = -1;
  int Last_Operation = -1;
};

// The share of round trips whose reply did not come in time (0 to 1).
double Loss_Of(const TRound_Trip_Counts &Counts);
