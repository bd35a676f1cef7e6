/*
 * Moves an operation's data in binary frames, one block at a time, as two pairs of steps. A
 * sending step issues the frame for the current block and starts the wait; its waiting step judges
 * the reply or the expiry and leads back to it. Position and block buffer live in E.Transfer, so a
 * repeat needs no state here.
 */
#include "updater/engine/Binary_Transfer.h"

#include "updater/engine/Engine_Context.h"
#include "updater/protocol/Binary_Frames.h"
#include "updater/protocol/Replies.h"

#include <array>

namespace {

void Send_Frame(TEngine_Context &E, TFrame_Type Type, QByteArrayView Data) {
  E.Copy_Sent(E.Send_Raw(E.Run.Target_Host, E.Run.Target_Port, TIO_Link_Tag::C0,
             Build_Binary_Frame(E.Operation().Memory_Type, Type, Binary_Block_Size, Block_Address(E), Data)));
}

void Binary_Write(TEngine_Context &E) {
  // With Need_Read false, buf_rd still holds the block to send, so a repeat does not read further
  // into the image.
  if (E.Transfer.Need_Read) {
    const TBlock_Read Read = E.Take_Block(Binary_Block_Size, false);
    if (Read == TBlock_Read::Error) {
      E.Fail_Operation(Bank_Code::Error);
      return;
    }
    if (Read == TBlock_Read::End_Of_File) {
      E.Close_Image();
      E.Task_Done();
      return;
    }
  }
  E.Step = Step::Wait_Binary_Write;
  Send_Frame(E, TFrame_Type::Write, E.Transfer.buf_rd);
  E.Start_Wait();
}

void Binary_Write_Reply(TEngine_Context &E, QByteArrayView Reply) {
  // A reply that Take_Reply turns down counts neither as an acknowledgement nor as a wrong answer.
  if (!E.Take_Reply(Reply))
    return;
  if (!Is_Binary_Ack(Reply))
    E.Block_Not_Acknowledged(Try_Rule::Wrong_Reply, Step::Binary_Write);
  else
    E.Block_Acknowledged(Binary_Block_Size, Step::Binary_Write);
}

void Binary_Read(TEngine_Context &E) {
  // With DimFile 1000, index 512 still asks for a whole block and 1024 ends the read; with DimFile
  // 0 no frame is sent.
  if (E.Transfer.Index_Mem_RW >= E.Transfer.DimFile) {
    if (E.Close_Read_Back_File())
      E.Task_Done();
    return;
  }
  E.Step = Step::Wait_Binary_Read;
  Send_Frame(E, TFrame_Type::Read, {});
  E.Start_Wait();
}

// A reply too short to hold the whole block is no answer: the same frame
// goes out again.
void Binary_Read_Reply(TEngine_Context &E, QByteArrayView Reply) {
  E.Read_Block_Reply(Reply, {.Form = TRead_Reply_Rule::TForm::Binary,
                             .Read_Step = Step::Binary_Read,
                             .Retry = TRead_Reply_Rule::TRetry::At_Once});
}

const std::array<TStep_Rule, 4> Steps{{
    {.Number = Step::Binary_Write, .Act = Binary_Write},
    {.Number = Step::Wait_Binary_Write,
     .Limit_Ms = Reply_Limit,
     .Expire = Resend_Block_On_Expiry<Step::Binary_Write>,
     .Read = Binary_Write_Reply},
    {.Number = Step::Binary_Read, .Act = Binary_Read},
    {.Number = Step::Wait_Binary_Read,
     .Limit_Ms = Read_Limit,
     .Expire = Retry_On_Expiry<Step::Binary_Read>,
     .Read = Binary_Read_Reply},
}};

}  // namespace

TStep_Table Binary_Transfer_Steps() { return Steps; }
