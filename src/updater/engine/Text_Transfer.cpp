/*
 * Writes an operation's image to the device as text blocks, reads it back, compares the two files
 * and sends the CSS and WID records. The Start functions fill E.Transfer and choose the first
 * step; from there the step table pairs each sending step with a waiting one, whose reply handler
 * moves on or has the same data sent again. A Start function must therefore run before its steps,
 * and Start_CSS needs the values that Start_Write began. Start_Write and Start_Read_Back also
 * choose the way for expansion, binary and sector transfers, whose steps are not in this table.
 */
#include "updater/engine/Text_Transfer.h"

#include "updater/engine/Address_Check.h"
#include "updater/engine/Doubt_Proof.h"
#include "updater/engine/Engine_Context.h"
#include "updater/protocol/Binary_Frames.h"
#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Expansion_Commands.h"
#include "updater/protocol/Replies.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// An image of 450 bytes is compared in pieces of 200, 200 and 50 bytes.
constexpr qsizetype Compare_Chunk = 200;
// Memory types 0 and 1 take text blocks; every other one binary frames.
constexpr std::uint8_t Last_Text_Memory_Type = 1;

// Data_Text is filled only when a block was read. At the end of the file or on an error it keeps
// its old text, so the caller must look at the result before using it.
TBlock_Read Take_Text_Block(TEngine_Context &E, QByteArray &Data_Text) {
  const TBlock_Read Read = E.Take_Block(E.Device.Block_Size, E.Operation().Bank_Type == Bank_Kind::Firmware);
  if (Read == TBlock_Read::Block)
    Write_Checked_Hex_Bytes(Data_Text, E.Transfer.buf_rd);
  return Read;
}

// With Need_Read clear, the text already in Data_Str goes out again; otherwise the block read
// ahead is taken, or one is read now if there is none.
void Write_Block(TEngine_Context &E) {
  if (E.Transfer.Need_Read) {
    TBlock_Read Read = TBlock_Read::Block;
    if (E.Transfer.Ahead) {
      Read = *E.Transfer.Ahead;
      E.Transfer.Ahead.reset();
      // The swap makes the waiting text the current block and leaves the old buffer to be filled
      // by the next read ahead.
      std::swap(E.Transfer.Data_Str, E.Transfer.Ahead_Data_Str);
    } else {
      Read = Take_Text_Block(E, E.Transfer.Data_Str);
    }
    switch (Read) {
    // An end or an error met while reading ahead is held in Ahead and acted on only here, when the
    // next block is wanted, so it cannot cut short the block still in flight.
    case TBlock_Read::End_Of_File:
      E.Close_Image();
      E.Task_Done();
      return;
    case TBlock_Read::Error:
      E.Fail_Operation(Bank_Code::Error);
      return;
    case TBlock_Read::Block:
      break;
    }
  }
  // Sending puts the run in Wait_Write_Block, so any other step afterwards means the run has taken
  // another course and nothing is read ahead. On a resend Ahead is still filled; reading once more
  // would overwrite that block and leave a gap in the image.
  Send_Text_Block(E);
  // While the device works on this block, the next one is read and made
  // text, so that its request leaves as soon as this one is acknowledged.
  if (!E.Transfer.Ahead && E.Step == Step::Wait_Write_Block)
    E.Transfer.Ahead = Take_Text_Block(E, E.Transfer.Ahead_Data_Str);
}

// A block that was not acknowledged goes out again unchanged.
void Write_Block_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  if (!Reply_Begins(Reply, Reply_Text::OK)) {
    E.Block_Not_Acknowledged(Try_Rule::Wrong_Reply, Step::Write_Block);
    return;
  }
  // The extra time Start_Write grants an ESP32 ends with the first acknowledgement; later blocks
  // wait the normal time.
  E.Timing.Extra_Reply_Time = 0;
  E.Block_Acknowledged(E.Device.Block_Size,
                       E.Transfer.Pause_After_First_Block ? Step::First_Block_Pause : Step::Write_Block);
}

// The flag is cleared before the pause, so later acknowledgements lead straight back to
// Write_Block.
void First_Block_Pause(TEngine_Context &E) {
  E.Transfer.Pause_After_First_Block = false;
  E.Pause_Then(Engine_Time::First_Block_Pause_Ms, Step::Write_Block);
}

// The offset need not meet DimFile exactly: with blocks of 256 bytes, a length of 1000 ends the
// read at offset 1024. The task is done only if the file could be closed.
void Read_Block(TEngine_Context &E) {
  if (E.Transfer.Index_Mem_RW >= E.Transfer.DimFile) {
    if (E.Close_Read_Back_File())
      E.Task_Done();
    return;
  }
  Send_Block_Read(E);
}

void Read_Block_Reply(TEngine_Context &E, QByteArrayView Reply) {
  E.Read_Block_Reply(Reply, {.Form = TRead_Reply_Rule::TForm::Text, .Read_Step = Step::Read_Block});
}

// The record was built by Start_CSS, so a retry sends the same bytes. An expansion record goes to
// the operation's own port as an IOW command, any other to the run's target as a boot command.
void Write_CSS(TEngine_Context &E) {
  const TOperation &O = E.Operation();
  E.Step = Step::Wait_CSS;
  if (O.Expansion)
    E.Copy_Sent(E.Send_Text(E.Run.Target_Host, O.Port, true,
                            Build_IOW_Command(Expansion_Module_Group, O.Add_Expansion, IOW_Command::Write_CSS,
                                              static_cast<std::uint32_t>(O.Address_CSS), CSS_Record_Length,
                                              E.Transfer.Data_CSS)));
  else
    E.Copy_Sent(E.Send_To_Target(Build_Boot_Command(E.Device.Boot_Form, O.Memory_Type, O.Command_CSS,
                                                    E.Transfer.Data_CSS, CSS_Record_Length, O.Address_CSS)));
  E.Start_Wait();
}

void Write_WID(TEngine_Context &E) {
  const TOperation &O = E.Operation();
  E.Step = Step::Wait_WID;
  // The length counts the raw bytes of WID_Data, not the characters of the text made from them.
  E.Copy_Sent(E.Send_To_Target(Build_Boot_Command(E.Device.Boot_Form, O.Memory_Type, O.WID_Command, E.Transfer.Data_WID,
                                                  static_cast<std::uint16_t>(O.WID_Data.size()), O.WID_Address)));
  E.Start_Wait();
}

// The CSS and WID records: acknowledged with "O.K.", else sent again.
void Record_Reply(TEngine_Context &E, QByteArrayView Reply, std::int32_t Resend_Step) {
  if (!E.Take_Reply(Reply))
    return;
  if (!Reply_Begins(Reply, Reply_Text::OK)) {
    E.Retry(Try_Rule::Wrong_Reply, Resend_Step);
    return;
  }
  // The next exchange starts with a fresh count of tries.
  E.Transfer.RW_Try_Count = 0;
  // A record is a single exchange, so its acknowledgement finishes the task; the index must move
  // on before the dispatcher runs, or the same record would be started again.
  ++E.Run.Index_Ope_Task;
  E.Exchange_Done(Step::Task_Dispatch);
}

void CSS_Reply(TEngine_Context &E, QByteArrayView Reply) { Record_Reply(E, Reply, Step::Write_CSS); }
void WID_Reply(TEngine_Context &E, QByteArrayView Reply) { Record_Reply(E, Reply, Step::Write_WID); }

// The image against the read-back file over the image's length; the
// padding of the last block read back is not compared.
bool Same_Contents(const QString &Image_Path, const QString &Read_Back_Path) {
  // Both files close when the function returns, before the caller removes or renames the
  // read-back.
  QFile Image(Image_Path);
  QFile Read_Back(Read_Back_Path);
  if (!Image.open(QIODevice::ReadOnly) || !Read_Back.open(QIODevice::ReadOnly))
    return false;
  for (qint64 Left = Image.size(); Left > 0;) {
    const qint64 Chunk = std::min<qint64>(Compare_Chunk, Left);
    const QByteArray Expected = Image.read(Chunk);
    // A short read on either side counts as a difference, so a read-back that ends before the
    // image never passes.
    if (Expected.size() != Chunk || Read_Back.read(Chunk) != Expected)
      return false;
    Left -= Chunk;
  }
  return true;
}

// A rule has either Act, which the engine runs on its next turn, or a limit with Expire and Read
// for a step that waits. The sending step named in Expire must match the one its reply handler
// goes back to.
const std::array<TStep_Rule, 9> Steps{{
    {.Number = Step::Write_Block, .Act = Write_Block},
    {.Number = Step::Wait_Write_Block,
     .Limit_Ms = Write_Reply_Limit,
     .Expire = Resend_Block_On_Expiry<Step::Write_Block>,
     .Read = Write_Block_Reply},
    {.Number = Step::First_Block_Pause, .Act = First_Block_Pause},
    {.Number = Step::Read_Block, .Act = Read_Block},
    {.Number = Step::Wait_Read_Block,
     .Limit_Ms = Read_Limit,
     .Expire = Retry_On_Expiry<Step::Read_Block>,
     .Read = Read_Block_Reply},
    {.Number = Step::Write_CSS, .Act = Write_CSS},
    {.Number = Step::Wait_CSS, .Limit_Ms = Reply_Limit, .Expire = Retry_On_Expiry<Step::Write_CSS>, .Read = CSS_Reply},
    {.Number = Step::Write_WID, .Act = Write_WID},
    {.Number = Step::Wait_WID, .Limit_Ms = Reply_Limit, .Expire = Retry_On_Expiry<Step::Write_WID>, .Read = WID_Reply},
}};

}  // namespace

TStep_Table Text_Transfer_Steps() { return Steps; }

void Send_Text_Block(TEngine_Context &E) {
  // The wait step is set before the send, so a step chosen during the send is not overwritten;
  // Write_Block's check after sending relies on this order.
  E.Step = Step::Wait_Write_Block;
  // The length is a full Block_Size for the last block too, because the image's last block is
  // filled up.
  Write_Boot_Command(E.Transfer.Request, E.Device.Boot_Form, E.Operation().Memory_Type, Boot_Command::Write_Block,
                     E.Transfer.Data_Str, static_cast<std::uint16_t>(E.Device.Block_Size), Block_Address(E));
  E.Copy_Sent(E.Send_To_Target(E.Transfer.Request));
  E.Start_Wait();
}

// A whole block is asked for even when less is left, which is why Same_Contents stops at the
// image's length.
void Send_Block_Read(TEngine_Context &E) {
  E.Step = Step::Wait_Read_Block;
  Write_Boot_Command(E.Transfer.Request, E.Device.Boot_Form, E.Operation().Memory_Type, Boot_Command::Read, {},
                     static_cast<std::uint16_t>(E.Device.Block_Size), Block_Address(E));
  E.Copy_Sent(E.Send_To_Target(E.Transfer.Request));
  E.Start_Wait();
}

namespace {

// "BankReadBack.brb", or "BankReadBack_<tag>.brb".
QString Read_Back_Name(const QString &Tag) {
  const QString Plain = QLatin1String(Read_Back_File_Name);
  if (Tag.isEmpty())
    return Plain;
  // The tag goes in before the extension: the dot is at 12, so tag "A" gives "BankReadBack_A.brb".
  const qsizetype Dot = Plain.lastIndexOf(u'.');
  return Plain.left(Dot) + QLatin1String(Kept_Read_Back_Separator) + Tag + Plain.mid(Dot);
}

}  // namespace

// The image's own name is not part of the result, so images in one folder share this path unless
// their tags differ.
QString Read_Back_Path_For(const QString &Image_File, const QString &Tag) {
  return QFileInfo(Image_File).dir().filePath(Read_Back_Name(Tag));
}

// Image "fw.bin" with tag "A" gives "fw.bin_BankReadBack_A.brb" in the image's folder.
QString Kept_Read_Back_Path_For(const QString &Image_File, const QString &Tag) {
  const QFileInfo Image(Image_File);
  return Image.dir().filePath(Image.fileName() + QLatin1String(Kept_Read_Back_Separator) + Read_Back_Name(Tag));
}

bool Start_Write(TEngine_Context &E) {
  TOperation &O = E.Operation();
  // A refusal returns true as well: the run has ended, and the dispatcher must not go on to the
  // next task.
  if (!E.Open_Image(O.FileName_Bank) || Refuse_Out_Of_Reach(E))
    return true;
  // This needs DimFile, so it comes after the image is opened.
  if (O.Bank_Type == Bank_Kind::Firmware)
    E.Transfer.CSS = Begin_CSS_Values(O.StartAddress_Bank, E.Transfer.DimFile, O.Expansion);
  E.Status.Set_Operation(O, Bank_Code::Write_In_Progress);
  E.Status.Report();
  const bool ESP32 = E.Device.Boot_Form.Loader_Family == TLoader_Family::ESP32;
  // Both ESP32 settings are assigned for every loader, so nothing is left over from an earlier
  // operation.
  E.Timing.Extra_Reply_Time = ESP32 ? Engine_Time::ESP32_Extra_Reply_Ms : 0;
  E.Transfer.Pause_After_First_Block = ESP32 && O.Bank_Type == Bank_Kind::Firmware;
  TWritten &Image = E.Begin_Image_Segment(O.FileName_Bank);
  // The order of the cases matters: expansion wins over the memory type, and a binary memory type
  // over the loader family. Image is a reference, so each branch completes the segment's record in
  // place.
  if (O.Expansion) {
    Image.Path = TWrite_Path::Expansion;
    Image.Unit = Expansion_Block_Size;
    Image.Port = O.Port;
    E.Step = Step::Expansion_Write;
  } else if (O.Memory_Type > Last_Text_Memory_Type) {
    Image.Path = TWrite_Path::Binary;
    Image.Unit = Binary_Block_Size;
    E.Step = Step::Binary_Write;
  } else if (E.Device.Boot_Form.Loader_Family != TLoader_Family::None) {
    if (E.Device.Boot_Form.Loader_Family == TLoader_Family::STM32)
      Image.Path = TWrite_Path::Sector;
    E.Step = Step::Unlock;
  } else {
    E.Step = Step::Write_Block;
  }
  return true;
}

bool Start_Read_Back(TEngine_Context &E) {
  TOperation &O = E.Operation();
  E.Transfer.Read_Back_Path = Read_Back_Path_For(Image_Named_In_Job(O), E.Job.Read_Back_Tag);
  if (!E.Begin_Read())
    return true;
  // The cases are tested in the order Start_Write uses, so data is read back the way it was
  // written.
  if (O.Expansion)
    E.Step = Step::Expansion_Read;
  else if (O.Memory_Type > Last_Text_Memory_Type)
    E.Step = Step::Binary_Read;
  else
    E.Step = Step::Read_Block;
  return true;
}

bool Compare_Read_Back(TEngine_Context &E) {
  TOperation &O = E.Operation();
  // A read-back is filled under a partial name, so it has to be closed before it is looked for
  // under Read_Back_Path.
  if (E.Transfer.FileHandle.isOpen() && !E.Close_Read_Back_File())
    return false;
  if (Same_Contents(O.FileName_Bank, E.Transfer.Read_Back_Path)) {
    QFile::remove(E.Transfer.Read_Back_Path);
    E.Status.Set_Operation(O, Bank_Code::OK);
    E.Status.Report();
    return true;
  }
  // A difference is the device's only when the answers were told apart
  // one by one.
  if (!E.Transfer.Read_Back_Read_Again && Read_Back_Again(E, Step::Task_Dispatch))
    return false;
  // The bad read-back is kept for inspection under the image's name; when
  // an earlier one holds that name already, this one keeps its own.
  QFile::rename(E.Transfer.Read_Back_Path, Kept_Read_Back_Path_For(Image_Named_In_Job(O), E.Job.Read_Back_Tag));
  E.Fail_Operation(Bank_Code::Error_After_Read);
  return false;
}

bool Start_CSS(TEngine_Context &E) {
  const TOperation &O = E.Operation();
  E.Transfer.Data_CSS = Build_Data_CSS(E.Transfer.CSS, O.Expansion);
  E.Transfer.RW_Try_Count = 0;
  const bool Sector = E.Device.Boot_Form.Loader_Family == TLoader_Family::STM32;
  // An STM32 loader takes the record through its sector steps instead of Write_CSS.
  E.Step = Sector ? Step::Sector_CSS_Copy : Step::Write_CSS;
  TWritten Record;
  Record.Operation = E.Run.Index_Operation;
  Record.Path = O.Expansion ? TWrite_Path::Expansion : Sector ? TWrite_Path::Sector : TWrite_Path::Text;
  Record.Memory_Type = O.Memory_Type;
  Record.Command = O.Command_CSS;
  Record.Address = O.Address_CSS;
  Record.Length = CSS_Record_Length;
  Record.Unit = CSS_Record_Length;
  // The record's bytes, without the check byte that follows them.
  Record.Bytes = QByteArray::fromHex(E.Transfer.Data_CSS.left(2 * CSS_Record_Length));
  Record.Host = E.Run.Target_Host;
  // The port noted is the one Write_CSS sends to.
  Record.Port = O.Expansion ? O.Port : E.Run.Target_Port;
  E.Begin_Segment(std::move(Record));
  return true;
}

bool Start_WID(TEngine_Context &E) {
  const TOperation &O = E.Operation();
  E.Transfer.Data_WID = Build_Data_WID(
      QByteArrayView(reinterpret_cast<const char *>(O.WID_Data.data()), static_cast<qsizetype>(O.WID_Data.size())));
  E.Transfer.RW_Try_Count = 0;
  E.Step = Step::Write_WID;
  TWritten Record;
  Record.Operation = E.Run.Index_Operation;
  Record.Memory_Type = O.Memory_Type;
  Record.Command = O.WID_Command;
  Record.Address = O.WID_Address;
  Record.Length = static_cast<std::int64_t>(O.WID_Data.size());
  Record.Unit = static_cast<std::int32_t>(O.WID_Data.size());
  // This constructor copies the bytes, so the record does not depend on the operation's data
  // staying in place.
  Record.Bytes =
      QByteArray(reinterpret_cast<const char *>(O.WID_Data.data()), static_cast<qsizetype>(O.WID_Data.size()));
  Record.Host = E.Run.Target_Host;
  Record.Port = E.Run.Target_Port;
  E.Begin_Segment(std::move(Record));
  return true;
}
