#include "updater/engine/Update_Engine.h"

#include "common/text/Address_Rule.h"
#include "updater/engine/Job_Steps.h"
#include "updater/protocol/Endpoints.h"
#include "updater/protocol/Records.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace {

// The IO-Link channels the converter can open for programming.
constexpr std::int32_t First_IO_Link_Channel = 1;
constexpr std::int32_t Last_IO_Link_Channel = 8;

// The host by the address rule, as the runner sends to it.

// A firmware CSS record that goes anywhere but 0x7A00 leaves an old record
// there, which a new "MK64"/"MK6X" loader wants cleared.
bool Needs_Reset_SSC_7A00(const TOperation_List &List) {
  return std::any_of(List.begin(), List.end(), [](const TOperation &O) {
    return O.Bank_Type == Bank_Kind::Firmware && O.Write_CSS && O.Address_CSS != Reset_Record_Address;
  });
}

}  // namespace

TUpdate_Engine::TUpdate_Engine(TJob &Job, const TFixed_Requests &Requests, Clock &Time_, Datagram_Io &Io_,
                               const TStatus_Report &Start_Status, TStatus_Callback Status_Callback,
                               const QString &Work_Folder)
    : Time(Time_), Io(Io_), Status_(Start_Status, std::move(Status_Callback)),
      E(Job, Requests, Time_, Io_, Status_, NotExit), Steps(Job_Step_Map(Job_Kind_Of(Job.Job_Settings))) {
  E.Run.Work_Folder = Work_Folder.isEmpty() ? QCoreApplication::applicationDirPath() : Work_Folder;
}

TUpdate_Engine::~TUpdate_Engine() { Finish(); }

void TUpdate_Engine::Start() {
  const TJob_Settings &S = E.Settings;
  E.Device.Need_Reset_SSC_7A00 = Needs_Reset_SSC_7A00(E.Job.Operation_List);
  // Tables that disagree on a step end the run before anything is sent.
  if (!Steps.Faults.isEmpty()) {
    E.Notes << Steps.Faults;
    E.Fail_Init(Init_Code::Device_Not_Found);
    return;
  }
  Io_Open = Io.Open(S.Boot_Port == Udp_Port::Boot_Listen || S.Boot_Port_Sec == Udp_Port::Boot_Listen);
  if (!Io_Open) {
    E.Fail_Init(Init_Code::Device_Not_Found);
    return;
  }
  NotExit = true;
  E.Run.Index_Operation = 0;
  E.Step = Step::Enter_Boot;
  E.Timing.Reply_Timeout = Engine_Time::Reply_Timeout_Ms;
  E.Timing.Read_Timeout = Engine_Time::Read_Timeout_Ms;
  if (S.Enable_Update_IO_Link_Device && S.IO_Link_Update_Channel >= First_IO_Link_Channel &&
      S.IO_Link_Update_Channel <= Last_IO_Link_Channel) {
    E.Timing.Repeat_Time = 0;
    E.Timing.Reply_Timeout = Engine_Time::IO_Link_Timeout_Ms;
    E.Timing.Read_Timeout = Engine_Time::IO_Link_Timeout_Ms;
    E.Step = Step::Channel_Open;
  }
}

void TUpdate_Engine::On_UDP_Read(QByteArrayView Datagram, const QHostAddress &Sender) {
  if (!NotExit || !Sender_Allowed(Sender))
    return;
  if (E.Settling()) {
    E.Absorb_Reply();
    return;
  }
  // What arrives where nothing waits for it is dropped, but counted: it may
  // be an answer the run owed, or one more than it sent.
  const TStep_Rule *Rule = Rule_For(E.Step);
  if (E.Paused() || Rule == nullptr || Rule->Read == nullptr)
    E.Stray_Reply(Datagram);
  else
    Rule->Read(E, Datagram);
}

void TUpdate_Engine::Run_Update() {
  if (!NotExit || E.Pause_Runs() || E.Settle_Runs())
    return;
  const TStep_Rule *Rule = Rule_For(E.Step);
  if (Rule == nullptr)
    Unbuilt_Step();
  else if (Rule->Act != nullptr)
    Rule->Act(E);
  else if (E.Expired(Rule->Limit_Ms(E)))
    Rule->Expire(E);
}

std::optional<std::int64_t> TUpdate_Engine::Next_Deadline() const {
  if (!NotExit)
    return std::nullopt;
  const std::int64_t Now = Time.Now_Ms();
  if (E.Paused())
    return Now + E.Until_Pause_End();
  if (E.Settling())
    return Now + E.Until_Settle_End();
  const TStep_Rule *Rule = Rule_For(E.Step);
  if (Rule == nullptr || Rule->Act != nullptr)
    return Now;
  return Now + E.Until_Expiry(Rule->Limit_Ms(E));
}

void TUpdate_Engine::Finish() {
  E.End_Run();
  if (Io_Open) {
    Io.Close();
    Io_Open = false;
  }
}

// Replies are taken only from the peers of the run; anything else, a
// stray or forged datagram included, never reaches a step.
bool TUpdate_Engine::Sender_Allowed(const QHostAddress &Sender) const {
  return Same_Host(Sender, E.Device.IP_Address_Dev, Hosts_Seen[0]) ||
         Same_Host(Sender, E.Settings.IP_Address_Dev_After_Start, Hosts_Seen[1]) ||
         Same_Host(Sender, E.Run.Target_Host, Hosts_Seen[2]);
}

bool TUpdate_Engine::Same_Host(const QHostAddress &Sender, const QString &Host, THost_Seen &Seen) const {
  if (!Seen.Filled || Seen.Text != Host) {
    Seen.Text = Host;
    Seen.Filled = true;
    Seen.Address.reset();
    if (const std::optional<TDevice_Address> Address = Parse_Device_Address(Host))
      Seen.Address.emplace(Address->Value());
  }
  return Seen.Address && Seen.Address->isEqual(Sender, QHostAddress::TolerantConversion);
}

const TStep_Rule *TUpdate_Engine::Rule_For(std::int32_t Step_Number) const {
  const auto Found = Steps.Rules.find(Step_Number);
  return Found == Steps.Rules.end() ? nullptr : Found->second;
}

// A step that no table holds ends the run as a failure of whatever it was
// for, never as a run that seems to go on.
void TUpdate_Engine::Unbuilt_Step() {
  if (E.Step >= Step::Channel_Open)
    E.Fail_Init(Init_Code::IO_Link_Channel_Error);
  else if (E.Has_Operation())
    E.Fail_Operation(Bank_Code::Error);
  else
    E.Fail_Init(Init_Code::Device_Not_Found);
}
