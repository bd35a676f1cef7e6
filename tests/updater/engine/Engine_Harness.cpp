/*
 * Runs the update engine against a simulated device on a simulated clock, so waits of seconds pass
 * at once and each run repeats exactly. The engine sends through this object, which records the
 * request, hands it to the device and queues the replies with the time they are due. The run loop
 * delivers what is due, gives the engine one pass and then moves the clock to the next deadline or
 * datagram. Test hooks can refuse, change, delay, repeat or drop traffic on the way, and have to
 * be set before the run reaches the requests they concern.
 */
#include "Engine_Harness.h"

#include "support/Table_Resolver.h"
#include "updater/job/Initial_Status.h"
#include "updater/job/Job_Hosts.h"
#include "updater/protocol/Endpoints.h"
#include "updater/protocol/Unlock_Setting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {
// More passes than this at one millisecond means the engine spins.
constexpr int Passes_Per_Ms_Limit = 10000;
}  // namespace

// The order in the body matters: hosts are resolved first, then the device's addresses are taken
// from the resolved job, and the engine is built last from that same job.
TEngine_Harness::TEngine_Harness(TJob Job_, TDevice_Options Options, std::int64_t Start_Ms,
                                 const QString &Work_Folder, TImage_Store *Images)
    : Job(std::move(Job_)), Requests(Build_Fixed_Requests(Default_Unlock_Word)), Device(std::move(Options)) {
  Time.Now = Start_Ms;
  // The engine gets the job as the runner prepares it: every host found
  // once; a name nobody knows does not resolve.
  Table_Resolver No_Names;
  THost_Names Names(No_Names);
  Job = Engine_Job(Job, Names).Job;
  // One simulated device answers at both addresses, the one before and the one after its start.
  Device_Addresses = {Job.Job_Settings.IP_Address_Dev, Job.Job_Settings.IP_Address_Dev_After_Start};
  Engine = std::make_unique<TUpdate_Engine>(Job, Requests, Time, *this, Check_Operation_List(Job),
                                            [this](const TStatus_Report &R) { Reports.push_back(R); }, Work_Folder,
                                            Images);
}

// The engine holds callbacks into this object, so it is destroyed first, while the other members
// still exist.
TEngine_Harness::~TEngine_Harness() { Engine.reset(); }

bool TEngine_Harness::Run(std::int64_t Limit_Ms) {
  return Run_Until([] { return false; }, Limit_Ms);
}

// True only when the engine ended by itself; then Finish has been called. A stop by the condition,
// by the time limit or for lack of a deadline returns false and leaves the engine unfinished, so a
// later call can carry on, since Start runs only once. The limit counts from the current time, not
// from the start of the run.
bool TEngine_Harness::Run_Until(const std::function<bool()> &Stop, std::int64_t Limit_Ms) {
  if (!Started) {
    Started = true;
    Engine->Start();
  }
  const std::int64_t End = Time.Now + Limit_Ms;
  int Passes = 0;
  while (Engine->NotExit && !Stop()) {
    Deliver_Due();
    // Delivering a datagram may have ended the engine or met the condition, so both are checked
    // again before the next pass.
    if (!Engine->NotExit || Stop())
      break;
    Engine->Run_Update();
    std::optional<std::int64_t> Next = Engine->Next_Deadline();
    if (!Next)
      break;
    if (const std::optional<std::int64_t> Datagram = Next_Pending())
      Next = std::min(*Next, *Datagram);
    if (Max_Step_Ms > 0)
      Next = std::min(*Next, Time.Now + Max_Step_Ms);
    // The clock jumps to the nearest event: at 1000 with a deadline of 4000 and a reply due at
    // 1001 it goes to 1001. An event exactly at the limit is still handled. When nothing lies
    // ahead the clock stands still, and the pass counter catches an engine that never moves on.
    if (*Next > Time.Now) {
      if (*Next > End) {
        Time.Now = End;
        return false;
      }
      Time.Now = *Next;
      Passes = 0;
    } else if (++Passes > Passes_Per_Ms_Limit) {
      ADD_FAILURE() << "the engine spins in step " << Engine->Current_Step() << " at " << Time.Now;
      return false;
    }
  }
  if (Engine->NotExit)
    return false;
  // As the runner does once the loop has stopped.
  Engine->Finish();
  return true;
}

void TEngine_Harness::Deliver_At(std::int64_t At_Ms, const QByteArray &Bytes, const QHostAddress &From,
                                 std::uint16_t To_Port) {
  // The running number keeps datagrams due in the same millisecond in the order they were queued.
  Pending.push_back({At_Ms, Next_Order++, Bytes, From, To_Port});
}

bool TEngine_Harness::Open(bool Listen_Boot_Port) {
  if (Refuse_Open)
    return false;
  Opened = true;
  Listening_On_Boot_Port = Listen_Boot_Port;
  return true;
}

// A request stopped by Send_Fault is kept apart in Not_Sent and never reaches the device.
// Before_Send runs ahead of the stall check, so a stall it sets already holds this request;
// On_Send runs after the device has had its turn. Success says only that the datagram left, not
// that anyone received it.
TSend_Result TEngine_Harness::Send(const TRun_Address &Host, std::uint16_t Port, const QByteArray &Datagram) {
  EXPECT_TRUE(Opened && !Closed) << "sent without an open endpoint";
  const TSent_Request Request{Time.Now, Host_Text(Host), Port, Datagram};
  if (Send_Fault) {
    const QString Reason = Send_Fault(Request);
    if (!Reason.isEmpty()) {
      Not_Sent.push_back(Request);
      return TSend_Result::Failed(Reason);
    }
  }
  Sent.push_back(Request);
  if (Before_Send)
    Before_Send(*this, Request);
  if (Time.Now < Device_Stalled_Until) {
    Stalled.push_back(Request);
  } else if (Serial_Write_Ms > 0) {
    // A boot command with data is a write (the 15 bytes after an
    // identification carry none).
    constexpr qsizetype Header_Only = 15;
    // Requests queue behind each other. With 3200 ms per write, one sent at 1000 is answered from
    // 4200 on; a copy sent at 4001 waits for that and is answered from 7400 on. Only the replies
    // are late: the simulated device takes the data at once.
    Busy_Until = std::max(Busy_Until, Time.Now) + (Request.Bytes.size() > Header_Only ? Serial_Write_Ms : 1);
    Hand_To_Device(Request, Busy_Until - Time.Now);
  } else {
    Hand_To_Device(Request);
  }
  if (On_Send)
    On_Send(*this, Request);
  return TSend_Result::Done();
}

void TEngine_Harness::Hand_To_Device(const TSent_Request &Request, std::int64_t Extra_Delay_Ms) {
  // A request to another host stays in Sent but gets no answer.
  if (std::find(Device_Addresses.begin(), Device_Addresses.end(), Request.Host) == Device_Addresses.end())
    return;
  const QHostAddress From(Request.Host);
  // A refused request never reaches the device, so its flash stays as it was. Reply_Script can
  // still turn the refusal into something else or drop it, but Delay_Reply and Duplicate_Reply do
  // not apply to it.
  if (Refuse_Request && Refuse_Request(Request)) {
    QByteArray Refusal(Device_Negative_Reply);
    if (!Reply_Script || Reply_Script(Request, Refusal))
      Deliver_At(Time.Now + 1 + Link_Latency_Ms + Extra_Delay_Ms, Refusal, From);
    return;
  }
  const std::int64_t Held_Ms = Delay_Reply ? Delay_Reply(Request) : 0;
  // The device has acted before the script sees its reply, so dropping the reply loses the answer
  // and not the write.
  for (TDevice_Reply &Reply : Device.Receive(Request.Bytes, Request.Port, Local_Port, Time.Now)) {
    if (Reply_Script && !Reply_Script(Request, Reply.Bytes))
      continue;
    const std::int64_t At = Time.Now + Reply.Delay_Ms + Link_Latency_Ms + Extra_Delay_Ms + Held_Ms;
    Deliver_At(At, Reply.Bytes, From, Reply.To_Port);
    // The copy trails the reply by a millisecond: long enough for the next
    // request to have left.
    if (Duplicate_Reply && Duplicate_Reply(Request))
      Deliver_At(At + 1, Reply.Bytes, From, Reply.To_Port);
  }
}

void TEngine_Harness::Close() { Closed = true; }

void TEngine_Harness::Deliver_Due() {
  if (!Stalled.empty() && Time.Now >= Device_Stalled_Until) {
    // The queue is emptied before the requests are handed over. Their answers are spaced a
    // millisecond apart, in the order the requests were sent.
    const std::vector<TSent_Request> Queued = std::move(Stalled);
    Stalled.clear();
    std::int64_t Behind_Ms = 0;
    for (const TSent_Request &Request : Queued)
      Hand_To_Device(Request, Behind_Ms++);
  }
  std::stable_sort(Pending.begin(), Pending.end(), [](const TPending &A, const TPending &B) {
    return A.At_Ms != B.At_Ms ? A.At_Ms < B.At_Ms : A.Order < B.Order;
  });
  while (!Pending.empty() && Pending.front().At_Ms <= Time.Now && Engine->NotExit) {
    // Copied and removed before delivery, because the engine may send from within the call, which
    // adds to Pending.
    const TPending Datagram = Pending.front();
    Pending.erase(Pending.begin());
    // The boot port receives only if Open was asked to listen on it; other datagrams are counted
    // as undeliverable.
    const bool Bound =
        Datagram.To_Port == Local_Port || (Datagram.To_Port == Udp_Port::Boot_Listen && Listening_On_Boot_Port);
    if (Bound)
      Engine->On_UDP_Read(Datagram.Bytes, Datagram.From);
    else
      ++Undeliverable;
  }
}

// The end of a stall counts as an event too, or the clock could jump past it. The minimum is
// searched for because Pending is sorted only on delivery.
std::optional<std::int64_t> TEngine_Harness::Next_Pending() const {
  std::optional<std::int64_t> Next;
  if (!Stalled.empty())
    Next = Device_Stalled_Until;
  if (Pending.empty())
    return Next;
  const std::int64_t First = std::min_element(Pending.begin(), Pending.end(), [](const TPending &A, const TPending &B) {
                               return A.At_Ms < B.At_Ms;
                             })->At_Ms;
  return Next ? std::min(*Next, First) : First;
}
