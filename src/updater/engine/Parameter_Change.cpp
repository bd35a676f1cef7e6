#include "updater/engine/Parameter_Change.h"

#include "updater/engine/Doubt_Proof.h"
#include "updater/engine/Engine_Context.h"
#include "updater/engine/Entry_Phase.h"
#include "updater/engine/Text_Transfer.h"
#include "updater/protocol/Data_Text.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace {

constexpr std::int64_t Run_Application_Gap_Ms = 1000;

// Index_Ope_Task counts the completed reads of the structure: the first
// one completes at 0, the ESP32's check read after the write at 1.
constexpr std::int32_t First_Read = 0;

bool ESP32(const TEngine_Context &E) { return E.Device.Boot_Form.Loader_Family == TLoader_Family::ESP32; }

// All block traffic of the run goes to the device at the boot port in use,
// whatever the fixed operation names.
void Target_Device(TEngine_Context &E) {
  E.Run.Target_Host = E.Device.IP_Address_Dev;
  E.Run.Target_Port = E.Device.Boot_Port_Current;
}

// Step 0 is the entry phase's: a device behind an IO-Link channel is
// reached as in a normal run, the channel opened before and closed after.

// Step 5: the protection check of a normal run; the 0x7A00 record is never
// written.
void Protection_Check(TEngine_Context &E) {
  if (!Pass_Protection_Check(E))
    return;
  E.Step = Step::Change_Start_Read;
  E.Status.Report();
}

// A read of the structure into a new working file.
void Start_Read(TEngine_Context &E) {
  E.Run.Index_Operation = 0;
  if (!E.Has_Operation()) {
    E.Fail_Init(Init_Code::Device_Not_Found);
    return;
  }
  E.Transfer.DimFile = Parameter_Struct_Size;
  E.Transfer.Read_Back_Path = Parameter_Work_File(E.Run.Work_Folder);
  Target_Device(E);
  if (!E.Begin_Read())
    return;
  E.Step = Step::Read_Block;
}

void Change_Start_Read(TEngine_Context &E) {
  E.Run.Index_Ope_Task = First_Read;
  Start_Read(E);
}

void Change_Check_Read(TEngine_Context &E) { Start_Read(E); }

// Step 16; the reply step of the normal run comes back here.
void Read_Block(TEngine_Context &E) {
  if (E.Transfer.Index_Mem_RW >= E.Transfer.DimFile) {
    // The structure read is patched and written back: a block that may be
    // another's is read again first.
    if (Hold_Read_For_Doubt(E, Step::Read_Block))
      return;
    if (!E.Close_Read_Back_File())
      return;
    const bool Check_Read = E.Run.Index_Ope_Task != First_Read;
    ++E.Run.Index_Ope_Task;
    E.Step = ESP32(E) && Check_Read ? Step::Change_Run_Application : Step::Change_Patch;
    return;
  }
  Send_Block_Read(E);
}

// A working file that cannot be patched fails the run here: nothing of it
// may reach the device.
void Change_Patch(TEngine_Context &E) {
  QFile File(E.Transfer.Read_Back_Path);
  if (!File.open(QIODevice::ReadWrite)) {
    E.Fail_Operation(Bank_Code::Error);
    return;
  }
  QByteArray Block = File.read(Parameter_Struct_Size);
  const bool Patched = Patch_Parameter_Struct(Block, E.Settings) && File.seek(0) &&
                       File.write(Block) == Block.size() && File.flush();
  File.close();
  if (!Patched) {
    E.Fail_Operation(Bank_Code::Error);
    return;
  }
  E.Step = Step::Change_Start_Write;
}

void Change_Start_Write(TEngine_Context &E) {
  E.Run.Index_Operation = 0;
  TOperation &O = E.Operation();
  Target_Device(E);
  if (!E.Open_Image(E.Transfer.Read_Back_Path, false))
    return;
  E.Status.Set_Operation(O, Bank_Code::Write_In_Progress);
  E.Status.Report();
  E.Timing.Extra_Reply_Time = 0;
  E.Transfer.Pause_After_First_Block = false;
  E.Step = ESP32(E) ? Step::Unlock : Step::Write_Block;
  E.Begin_Image_Segment(E.Transfer.Read_Back_Path);
}

// Step 14; the reply step of the normal run comes back here.
void Write_Block(TEngine_Context &E) {
  if (E.Transfer.Need_Read) {
    const TBlock_Read Read = E.Take_Block(E.Device.Block_Size, false);
    if (Read == TBlock_Read::Error) {
      E.Fail_Operation(Bank_Code::Error);
      return;
    }
    if (Read == TBlock_Read::End_Of_File) {
      E.Close_Image();
      // The structure must be known to be in the device before the check
      // read replaces the working copy or the application starts.
      const std::int32_t Next = ESP32(E) ? Step::Change_Check_Read : Step::Change_Run_Application;
      if (!Hold_For_Proof(E, Next))
        E.Step = Next;
      return;
    }
    E.Transfer.Data_Str = Checked_Hex_Bytes(E.Transfer.buf_rd);
  }
  Send_Text_Block(E);
}

// The application gets a second to start before the run ends.
void Change_Run_Application(TEngine_Context &E) {
  E.Run.Index_Operation = 0;
  E.Status.Set_Operation(E.Operation(), Bank_Code::OK);
  E.Status.Report();
  E.Send_Raw(E.Device.IP_Address_Dev, E.Device.Boot_Port_Current, TIO_Link_Tag::C0, E.Requests.Req_Run_Application);
  E.Pause_Then(Run_Application_Gap_Ms, Step::Change_End);
}

void Change_End(TEngine_Context &E) {
  if (E.Settings.Enable_Update_IO_Link_Device) {
    E.Timing.Repeat_Time = 0;
    E.Step = Step::Channel_Close;
    return;
  }
  E.End_Run();
}

const std::array<TStep_Rule, 9> Steps{{
    {.Number = Step::Protection_Check, .Act = Protection_Check},
    {.Number = Step::Change_Start_Read, .Act = Change_Start_Read},
    {.Number = Step::Read_Block, .Act = Read_Block},
    {.Number = Step::Change_Patch, .Act = Change_Patch},
    {.Number = Step::Change_Start_Write, .Act = Change_Start_Write},
    {.Number = Step::Write_Block, .Act = Write_Block},
    {.Number = Step::Change_Check_Read, .Act = Change_Check_Read},
    {.Number = Step::Change_Run_Application, .Act = Change_Run_Application},
    {.Number = Step::Change_End, .Act = Change_End},
}};

void Put_Octets(TBlock_Bytes Block, std::size_t At, std::uint8_t A, std::uint8_t B, std::uint8_t C,
                std::uint8_t D) {
  Block[At] = A;
  Block[At + 1] = B;
  Block[At + 2] = C;
  Block[At + 3] = D;
}

}  // namespace

bool Patch_Parameter_Struct(QByteArray &Block, const TJob_Settings &S) {
  if (Block.size() != Parameter_Struct_Size)
    return false;
  const TBlock_Bytes Bytes(reinterpret_cast<std::uint8_t *>(Block.data()), Parameter_Block_Size);
  Put_Octets(Bytes, Block_Offset::Net_IP, S.Change_Parameters_IP1, S.Change_Parameters_IP2, S.Change_Parameters_IP3,
             S.Change_Parameters_IP4);
  Put_Octets(Bytes, Block_Offset::Net_Mask, S.Change_Parameters_SM1, S.Change_Parameters_SM2,
             S.Change_Parameters_SM3, S.Change_Parameters_SM4);
  Put_Octets(Bytes, Block_Offset::Net_Gateway, S.Change_Parameters_GAT1, S.Change_Parameters_GAT2,
             S.Change_Parameters_GAT3, S.Change_Parameters_GAT4);
  Put_U16(Bytes, Block_Offset::Net_Port, S.Change_Parameters_TCP_Port);
  Put_U16(Bytes, Block_Offset::Net_Word_038, S.Change_Parameters_UDP_Port);
  Set_Block_Sum(Bytes);
  return true;
}

QString Parameter_Work_File(const QString &Work_Folder) {
  return QDir(Work_Folder).filePath(QLatin1String(Parameter_Work_File_Name));
}

TStep_Table Parameter_Change_Steps() { return Steps; }
