/*
 * Takes a device from its application into its boot loader, identifies the loader, checks its
 * protection value and, where the conditions hold, clears an old record before the operations
 * start. Control passes through E.Step: an acting step sends a request and names its wait, and the
 * wait's reply or expiry handler names the step after it. Identification has to come first,
 * because the loader family it stores selects the protection address, the form of the later
 * messages and whether a second value is read. Replies that cannot be used leave the step as it
 * is, so the wait simply runs on to its limit.
 */
#include "updater/engine/Entry_Phase.h"

#include "updater/engine/Engine_Context.h"

#include <algorithm>
#include <array>

namespace {

// "MK64" and "MK6X" loaders from this boot version on want the old CSS
// place at 0x7A00 cleared when the firmware's record goes elsewhere.
constexpr int Reset_7A00_From_Boot_Version = 5;

// Relies on the family that Apply_Identification stored. A loader without a family leaves the
// switch and takes the job's general address; an STM32 loader, for example, gets
// Address_Protection_STM32.
std::int32_t Protection_Address(const TEngine_Context &E) {
  switch (E.Device.Boot_Form.Loader_Family) {
  case TLoader_Family::ESP32:
    return E.Settings.Address_Protection_ESP32;
  case TLoader_Family::STM32:
    return E.Settings.Address_Protection_STM32;
  case TLoader_Family::IMXRT:
    return E.Settings.Address_Protection_IMXRT;
  case TLoader_Family::None:
    break;
  }
  return E.Settings.Address_Protection;
}

// Serves both protection reads. The caller sets E.Step to the matching wait beforehand, since the
// two replies go to different handlers.
void Send_Protection_Read(TEngine_Context &E, std::int32_t Address) {
  E.Send_Text(E.Device.IP_Address_Dev, E.Device.Boot_Port_Current, true,
              Build_Protection_Read(E.Device.Boot_Form, Address));
  E.Start_Wait();
}

// Asks whichever port is current, so the same step serves the second boot port after
// Identify_Expired has switched. Repeat_Time is left alone here, which lets the count run on over
// the repeated requests.
void Send_Identify(TEngine_Context &E) {
  E.Step = Step::Wait_Identify;
  E.Send_Raw(E.Device.IP_Address_Dev, E.Device.Boot_Port_Current, TIO_Link_Tag::C0, E.Requests.Req_Identify);
  E.Start_Wait();
}

void Identify_Reply(TEngine_Context &E, QByteArrayView Reply) {
  const std::optional<TIdentification> Identification = Parse_Identification(Reply);
  // Something other than an identification does not end the wait; the next datagram may still be
  // the right one.
  if (!Identification)
    return;
  if (!Apply_Identification(E, *Identification)) {
    // The kind is remembered, but the step stays at Wait_Identify. If no usable loader answers
    // later, the run ends through Identify_Expired.
    E.Device.Foreign_Loader = Identification->Kind;
    return;
  }
  E.Device.Identified = true;
  E.Step = Step::After_Identify;
}

// Always to the first boot port, also when the second one answered.
void After_Identify(TEngine_Context &E) {
  E.Send_Raw(E.Device.IP_Address_Dev, E.Settings.Boot_Port, TIO_Link_Tag::C0, E.Requests.Req_After_Identify);
  E.Start_Wait();
  // The wait is started here because Identify_Hold has no Act of its own. It has no Read either,
  // so datagrams that arrive during the 2000 ms hold are dropped.
  E.Step = Step::Identify_Hold;
}

std::int64_t Hold_Limit(const TEngine_Context &) { return Engine_Time::Identification_Hold_Ms; }
void Hold_Expired(TEngine_Context &E) { E.Step = Step::Read_Protection; }

void Read_Protection(TEngine_Context &E) {
  E.Step = Step::Wait_Protection;
  Send_Protection_Read(E, Protection_Address(E));
}

std::int64_t Protection_Limit(const TEngine_Context &) { return Engine_Time::Protection_Reply_Ms; }

// An identification that comes while a protection value is awaited answers
// one of the copies of the identification the loader received while it
// started (or answers late): it is no protection value, and read as one it
// would give -1 and refuse the device as another model.
bool Late_Identification(QByteArrayView Reply) { return Reply_Begins(Reply, Reply_Text::Boot); }

void Protection_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (Late_Identification(Reply))
    return;
  const std::optional<std::int32_t> Value = Parse_Protection_Value(Reply);
  if (!Value)
    return;
  E.Device.Protection_Value = *Value;
  // The second read happens just for a loader without a family, and then only when the job names a
  // second address. Otherwise the first value goes straight to the check.
  const bool One_Value = E.Device.Boot_Form.Loader_Family != TLoader_Family::None ||
                         E.Settings.Address_Protection_Sec == No_Second_Protection;
  E.Step = One_Value ? Step::Protection_Check : Step::Read_Protection_Sec;
}

// The first value is asked for once: a single expiry after 500 ms ends the entry phase, while a
// missing second value still lets the check go ahead.
void Protection_Expired(TEngine_Context &E) { E.Fail_Init(Init_Code::Device_Not_Found); }

void Read_Protection_Sec(TEngine_Context &E) {
  E.Step = Step::Wait_Protection_Sec;
  Send_Protection_Read(E, E.Settings.Address_Protection_Sec);
}

void Protection_Sec_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (Late_Identification(Reply))
    return;
  const std::optional<std::int32_t> Value = Parse_Protection_Value(Reply);
  if (!Value)
    return;
  E.Device.Protection_Value_Sec = *Value;
  E.Step = Step::Protection_Check;
}

// The second value keeps what it had.
void Protection_Sec_Expired(TEngine_Context &E) { E.Step = Step::Protection_Check; }

void Protection_Check(TEngine_Context &E) {
  // On failure Pass_Protection_Check has already called Fail_Init, so no next step may be set
  // here.
  if (!Pass_Protection_Check(E))
    return;
  if (E.Device.Boot_Form.Loader_Family == TLoader_Family::None && E.Device.New_Boot_Reset_SSC_7A00 &&
      !E.Settings.IO_Disable_Erase_7A00) {
    // The reset record starts with a full allowance of tries, whatever was counted before.
    E.Transfer.RW_Try_Count = 0;
    E.Step = Step::Reset_Record;
  } else {
    E.Step = Step::Next_Operation;
  }
  // Reported after the next step is chosen, so the OK set by the check goes out together with that
  // step.
  E.Status.Report();
}

void Reset_Record(TEngine_Context &E) {
  // A retry comes back through this step. Entering the record only while Written is empty keeps
  // one record for all copies of the request.
  if (E.Written.empty()) {
    TWritten Record;
    Record.Command = Boot_Command::Write_Block;
    Record.Check_Byte = false;
    Record.Address = Reset_Record_Address;
    Record.Length = Reset_Record_Length;
    Record.Unit = Reset_Record_Length;
    // The record is described as all 0xFF, the erased state of flash.
    Record.Bytes = QByteArray(Reset_Record_Length, static_cast<char>(0xFF));
    Record.Host = E.Device.IP_Address_Dev;
    Record.Port = E.Device.Boot_Port_Current;
    E.Begin_Segment(std::move(Record));
  }
  E.Step = Step::Wait_Reset_Record;
  E.Copy_Sent(
      E.Send_Text(E.Device.IP_Address_Dev, E.Device.Boot_Port_Current, true, Build_Reset_Record(E.Device.Boot_Form)));
  E.Start_Wait();
}

// A failure of the reset record is put on the first operation's line: the
// run must not end looking as if it were still going on.
void Reset_Record_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  // A wrong reply weighs 1 against the limit of 100 and an expiry 20, so five expiries in a row
  // reach 100 and the sixth, at 120, fails.
  if (Reply_Begins(Reply, Reply_Text::OK))
    E.Exchange_Done(Step::Next_Operation);
  else
    E.Retry(Try_Rule::Wrong_Reply, Step::Reset_Record);
}

// The array size must match the number of entries. With fewer, the rest would be default rules
// whose Number is 0, the same as Enter_Boot, but without an Act.
const std::array<TStep_Rule, 12> Steps{{
    {.Number = Step::Enter_Boot, .Act = Enter_Boot},
    {.Number = Step::Send_Identify, .Act = Send_Identify},
    {.Number = Step::Wait_Identify, .Limit_Ms = Handshake_Limit, .Expire = Identify_Expired, .Read = Identify_Reply},
    {.Number = Step::After_Identify, .Act = After_Identify},
    {.Number = Step::Identify_Hold, .Limit_Ms = Hold_Limit, .Expire = Hold_Expired},
    {.Number = Step::Read_Protection, .Act = Read_Protection},
    {.Number = Step::Wait_Protection,
     .Limit_Ms = Protection_Limit,
     .Expire = Protection_Expired,
     .Read = Protection_Reply},
    {.Number = Step::Read_Protection_Sec, .Act = Read_Protection_Sec},
    {.Number = Step::Wait_Protection_Sec,
     .Limit_Ms = Protection_Limit,
     .Expire = Protection_Sec_Expired,
     .Read = Protection_Sec_Reply},
    {.Number = Step::Protection_Check, .Act = Protection_Check},
    {.Number = Step::Reset_Record, .Act = Reset_Record},
    {.Number = Step::Wait_Reset_Record,
     .Limit_Ms = Reply_Limit,
     .Expire = Retry_On_Expiry<Step::Reset_Record>,
     .Read = Reset_Record_Reply},
}};

}  // namespace

// The application does not answer the enter-boot request.
void Enter_Boot(TEngine_Context &E) {
  E.Send_Raw(E.Device.IP_Address_Dev, E.Settings.Application_Port, TIO_Link_Tag::C1, E.Requests.Req_Enter_Boot);
  // The handshake starts afresh. A First_Port left false by an earlier search would keep
  // Identify_Expired from trying the second port.
  E.Timing.Repeat_Time = 0;
  E.Device.First_Port = true;
  E.Device.Boot_Port_Current = E.Settings.Boot_Port;
  Go_To_Identify(E);
}

void Go_To_Identify(TEngine_Context &E) {
  if (E.Settings.Enable_Update_IO_Link_Device) {
    // The settle step is entered as a running wait, so its time starts here. On the direct path
    // Send_Identify starts the wait itself.
    E.Start_Wait();
    E.Step = Step::Channel_Settle_Identify;
  } else {
    E.Step = Step::Send_Identify;
  }
}

bool Pass_Protection_Check(TEngine_Context &E) {
  // Protection_Value is passed by reference: when the second value matches, the device's first
  // value is overwritten with it.
  if (!Check_Protection(E.Settings.Protections, E.Settings.Address_Protection_Sec, E.Device.Protection_Value,
                        E.Device.Protection_Value_Sec)) {
    E.Fail_Init(Init_Code::Protection);
    return false;
  }
  E.Status.Set_Init(Init_Code::OK);
  return true;
}

void Identify_Expired(TEngine_Context &E) {
  ++E.Timing.Repeat_Time;
  // Expiries 1 to 50 ask again and the 51st gives the port up. That makes 51 requests for each
  // port, or 102 when a second port is set.
  if (E.Timing.Repeat_Time <= Engine_Time::Handshake_Repeats) {
    E.Step = Step::Send_Identify;
    return;
  }
  // A second port of 0 means there is none. Clearing First_Port makes the next exhausted count
  // fail instead of switching again.
  if (E.Device.First_Port && E.Settings.Boot_Port_Sec != 0) {
    E.Device.First_Port = false;
    E.Device.Boot_Port_Current = E.Settings.Boot_Port_Sec;
    E.Timing.Repeat_Time = 0;
    E.Step = Step::Send_Identify;
    return;
  }
  E.Fail_Init(Init_Code::Device_Not_Found);
}

// The span points at the static table, so it stays valid for the whole run and nothing is copied.
TStep_Table Entry_Phase_Steps() { return Steps; }

// The results are gathered in locals and stored at the end, so a refused identification leaves the
// device and the active list as they were. The starting values are those of a plain text loader:
// 256-byte blocks, no family and the general operation list.
bool Apply_Identification(TEngine_Context &E, const TIdentification &Identification) {
  std::int32_t Block_Size = Block::Text_Size;
  TLoader_Family Family = TLoader_Family::None;
  TOperation_List *List = &E.Job.Operation_List;
  bool Reset_7A00 = false;
  bool Limit_78000 = false;
  // Starts from the stored value: the family loaders keep it, while the other kinds set it one way
  // or the other.
  bool Other_Loader = E.Device.Boot_Form.Other_Loader;
  const TJob_Settings &S = E.Settings;
  // The family loaders take 512-byte blocks, but only 256 through the
  // IO-Link tunnel.
  const std::int32_t Family_Block = S.Enable_Update_IO_Link_Device ? Block::Text_Size : Block::Family_Size;

  switch (Identification.Kind) {
  case TLoader_Kind::MK64:
  case TLoader_Kind::MK6X:
    // Both conditions are needed: boot version 4 gives no reset even when the device needs one,
    // and version 5 gives one only when it does.
    Reset_7A00 = Identification.Boot_Version >= Reset_7A00_From_Boot_Version && E.Device.Need_Reset_SSC_7A00;
    Other_Loader = false;
    Limit_78000 = true;
    break;
  case TLoader_Kind::ESP32:
  case TLoader_Kind::STM32:
  case TLoader_Kind::IMXRT: {
    const bool ESP32 = Identification.Kind == TLoader_Kind::ESP32;
    const bool STM32 = Identification.Kind == TLoader_Kind::STM32;
    const bool Present = ESP32 ? S.ESP32_Present : STM32 ? S.STM32_Present : S.IMXRT_Present;
    if (!Present)
      return false;
    // This does not lead to Reset_Record, because Protection_Check also requires a loader without
    // a family.
    Reset_7A00 = true;
    Block_Size = Family_Block;
    Family = ESP32 ? TLoader_Family::ESP32 : STM32 ? TLoader_Family::STM32 : TLoader_Family::IMXRT;
    List = ESP32 ? &E.Job.Operation_List_ESP32 : STM32 ? &E.Job.Operation_List_STM32 : &E.Job.Operation_List_IMXRT;
    break;
  }
  case TLoader_Kind::Other:
    Other_Loader = true;
    break;
  }
  E.Device.Block_Size = Block_Size;
  E.Device.Boot_Form.Loader_Family = Family;
  E.Device.Boot_Form.Limit_Comand_11_78000 = Limit_78000;
  E.Device.Boot_Form.Other_Loader = Other_Loader;
  // A pointer into the job, not a copy, so the job's lists must stay in place while the run works
  // through them.
  E.Run.Active_List = List;
  E.Device.New_Boot_Reset_SSC_7A00 = Reset_7A00;
  return true;
}

// Negative entries are skipped, so a value of -1 cannot match. With the list {-1, 7}, 7 is found
// and -1 is not.
bool Holds_Protection(const std::vector<std::int32_t> &List, std::int32_t Value) {
  return std::any_of(List.begin(), List.end(), [Value](std::int32_t Entry) { return Entry >= 0 && Entry == Value; });
}

bool Check_Protection(const std::vector<std::int32_t> &Protections, std::int32_t Address_Protection_Sec,
                      std::int32_t &Protection_Value, std::int32_t Protection_Value_Sec) {
  bool Passed = Holds_Protection(Protections, Protection_Value);
  // The second value is looked up even when the first has passed, and it wins. With the list {5,
  // 9}, the values 5 and 9 pass and leave 9, while 5 and 3 pass and leave 5.
  if (Address_Protection_Sec != No_Second_Protection && Holds_Protection(Protections, Protection_Value_Sec)) {
    Passed = true;
    Protection_Value = Protection_Value_Sec;
  }
  return Passed;
}
