#include "updater/engine/Read_Back_Job.h"

#include "common/text/File_Replace.h"

#include "updater/engine/Doubt_Proof.h"
#include "updater/engine/Engine_Context.h"
#include "updater/engine/Entry_Phase.h"
#include "updater/engine/Operation_Loop.h"
#include "updater/engine/Text_Transfer.h"
#include "updater/protocol/Endpoints.h"
#include "updater/protocol/Replies.h"

#include <QtEndian>

#include <array>

namespace {

// The protected-bank table: every identifier of these runs has its bank at
// the same place.
struct TIdentifier_Run {
  std::int32_t First;
  std::int32_t Last;
};
constexpr std::array<TIdentifier_Run, 9> Protected_Identifiers{{
    {110, 110},
    {122, 122},
    {255, 255},
    {439, 439},
    {477, 477},
    {654, 654},
    {773, 1026},
    {1182, 1182},
    {1209, 1209},
}};
constexpr std::int32_t Protected_Bank = 0xE0000;

// The bank header.
constexpr qsizetype Header_End_Address_At = 8;
constexpr qsizetype Header_Entry_Count_At = 12;
constexpr qsizetype Header_Size = 16;
constexpr std::int64_t Header_Entry_Size = 12;

// What the read starts from before the header has told the bank's length.
constexpr std::int64_t Initial_Bank_Length = 4096;

// Where the loaders keep their protection values in a read-back job.
constexpr std::int32_t MK_Protection = 0x7800;
constexpr std::int32_t MK_Protection_Sec = Converter_Map::Protection_Address;
constexpr std::int32_t ESP32_Protection = 0x7800;
constexpr std::int32_t STM32_Protection = 0x8020000;
constexpr std::int32_t IMXRT_Protection = 0x70030800;

// Step 0: the application is asked twice, on both of its possible ports,
// since the job does not know which one this device uses.
void Enter_Boot(TEngine_Context &E) {
  E.Send_Raw(E.Device.IP_Address_Dev, E.Settings.Application_Port, TIO_Link_Tag::C1, E.Requests.Req_Enter_Boot);
  E.Timing.Repeat_Time = 0;
  E.Device.First_Port = true;
  E.Device.Boot_Port_Current = E.Settings.Boot_Port;
  E.Pause_Then(Engine_Time::Send_Gap_Ms, Step::Second_Enter_Boot);
}

void Second_Enter_Boot(TEngine_Context &E) {
  const std::uint16_t Other_Port = E.Settings.Application_Port == Udp_Port::Application_Default
                                       ? Udp_Port::Application_Alternate
                                       : Udp_Port::Application_Default;
  E.Send_Raw(E.Device.IP_Address_Dev, Other_Port, TIO_Link_Tag::C1, E.Requests.Req_Enter_Boot);
  Go_To_Identify(E);
}

// A read-back job knows the loaders only by where they keep their
// protection values; it sets no family, so block size, list and command
// form stay those of the classic loader.
void Identify_Reply(TEngine_Context &E, QByteArrayView Reply) {
  const std::optional<TIdentification> Identification = Parse_Identification(Reply);
  if (!Identification)
    return;
  TJob_Settings &S = E.Job.Job_Settings;
  switch (Identification->Kind) {
  case TLoader_Kind::MK64:
  case TLoader_Kind::MK6X:
    S.Address_Protection = MK_Protection;
    S.Address_Protection_Sec = MK_Protection_Sec;
    E.Device.Boot_Form.Other_Loader = false;
    E.Device.Boot_Form.Limit_Comand_11_78000 = true;
    break;
  case TLoader_Kind::ESP32:
    S.Address_Protection = ESP32_Protection;
    S.Address_Protection_Sec = No_Second_Protection;
    break;
  case TLoader_Kind::STM32:
    S.Address_Protection = STM32_Protection;
    S.Address_Protection_Sec = No_Second_Protection;
    break;
  case TLoader_Kind::IMXRT:
    S.Address_Protection = IMXRT_Protection;
    S.Address_Protection_Sec = No_Second_Protection;
    break;
  case TLoader_Kind::Other:
    E.Device.Boot_Form.Other_Loader = true;
    break;
  }
  E.Step = Step::After_Identify;
}

// Step 5: the bank lookup takes the place of the protection check; the
// job's Protections list is not used and the 0x7A00 record never written.
void Find_Protected_Bank(TEngine_Context &E) {
  std::int32_t Bank = Protected_Bank_Address(E.Device.Protection_Value);
  if (Bank == No_Protected_Bank && E.Settings.Address_Protection_Sec != No_Second_Protection)
    Bank = Protected_Bank_Address(E.Device.Protection_Value_Sec);
  if (Bank == No_Protected_Bank) {
    E.Fail_Init(Init_Code::Protection);
    return;
  }
  for (TOperation &O : *E.Run.Active_List)
    O.StartAddress_Bank = Bank;
  E.Status.Set_Init(Init_Code::OK);
  E.Step = Step::Next_Operation;
  E.Status.Report();
}

bool Control_File_Written(TEngine_Context &E, char Byte) {
  const QString &Path = E.Settings.Control_FileName_Read_Back_PLC_Bank;
  const std::optional<QString> Error = Write_Control_File(Path, Byte);
  if (Error)
    E.Transfer.File_Error = Path.isEmpty() ? *Error : QStringLiteral("the control file %1").arg(*Error);
  return !Error;
}

// The control byte is still owed when the bank read has not completed: a
// completed read wrote it and then put the PROJECT line on OK.
bool Control_Byte_Pending(const TEngine_Context &E) { return E.Status.Values().Status_Project != Bank_Code::OK; }

void Next_Operation(TEngine_Context &E) {
  if (Begin_Next_Operation(E))
    return;
  if (Control_Byte_Pending(E) && !Control_File_Written(E, Control_Incomplete)) {
    if (!E.Run.Active_List->empty())
      E.Status.Set_Operation(E.Run.Active_List->back(), Bank_Code::Error);
    E.Status.Report();
    E.End_Run();
    return;
  }
  End_Of_Operations(E);
}

bool Start_Bank_Read(TEngine_Context &E) {
  TOperation &O = E.Operation();
  E.Transfer.Read_Back_Path = O.FileName_Bank;
  E.Transfer.DimFile = Initial_Bank_Length;
  if (!E.Begin_Read())
    return true;
  E.Step = Step::Read_Block;
  return true;
}

// The tasks of the read-back operation: no write and no compare; the
// device's application is started after the read.
bool Run_Task(TEngine_Context &E, std::int32_t Task_Number) {
  TOperation &O = E.Operation();
  switch (Task_Number) {
  case Task::Waiting_Mark:
    E.Status.Set_Waiting(O);
    E.Status.Report();
    return false;
  case Task::Read_Back:
    return Start_Bank_Read(E);
  case Task::Compare:
    E.Status.Set_Operation(O, Bank_Code::OK);
    E.Status.Report();
    return false;
  case Task::App_After:
    if (!O.GoToApp_After)
      return false;
    E.Step = E.Settings.Expansion_In_Job ? Step::App_Run : Step::App_Run_Only;
    return true;
  default:
    return false;
  }
}

void Task_Dispatch(TEngine_Context &E) { Dispatch_Tasks(E, Run_Task); }

// When the control file cannot be written the run stops where it is: the
// bank file is complete and closed, the device stays in its boot loader.
// The PROJECT line says Error: the run must not end looking as if the read
// were still going on.
void Read_Block(TEngine_Context &E) {
  if (E.Transfer.Index_Mem_RW >= E.Transfer.DimFile) {
    // The bank is kept as it came: a block that may be another's is read
    // again first.
    if (Hold_Read_For_Doubt(E, Step::Read_Block))
      return;
    if (!E.Close_Read_Back_File())
      return;
    if (!Control_File_Written(E, Control_Complete)) {
      E.Fail_Operation(Bank_Code::Error);
      return;
    }
    E.Task_Done();
    return;
  }
  Send_Block_Read(E);
}

// The first accepted block tells the bank's length; the progress of every
// block, the first included, is measured against it.
void Read_Block_Reply(TEngine_Context &E, QByteArrayView Reply) {
  E.Read_Block_Reply(Reply, {.Form = TRead_Reply_Rule::TForm::Text,
                             .Read_Step = Step::Read_Block,
                             .First_Block = [](TEngine_Context &C, const QByteArray &Data) {
                               C.Transfer.DimFile = Bank_Length(Data, C.Operation().StartAddress_Bank);
                             }});
}

const std::array<TStep_Rule, 8> Steps{{
    {.Number = Step::Enter_Boot, .Act = Enter_Boot},
    {.Number = Step::Second_Enter_Boot, .Act = Second_Enter_Boot},
    {.Number = Step::Wait_Identify, .Limit_Ms = Handshake_Limit, .Expire = Identify_Expired, .Read = Identify_Reply},
    {.Number = Step::Protection_Check, .Act = Find_Protected_Bank},
    {.Number = Step::Next_Operation, .Act = Next_Operation},
    {.Number = Step::Task_Dispatch, .Act = Task_Dispatch},
    {.Number = Step::Read_Block, .Act = Read_Block},
    {.Number = Step::Wait_Read_Block,
     .Limit_Ms = Read_Limit,
     .Expire = Retry_On_Expiry<Step::Read_Block>,
     .Read = Read_Block_Reply},
}};

}  // namespace

std::int32_t Protected_Bank_Address(std::int32_t Device_Identifier) {
  for (const TIdentifier_Run &Run : Protected_Identifiers)
    if (Device_Identifier >= Run.First && Device_Identifier <= Run.Last)
      return Protected_Bank;
  return No_Protected_Bank;
}

std::int64_t Bank_Length(QByteArrayView First_Block, std::int64_t Bank_Address) {
  if (First_Block.size() < Header_Size)
    return 0;
  const std::int64_t End_Address = qFromLittleEndian<std::int32_t>(First_Block.data() + Header_End_Address_At);
  const std::int64_t Entries = qFromLittleEndian<std::int32_t>(First_Block.data() + Header_Entry_Count_At);
  return End_Address - Bank_Address + Header_Entry_Size * Entries;
}

std::optional<QString> Write_Control_File(const QString &Path, char Byte) {
  if (Path.isEmpty())
    return QStringLiteral("the job names no control file");
  // The shared replace checks that the byte reached the disk (a full disk
  // keeps the old file instead of leaving an empty one), refuses a
  // write-protected file and writes into a device or FIFO in its place.
  return Replace_File(Path, QByteArray(1, Byte)).Failure();
}

TStep_Table Read_Back_Steps() { return Steps; }
