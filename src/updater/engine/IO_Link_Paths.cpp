/*
 * Opens and closes the IO-Link channel through six table-driven steps. A send step transmits the
 * command and moves to its wait step, where the reply carries the run on and an expired wait leads
 * back to the send step. Opening goes on through a settle step to Enter_Boot, and closing ends the
 * run. Expired waits are counted in Repeat_Time, which is not reset here: the code that leads to a
 * channel step has to zero it first.
 */
#include "updater/engine/IO_Link_Paths.h"

#include "updater/engine/Engine_Context.h"
#include "updater/protocol/IO_Link.h"
#include "updater/protocol/Replies.h"

#include <array>

namespace {

std::int64_t Settle_Limit(const TEngine_Context &) { return Engine_Time::Channel_Settle_Ms; }

void Send_Channel_Command(TEngine_Context &E, bool Open, std::int32_t Wait_Step) {
  E.Step = Wait_Step;
  E.Send_Text(E.Device.IP_Address_Dev, E.Settings.Application_Port, false,
              Build_Programming_Channel(E.Settings.IO_Link_Update_Channel, Open));
  E.Start_Wait();
}

void Channel_Open(TEngine_Context &E) { Send_Channel_Command(E, true, Step::Wait_Channel_Open); }
void Channel_Close(TEngine_Context &E) { Send_Channel_Command(E, false, Step::Wait_Channel_Close); }

// The settle time runs from the open command that was acknowledged, so
// Time_Start is left as it is.
void Channel_Open_Reply(TEngine_Context &E, QByteArrayView Reply) {
  // A reply that does not begin with the expected text fails at once; just a missing answer is
  // retried.
  if (!Reply_Begins(Reply, Reply_Text::Enabled)) {
    E.Fail_Init(Init_Code::IO_Link_Channel_Error);
    return;
  }
  E.Transfer.RW_Try_Count = 0;
  E.Step = Step::Channel_Settle_Boot;
}

// Closing is acknowledged with the same Enabled text as opening.
void Channel_Close_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (!Reply_Begins(Reply, Reply_Text::Enabled)) {
    E.Fail_Init(Init_Code::IO_Link_Channel_Error);
    return;
  }
  E.Transfer.RW_Try_Count = 0;
  E.End_Run();
}

void Channel_Expired(TEngine_Context &E, std::int32_t Resend_Step) {
  // Counted before the test: if Handshake_Repeats were 3, the first three expired waits would
  // resend the command and the fourth would fail the run.
  if (++E.Timing.Repeat_Time > Engine_Time::Handshake_Repeats) {
    E.Fail_Init(Init_Code::IO_Link_Channel_TimeOut);
    return;
  }
  E.Step = Resend_Step;
}

void Channel_Open_Expired(TEngine_Context &E) { Channel_Expired(E, Step::Channel_Open); }
void Channel_Close_Expired(TEngine_Context &E) { Channel_Expired(E, Step::Channel_Close); }

void Settle_Then_Boot(TEngine_Context &E) { E.Step = Step::Enter_Boot; }
void Settle_Then_Identify(TEngine_Context &E) { E.Step = Step::Send_Identify; }

// The settle entries have no Read handler, so they are left through their time limit.
const std::array<TStep_Rule, 6> Steps{{
    {.Number = Step::Channel_Open, .Act = Channel_Open},
    {.Number = Step::Wait_Channel_Open,
     .Limit_Ms = Handshake_Limit,
     .Expire = Channel_Open_Expired,
     .Read = Channel_Open_Reply},
    {.Number = Step::Channel_Settle_Boot, .Limit_Ms = Settle_Limit, .Expire = Settle_Then_Boot},
    {.Number = Step::Channel_Settle_Identify, .Limit_Ms = Settle_Limit, .Expire = Settle_Then_Identify},
    {.Number = Step::Channel_Close, .Act = Channel_Close},
    {.Number = Step::Wait_Channel_Close,
     .Limit_Ms = Handshake_Limit,
     .Expire = Channel_Close_Expired,
     .Read = Channel_Close_Reply},
}};

}  // namespace

TStep_Table IO_Link_Path_Steps() { return Steps; }
