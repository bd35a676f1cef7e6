/*
 * Unlocks a family loader for writing and carries out the STM32 writes, which go through a sector
 * buffer. For an STM32 image the loop is: copy a sector into the buffer, write blocks into it,
 * save it, and begin again with the next sector; other families go on to the plain block write
 * after the unlock. STM_Sector_Loaded tells whether the buffer holds the current sector, and
 * Need_Read whether a fresh block must be taken from the image. The CSS record takes the same
 * three stages once, at its own address.
 */
#include "updater/engine/Family_Paths.h"

#include "updater/engine/Engine_Context.h"
#include "updater/protocol/Boot_Messages.h"
#include "updater/protocol/Data_Text.h"
#include "updater/protocol/Replies.h"

#include <array>

namespace {

// Storing a sector gets 6500 ms plus the extra reply time, as the erase and write of flash take
// far longer than filling the buffer.
std::int64_t Sector_Save_Limit(const TEngine_Context &E) {
  return Engine_Time::Sector_Save_Ms + E.Timing.Extra_Reply_Time;
}

// --- unlock -------------------------------------------------------------

void Unlock(TEngine_Context &E) {
  E.Step = Step::Wait_Unlock;
  E.Copy_Sent(E.Send_Text(E.Device.IP_Address_Dev, E.Device.Boot_Port_Current, true, E.Requests.Req_Unlock));
  E.Start_Wait();
}

// A loader that keeps refusing the word ends the run on the operation's
// line as an error, never as a run that stops without saying why.
void Unlock_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  // The expected word depends on the family, so the identification must have been applied before
  // this step.
  if (!Reply_Begins(Reply, Unlock_Ack(E.Device.Boot_Form.Loader_Family))) {
    E.Retry(Try_Rule::Wrong_Reply, Step::Unlock);
    return;
  }
  // Tries are counted per exchange: clearing the count on success keeps refusals here from
  // shortening the allowance of the next step.
  E.Transfer.RW_Try_Count = 0;
  E.Exchange_Done(E.Device.Boot_Form.Loader_Family == TLoader_Family::STM32 ? Step::Sector_Copy : Step::Write_Block);
}

// --- STM32 sector write -------------------------------------------------

void Sector_Copy(TEngine_Context &E) {
  E.Step = Step::Wait_Sector_Copy;
  // The address of the next block selects the sector. It is copied in first because a save stores
  // the whole buffer, including the parts that no block has overwritten.
  E.Copy_Sent(E.Send_To_Target(Build_Sector_Copy(E.Device.Boot_Form, Block_Address(E))));
  E.Start_Wait();
}

void Sector_Copy_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  if (!Reply_Begins(Reply, Reply_Text::Sector_Copied)) {
    E.Retry(Try_Rule::Wrong_Reply, Step::Sector_Copy);
    return;
  }
  E.Transfer.RW_Try_Count = 0;
  // Set only once the loader has confirmed the copy; until then Sector_Block sends no data.
  E.Operation().STM_Sector_Loaded = true;
  E.Exchange_Done(Step::Sector_Block);
}

void Sector_Block(TEngine_Context &E) {
  TOperation &O = E.Operation();
  // False for a block that is sent again, and for one that was held back while its sector was
  // copied. Both use the Data_Str already prepared.
  if (E.Transfer.Need_Read) {
    const TBlock_Read Read = E.Take_Block(E.Device.Block_Size, O.Bank_Type == Bank_Kind::Firmware);
    if (Read == TBlock_Read::Error) {
      E.Fail_Operation(Bank_Code::Error);
      return;
    }
    if (Read == TBlock_Read::End_Of_File) {
      E.Close_Image();
      // A partly filled buffer still has to be stored.
      if (O.STM_Sector_Loaded)
        E.Step = Step::Sector_Save;
      else
        E.Task_Done();
      return;
    }
    E.Transfer.Data_Str = Checked_Hex_Bytes(E.Transfer.buf_rd);
  }
  if (!O.STM_Sector_Loaded) {
    // The block is kept and goes into the buffer once its sector is in.
    E.Transfer.Need_Read = false;
    // Sector_Copy_Reply leads back to Sector_Block, which then finds the sector loaded and sends
    // the block it kept.
    E.Step = Step::Sector_Copy;
    return;
  }
  E.Step = Step::Wait_Sector_Block;
  E.Copy_Sent(E.Send_To_Target(Build_Sector_Write(E.Device.Boot_Form, O.Memory_Type, E.Transfer.Data_Str,
                                                  static_cast<std::uint16_t>(E.Device.Block_Size), Block_Address(E))));
  E.Start_Wait();
}

void Sector_Block_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  if (!Reply_Begins(Reply, Reply_Text::OK)) {
    E.Block_Not_Acknowledged(Try_Rule::Wrong_Reply, Step::Sector_Block);
    return;
  }
  // A full buffer is stored before the next sector is copied.
  const bool Sector_Full = Sector_Offset(Block_Address(E) + E.Device.Block_Size) == 0;
  // Sector_Full has to be worked out before this call, which moves the position on. With 128 KiB
  // sectors and 512-byte blocks, the block at offset 0x1FE00 ends at 0x20000, where the offset is
  // 0 again, so the save comes next.
  E.Block_Acknowledged(E.Device.Block_Size, Sector_Full ? Step::Sector_Save : Step::Sector_Block);
}

// The sector of the last block written into the buffer.
void Sector_Save(TEngine_Context &E) {
  const std::int64_t Start = E.Operation().StartAddress_Bank;
  // The position already stands behind the last block, so one block is taken off. With a start of
  // 0x08020000, a position of 0x20000 and 0x200-byte blocks this gives 0x0803FE00, inside the
  // filled sector; without it the address would be 0x08040000, in the next one. A position below
  // one block falls back to the start, so the address cannot lie before the bank.
  const std::int64_t Last_Block =
      E.Transfer.Index_Mem_RW < E.Device.Block_Size ? Start : Start + E.Transfer.Index_Mem_RW - E.Device.Block_Size;
  E.Step = Step::Wait_Sector_Save;
  E.Copy_Sent(E.Send_To_Target(Build_Sector_Save(E.Device.Boot_Form, Last_Block)));
  E.Start_Wait();
}

void Sector_Save_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  TOperation &O = E.Operation();
  if (!Reply_Begins(Reply, Reply_Text::Sector_Saved)) {
    E.Retry(Try_Rule::Wrong_Reply, Step::Sector_Save);
    return;
  }
  E.Transfer.RW_Try_Count = 0;
  // The buffer's sector is finished, so the next block has to fetch its own sector first.
  O.STM_Sector_Loaded = false;
  if (E.Transfer.Index_Mem_RW < O.STM_DimFileToWrite) {
    E.Exchange_Done(Step::Sector_Block);
    return;
  }
  // After a partly filled last buffer, Sector_Block has closed the image already, so Close_Image
  // must tolerate a second call.
  E.Close_Image();
  ++E.Run.Index_Ope_Task;
  E.Exchange_Done(Step::Task_Dispatch);
}

// --- STM32 CSS record ---------------------------------------------------

void Sector_CSS_Copy(TEngine_Context &E) {
  // The record has a sector cycle of its own and does not use STM_Sector_Loaded, which belongs to
  // the image loop.
  E.Step = Step::Wait_Sector_CSS_Copy;
  E.Copy_Sent(E.Send_To_Target(Build_Sector_Copy(E.Device.Boot_Form, E.Operation().Address_CSS)));
  E.Start_Wait();
}

void Sector_CSS_Copy_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  if (!Reply_Begins(Reply, Reply_Text::Sector_Copied)) {
    E.Retry(Try_Rule::Wrong_Reply, Step::Sector_CSS_Copy);
    return;
  }
  E.Transfer.RW_Try_Count = 0;
  E.Exchange_Done(Step::Sector_CSS_Write);
}

void Sector_CSS_Write(TEngine_Context &E) {
  const TOperation &O = E.Operation();
  E.Step = Step::Wait_Sector_CSS_Write;
  // Sends the prepared record from Data_CSS with its own length, not a block of the image.
  E.Copy_Sent(E.Send_To_Target(
      Build_Sector_Write(E.Device.Boot_Form, O.Memory_Type, E.Transfer.Data_CSS, CSS_Record_Length, O.Address_CSS)));
  E.Start_Wait();
}

// A wrong reply here is only counted and the wait goes on to its limit;
// the copy it answered has had its reply, so only another copy can still
// be acknowledged.
void Sector_CSS_Write_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  if (!Reply_Begins(Reply, Reply_Text::OK)) {
    E.Count_Try(Try_Rule::Wrong_Reply);
    return;
  }
  // Accepted into the buffer only; the record reaches flash with the save that follows.
  E.Transfer.RW_Try_Count = 0;
  E.Exchange_Done(Step::Sector_CSS_Save);
}

void Sector_CSS_Save(TEngine_Context &E) {
  E.Step = Step::Wait_Sector_CSS_Save;
  E.Copy_Sent(E.Send_To_Target(Build_Sector_Save(E.Device.Boot_Form, E.Operation().Address_CSS)));
  E.Start_Wait();
}

void Sector_CSS_Save_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!E.Take_Reply(Reply))
    return;
  if (!Reply_Begins(Reply, Reply_Text::Sector_Saved)) {
    E.Retry(Try_Rule::Wrong_Reply, Step::Sector_CSS_Save);
    return;
  }
  E.Transfer.RW_Try_Count = 0;
  // The task index moves on only after the save is confirmed, so a retry still works on the same
  // operation and address.
  ++E.Run.Index_Ope_Task;
  E.Exchange_Done(Step::Task_Dispatch);
}

// An expired image block goes through the block resend, while the other waits repeat their whole
// request. Both saves use the longer sector limit.
const std::array<TStep_Rule, 14> Steps{{
    {.Number = Step::Unlock, .Act = Unlock},
    {.Number = Step::Wait_Unlock,
     .Limit_Ms = Write_Reply_Limit,
     .Expire = Retry_On_Expiry<Step::Unlock>,
     .Read = Unlock_Reply},
    {.Number = Step::Sector_Copy, .Act = Sector_Copy},
    {.Number = Step::Wait_Sector_Copy,
     .Limit_Ms = Write_Reply_Limit,
     .Expire = Retry_On_Expiry<Step::Sector_Copy>,
     .Read = Sector_Copy_Reply},
    {.Number = Step::Sector_Block, .Act = Sector_Block},
    {.Number = Step::Wait_Sector_Block,
     .Limit_Ms = Write_Reply_Limit,
     .Expire = Resend_Block_On_Expiry<Step::Sector_Block>,
     .Read = Sector_Block_Reply},
    {.Number = Step::Sector_Save, .Act = Sector_Save},
    {.Number = Step::Wait_Sector_Save,
     .Limit_Ms = Sector_Save_Limit,
     .Expire = Retry_On_Expiry<Step::Sector_Save>,
     .Read = Sector_Save_Reply},
    {.Number = Step::Sector_CSS_Copy, .Act = Sector_CSS_Copy},
    {.Number = Step::Wait_Sector_CSS_Copy,
     .Limit_Ms = Write_Reply_Limit,
     .Expire = Retry_On_Expiry<Step::Sector_CSS_Copy>,
     .Read = Sector_CSS_Copy_Reply},
    {.Number = Step::Sector_CSS_Write, .Act = Sector_CSS_Write},
    {.Number = Step::Wait_Sector_CSS_Write,
     .Limit_Ms = Reply_Limit,
     .Expire = Retry_On_Expiry<Step::Sector_CSS_Write>,
     .Read = Sector_CSS_Write_Reply},
    {.Number = Step::Sector_CSS_Save, .Act = Sector_CSS_Save},
    {.Number = Step::Wait_Sector_CSS_Save,
     .Limit_Ms = Sector_Save_Limit,
     .Expire = Retry_On_Expiry<Step::Sector_CSS_Save>,
     .Read = Sector_CSS_Save_Reply},
}};

}  // namespace

TStep_Table Family_Path_Steps() { return Steps; }
