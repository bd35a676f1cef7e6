#include "updater/engine/Update_Engine.h"

#include "updater/engine/Engine_Context.h"
#include "updater/engine/Job_Steps.h"
#include "updater/protocol/Endpoints.h"
#include "updater/protocol/Records.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// The IO-Link channels the converter can open for programming.
constexpr std::int32_t First_IO_Link_Channel = 1;
constexpr std::int32_t Last_IO_Link_Channel = 8;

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
                               const QString &Work_Folder, TImage_Store *Images)
    : Time(Time_), Io(Io_),
      Status_(Start_Status,
              [this, Callback = std::move(Status_Callback)](const TStatus_Report &R) {
                Count_Transfer(R);
                if (Callback)
                  Callback(R);
              }),
      Context(std::make_unique<TEngine_Context>(Job, Requests, Time_, Io_, Status_, NotExit,
                                                Images != nullptr ? *Images : Own_Images)),
      E(*Context), Steps(Job_Step_Map(Job_Kind_Of(Job.Job_Settings))) {
  E.Run.Work_Folder = Work_Folder.isEmpty() ? QCoreApplication::applicationDirPath() : Work_Folder;
}

TUpdate_Engine::~TUpdate_Engine() { Finish(); }

void TUpdate_Engine::Start() {
  const TJob_Settings &S = E.Settings;
  E.Stats.Begin(Time);
  E.Device.Need_Reset_SSC_7A00 = Needs_Reset_SSC_7A00(E.Job.Operation_List);
  // Tables that disagree on a step end the run before anything is sent.
  if (!Steps.Faults.isEmpty()) {
    E.Notes << Steps.Faults;
    E.Fail_Init(Init_Code::Device_Not_Found);
    return;
  }
  Io_Open = Io.Open(Needs_Boot_Listen_Port(S));
  if (!Io_Open) {
    E.Fail_Init(Init_Code::Device_Not_Found);
    Note_Phase();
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
  Note_Phase();
}

void TUpdate_Engine::On_UDP_Read(QByteArrayView Datagram, const QHostAddress &Sender) {
  bool Is_Ipv4 = false;
  const std::uint32_t Address = Sender.toIPv4Address(&Is_Ipv4);
  if (Is_Ipv4)
    On_UDP_Read(Datagram, Address);
}

void TUpdate_Engine::On_UDP_Read(QByteArrayView Datagram, std::uint32_t Sender) {
  // Replies are taken only from the peers of the run; anything else, a
  // stray or forged datagram included, never reaches a step.
  if (!NotExit || !Is_Peer(Sender))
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
  Note_Phase();
}

void TUpdate_Engine::Run_Update() {
  if (!NotExit || E.Pause_Runs() || E.Settle_Runs())
    return;
  const TStep_Rule *Rule = Rule_For(E.Step);
  if (Rule == nullptr)
    Unbuilt_Step();
  else if (Rule->Act != nullptr)
    Rule->Act(E);
  else if (E.Expired(Rule->Limit_Ms(E))) {
    E.Stats.Wait_Ran_Out(E.Step, E.Elapsed(E.Timing.Time_Start));
    Rule->Expire(E);
  }
  Note_Phase();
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

const TEngine_Stats &TUpdate_Engine::Stats() const { return E.Stats; }

void TUpdate_Engine::Note_Phase() { E.Stats.Step_Seen(E.Step, E.Run.Index_Operation, NotExit); }

void TUpdate_Engine::Finish() {
  // A file half read when the run is stopped from outside is the one open
  // now; when the run ended by itself, the one open at its last report.
  const bool First = !Finished;
  const QString Half = !First ? QString() : NotExit ? File_Being_Written() : Writing_At_Report;
  Finished = true;
  E.End_Run();
  Note_Phase();
  // Every read-back is filled under its partial name; a device or FIFO
  // written into has no such name.
  if (First && Half.endsWith(QLatin1String(Partial_Suffix)) && QFileInfo(Half).isFile())
    Half_Read = Half;
  if (Io_Open) {
    Io.Close();
    Io_Open = false;
  }
}

namespace {
bool Same_Host(std::uint32_t Sender, const TRun_Address &Host) { return Host && Host->Value() == Sender; }
}  // namespace

bool TUpdate_Engine::Is_Peer(std::uint32_t Sender) const {
  return Same_Host(Sender, E.Device.IP_Address_Dev) || Same_Host(Sender, E.Settings.After_Start_Host) ||
         Same_Host(Sender, E.Run.Target_Host);
}

bool TUpdate_Engine::Is_Device_Of_Run(std::uint32_t Sender) const {
  return Same_Host(Sender, E.Settings.Device_Host) || Is_Peer(Sender);
}

TUpdate_Engine::TMoving_Peers TUpdate_Engine::Moving_Peers() const {
  return {E.Run.Target_Host,
          E.Device.IP_Address_Dev != E.Settings.Device_Host ? E.Device.IP_Address_Dev : std::nullopt};
}

void TUpdate_Engine::Count_Transfer(const TStatus_Report &R) {
  const bool Writing = R.Status_Firmware == Bank_Code::Write_In_Progress ||
                       R.Status_Project == Bank_Code::Write_In_Progress;
  const bool Reading = R.Status_Firmware == Bank_Code::Read_In_Progress ||
                       R.Status_Project == Bank_Code::Read_In_Progress;
  if (Writing || Reading) {
    TTransferred &Moved = Per_Operation[{E.Run.Active_List, E.Run.Index_Operation}];
    std::int64_t &Count = Writing ? Moved.Written : Moved.Read;
    Count = std::max(Count, Transfer_Offset());
  }
  Writing_At_Report = File_Being_Written();
}

TUpdate_Engine::TTransferred TUpdate_Engine::Transferred() const {
  TTransferred Sum;
  for (const auto &[Operation, Moved] : Per_Operation) {
    Sum.Written += Moved.Written;
    Sum.Read += Moved.Read;
  }
  return Sum;
}

// Never past the end of the image: its last block is filled up.
std::int64_t TUpdate_Engine::Transfer_Offset() const {
  const auto &T = E.Transfer;
  return T.DimFile > 0 ? std::min(T.Index_Mem_RW, T.DimFile) : T.Index_Mem_RW;
}

QString TUpdate_Engine::File_Being_Written() const {
  const QFile &File = E.Transfer.FileHandle;
  return File.isOpen() && (File.openMode() & QIODevice::WriteOnly) ? File.fileName() : QString();
}

bool TUpdate_Engine::Holds_File() const { return E.Transfer.Image || E.Transfer.FileHandle.isOpen(); }

std::vector<TOperation_Outcome> TUpdate_Engine::Operations() const { return Operation_Outcomes(E); }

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

QString TUpdate_Engine::Send_Failure_Sentence() const { return E.Send_Failure_Sentence(); }

std::int32_t TUpdate_Engine::Current_Step() const { return E.Step; }

bool TUpdate_Engine::Loader_Identified() const { return E.Device.Identified; }

std::optional<TLoader_Kind> TUpdate_Engine::Foreign_Loader() const { return E.Device.Foreign_Loader; }

std::int32_t TUpdate_Engine::Protection_Value() const { return E.Device.Protection_Value; }

QString TUpdate_Engine::Device_Address() const { return Host_Text(E.Device.IP_Address_Dev); }

const QString &TUpdate_Engine::Refusal() const { return E.Run.Refusal; }

const QString &TUpdate_Engine::File_Error() const { return E.Transfer.File_Error; }

const QStringList &TUpdate_Engine::Notes() const { return E.Notes; }

bool Needs_Boot_Listen_Port(const TJob_Settings &S) {
  return S.Boot_Port == Udp_Port::Boot_Listen || S.Boot_Port_Sec == Udp_Port::Boot_Listen;
}
