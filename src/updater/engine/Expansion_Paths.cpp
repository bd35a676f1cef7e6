/*
 * Moves an expansion module's flash contents block by block, either from the image to the module
 * or from the module into the read-back file. Each direction is a loop of two steps, one that
 * sends and one that waits, and it ends with Task_Done at the end of the data. The position in the
 * transfer is shared through E.Transfer and gives each block's address.
 */
#include "updater/engine/Expansion_Paths.h"

#include "updater/engine/Engine_Context.h"
#include "updater/protocol/Boot_Messages.h"
#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Expansion_Commands.h"
#include "updater/protocol/Replies.h"

#include <array>

namespace {

void Expansion_Write(TEngine_Context &E) {
  TOperation &O = E.Operation();
  // When Need_Read is false the block in Data_Str goes out again unchanged, and the image is not
  // read on.
  if (E.Transfer.Need_Read) {
    const TBlock_Read Read = E.Take_Block(Expansion_Block_Size, O.Bank_Type == Bank_Kind::Firmware);
    if (Read == TBlock_Read::Error) {
      E.Fail_Operation(Bank_Code::Error);
      return;
    }
    if (Read == TBlock_Read::End_Of_File) {
      // The image ends the loop here, before anything is sent, so the last acknowledged block
      // needs no special case.
      E.Close_Image();
      E.Task_Done();
      return;
    }
    // The module takes its blocks without a check byte.
    E.Transfer.Data_Str = E.Transfer.buf_rd.toHex().toUpper();
  }
  E.Step = Step::Wait_Expansion_Write;
  E.Copy_Sent(E.Send_Text(E.Run.Target_Host, O.Port, true,
                          Build_IOW_Command(Expansion_Module_Group, O.Add_Expansion, IOW_Command::Write_Block,
                                            static_cast<std::uint32_t>(Block_Address(E)), Expansion_Block_Size,
                                            E.Transfer.Data_Str)));
  E.Start_Wait();
}

void Expansion_Write_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  // Anything but an OK counts as a wrong reply and leads back to the write step under the try
  // rule.
  if (!Reply_Begins(Reply, Reply_Text::OK))
    E.Block_Not_Acknowledged(Try_Rule::Wrong_Reply, Step::Expansion_Write);
  else
    E.Block_Acknowledged(Expansion_Block_Size, Step::Expansion_Write, Reply_Limit(E));
}

void Expansion_Read(TEngine_Context &E) {
  // Tested before each request, so a length of 0 sends nothing. If closing the file fails, the
  // task is not marked done.
  if (E.Transfer.Index_Mem_RW >= E.Transfer.DimFile) {
    if (E.Close_Read_Back_File())
      E.Task_Done();
    return;
  }
  const TOperation &O = E.Operation();
  E.Step = Step::Wait_Expansion_Read;
  // Reads ask for the device's block size, not for the fixed Expansion_Block_Size that the writes
  // use.
  E.Copy_Sent(E.Send_Text(E.Run.Target_Host, O.Port, true,
                          Build_Boot_Command(E.Device.Boot_Form, O.Memory_Type, Boot_Command::Read, {},
                                             static_cast<std::uint16_t>(E.Device.Block_Size), Block_Address(E))));
  E.Start_Wait();
}

// The module's read reply is taken as a text read's: the block's bytes as
// hexadecimal pairs, appended to the read-back file, so the compare that
// follows looks at what the module holds.
void Expansion_Read_Reply(TEngine_Context &E, QByteArrayView Reply) {
  E.Read_Block_Reply(Reply, {.Form = TRead_Reply_Rule::TForm::Text,
                             .Read_Step = Step::Expansion_Read,
                             .Retry = TRead_Reply_Rule::TRetry::At_Once});
}

const std::array<TStep_Rule, 4> Steps{{
    {.Number = Step::Expansion_Write, .Act = Expansion_Write},
    {.Number = Step::Wait_Expansion_Write,
     .Limit_Ms = Reply_Limit,
     .Expire = Resend_Block_On_Expiry<Step::Expansion_Write>,
     .Read = Expansion_Write_Reply},
    {.Number = Step::Expansion_Read, .Act = Expansion_Read},
    {.Number = Step::Wait_Expansion_Read,
     .Limit_Ms = Read_Limit,
     .Expire = Retry_On_Expiry<Step::Expansion_Read>,
     .Read = Expansion_Read_Reply},
}};

}  // namespace

TStep_Table Expansion_Path_Steps() { return Steps; }
