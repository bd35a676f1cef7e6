/*
 * Works through the operations of the active list, each by its numbered tasks. Next_Operation sets
 * the target and the first task; Task_Dispatch then runs tasks until one sets another step. The
 * sequences for boot, application start and expansion modules finish through Task_Done or raise
 * the task index themselves before going back to Task_Dispatch. Index_Operation and Index_Ope_Task
 * together hold the position in the run. With no operation left, the channel is closed or the run
 * ends.
 */
#include "updater/engine/Operation_Loop.h"

#include "updater/engine/Doubt_Proof.h"
#include "updater/engine/Engine_Context.h"
#include "updater/engine/Entry_Phase.h"
#include "updater/engine/Text_Transfer.h"

#include <array>

namespace {

void Next_Operation(TEngine_Context &E) {
  if (!Begin_Next_Operation(E))
    End_Of_Operations(E);
}

// A true result leaves Index_Ope_Task as it is, so a task that returns to Task_Dispatch without
// raising it runs again. The proof holds rely on this: they name Task_Dispatch as the step to go
// on with, and the held task is then taken up anew.
bool Run_Task(TEngine_Context &E, std::int32_t Task_Number) {
  TOperation &O = E.Operation();
  switch (Task_Number) {
  case Task::Protection_Filter:
    // An empty list admits any protection value. Otherwise a value not in the list skips the whole
    // operation, not just this task.
    if (!O.Protections_Enabled.empty() && !Holds_Protection(O.Protections_Enabled, E.Device.Protection_Value)) {
      ++E.Run.Index_Operation;
      E.Step = Step::Next_Operation;
      return true;
    }
    return false;
  case Task::Waiting_Mark:
    E.Status.Set_Waiting(O);
    E.Status.Report();
    if (!O.GoToBoot_Before)
      return false;
    E.Step = Step::Boot_Enter;
    return true;
  case Task::App_Before:
    if (!O.GoToApp_Before)
      return false;
    if (Hold_For_Proof(E, Step::Task_Dispatch))
      return true;
    E.Step = Step::App_Run;
    return true;
  case Task::Expansion_Boot:
    if (!O.Expansion || !O.Expansion_GoToBoot)
      return false;
    // Later boot, run and IO requests go to this address, as do following operations that name no
    // address of their own. The current operation's Target_Host was set earlier and does not
    // change.
    E.Device.IP_Address_Dev = O.Host;  // for the rest of the run
    E.Step = Step::Expansion_Boot_First;
    return true;
  case Task::Erase:
    return false;
  case Task::Write:
    return !E.Settings.Read_Back_Job && Start_Write(E);
  case Task::Read_Back:
    // What is in doubt is made good first, so that the compare sees the
    // image as the run meant to leave it.
    if (O.ReadBack && E.In_Doubt() && Hold_For_Proof(E, Step::Task_Dispatch))
      return true;
    if (O.ReadBack)
      return Start_Read_Back(E);
    // Without a read-back there is nothing to compare, so the operation is reported OK here.
    E.Status.Set_Operation(O, Bank_Code::OK);
    E.Status.Report();
    return false;
  case Task::Compare:
    // The result is inverted: true from Compare_Read_Back lets the next task follow.
    if (O.ReadBack)
      return !Compare_Read_Back(E);
    E.Status.Set_Operation(O, Bank_Code::OK);
    return false;
  case Task::CSS:
    return O.Write_CSS && Start_CSS(E);
  case Task::WID:
    return O.Write_Internal_Data && Start_WID(E);
  case Task::App_After:
    if (!O.GoToApp_After)
      return false;
    if (Hold_For_Proof(E, Step::Task_Dispatch))
      return true;
    // With expansion modules in the job the application must be up first, because their run and IO
    // requests go to its port. Otherwise the run request is sent without waiting for an answer.
    E.Step = E.Settings.Expansion_In_Job ? Step::App_Run : Step::App_Run_Only;
    return true;
  case Task::Expansion_Run:
    if (!O.Expansion_GoToRun)
      return false;
    if (Hold_For_Proof(E, Step::Task_Dispatch))
      return true;
    E.Step = Step::Expansion_Run;
    return true;
  default:
    return false;
  }
}

void Task_Dispatch(TEngine_Context &E) { Dispatch_Tasks(E, Run_Task); }

// Go to boot: the application is asked to hand over, then the loader must
// answer an identification.
void Boot_Enter(TEngine_Context &E) {
  // This request goes to the application port, while the identification that follows asks at the
  // boot port.
  E.Send_Raw(E.Device.IP_Address_Dev, E.Settings.Application_Port, TIO_Link_Tag::C1, E.Requests.Req_Enter_Boot);
  E.Timing.Repeat_Time = 0;
  E.Step = Step::Boot_Identify;
}

void Boot_Identify(TEngine_Context &E) {
  E.Step = Step::Wait_Boot_Identify;
  E.Send_Raw(E.Device.IP_Address_Dev, E.Device.Boot_Port_Current, TIO_Link_Tag::C0, E.Requests.Req_Identify);
  E.Start_Wait();
}

// A reply that does not begin with the boot text is ignored, and the wait runs on to its limit.
void Boot_Identify_Reply(TEngine_Context &E, QByteArrayView Reply) {
  if (Reply_Begins(Reply, Reply_Text::Boot))
    E.Task_Done();
}

void Boot_Identify_Expired(TEngine_Context &E) {
  ++E.Timing.Repeat_Time;
  if (E.Timing.Repeat_Time > Engine_Time::Handshake_Repeats)
    E.Fail_Operation(Bank_Code::Error);
  else
    E.Step = Step::Boot_Identify;
}

// Go to application and wait until it answers the status poll.
void App_Run(TEngine_Context &E) {
  // The status poll and its expiry count in Repeat_Time, so it is zeroed here before the first
  // poll.
  E.Leaving_Boot_Loader();
  E.Send_Raw(E.Device.IP_Address_Dev, E.Device.Boot_Port_Current, TIO_Link_Tag::C0, E.Requests.Req_Run_Application);
  E.Timing.Repeat_Time = 0;
  E.Pause_Then(Engine_Time::Send_Gap_Ms, Step::App_Status_Poll);
}

void App_Status_Poll(TEngine_Context &E) {
  E.Step = Step::Wait_App_Status;
  // The poll asks After_Start_Host, not the address the run request went to, so the two may
  // differ.
  E.Send_Raw(E.Settings.After_Start_Host, E.Settings.Application_Port, TIO_Link_Tag::C1,
             E.Requests.Req_Read_Status);
  E.Start_Wait();
}

std::int64_t Status_Poll_Limit(const TEngine_Context &) { return Engine_Time::Status_Poll_Interval_Ms; }

// Whatever the reply holds, its arrival counts. Restarting the wait makes the start time run from
// this reply and not from the poll.
void App_Status_Reply(TEngine_Context &E, QByteArrayView) {
  E.Start_Wait();
  E.Step = Step::App_Start_Hold;
}

void App_Status_Expired(TEngine_Context &E) {
  ++E.Timing.Repeat_Time;
  if (E.Timing.Repeat_Time <= Engine_Time::Status_Poll_Repeats) {
    E.Step = Step::App_Status_Poll;
    return;
  }
  // The factory address, read once as the number the run compares.
  static const TRun_Address Factory = Parse_Device_Address(QLatin1String(Factory_Device_Address));
  // Silence after the last poll is accepted for a device addressed by its factory address; at
  // another address it fails the operation.
  if (E.Device.IP_Address_Dev == Factory)
    E.Task_Done();
  else
    E.Fail_Operation(Bank_Code::Error);
}

std::int64_t App_Start_Limit(const TEngine_Context &) { return Engine_Time::Application_Start_Ms; }
void App_Started(TEngine_Context &E) { E.Task_Done(); }

// Go to application without waiting for it.
void App_Run_Only(TEngine_Context &E) {
  E.Leaving_Boot_Loader();
  E.Send_Raw(E.Device.IP_Address_Dev, E.Device.Boot_Port_Current, TIO_Link_Tag::C0, E.Requests.Req_Run_Application);
  // No reply step follows to finish the task, so the index is raised here; otherwise App_After
  // would run again and send the request once more.
  ++E.Run.Index_Ope_Task;
  E.Pause_Then(Engine_Time::Send_Gap_Ms, Step::Task_Dispatch);
}

// The modules get their boot request three times, a second apart.
void Send_Expansion_Boot(TEngine_Context &E, std::int64_t Gap_Ms, std::int32_t Then) {
  const TOperation &O = E.Operation();
  E.Send_Raw(O.Host, O.Port, TIO_Link_Tag::C0, E.Requests.Req_Expansion_Boot);
  E.Pause_Then(Gap_Ms, Then);
}

void Expansion_Boot_First(TEngine_Context &E) {
  // The pause is the usual send gap plus the gap between boot requests; the third request needs
  // just the send gap before the IO is disabled.
  Send_Expansion_Boot(E, Engine_Time::Send_Gap_Ms + Engine_Time::Expansion_Boot_Gap_Ms, Step::Expansion_Boot_Second);
}

void Expansion_Boot_Second(TEngine_Context &E) {
  Send_Expansion_Boot(E, Engine_Time::Send_Gap_Ms + Engine_Time::Expansion_Boot_Gap_Ms, Step::Expansion_Boot_Third);
}

void Expansion_Boot_Third(TEngine_Context &E) { Send_Expansion_Boot(E, Engine_Time::Send_Gap_Ms, Step::IO_Disable); }

void Send_To_Application(TEngine_Context &E, const QByteArray &Request) {
  E.Send_Raw(E.Device.IP_Address_Dev, E.Settings.Application_Port, TIO_Link_Tag::C0, Request);
}

void IO_Disable(TEngine_Context &E) {
  Send_To_Application(E, E.Requests.Req_IO_Disable);
  // The three boot requests leave the index at Expansion_Boot, and this last step of the sequence
  // moves it on.
  ++E.Run.Index_Ope_Task;
  E.Pause_Then(Engine_Time::Send_Gap_Ms, Step::Task_Dispatch);
}

void Expansion_Run(TEngine_Context &E) {
  Send_To_Application(E, E.Requests.Req_Expansion_Run);
  E.Pause_Then(Engine_Time::Send_Gap_Ms, Step::IO_Enable);
}

void IO_Enable(TEngine_Context &E) {
  Send_To_Application(E, E.Requests.Req_IO_Enable);
  // From Expansion_Run, 11, the index goes to 12, which is past Task::Last, so the next dispatch
  // moves to the next operation.
  ++E.Run.Index_Ope_Task;
  E.Pause_Then(Engine_Time::Send_Gap_Ms, Step::Task_Dispatch);
}

const std::array<TStep_Rule, 16> Steps{{
    {.Number = Step::Next_Operation, .Act = Next_Operation},
    {.Number = Step::Task_Dispatch, .Act = Task_Dispatch},
    {.Number = Step::Boot_Enter, .Act = Boot_Enter},
    {.Number = Step::Boot_Identify, .Act = Boot_Identify},
    {.Number = Step::Wait_Boot_Identify,
     .Limit_Ms = Handshake_Limit,
     .Expire = Boot_Identify_Expired,
     .Read = Boot_Identify_Reply},
    {.Number = Step::App_Run, .Act = App_Run},
    {.Number = Step::App_Status_Poll, .Act = App_Status_Poll},
    {.Number = Step::Wait_App_Status, .Limit_Ms = Status_Poll_Limit, .Expire = App_Status_Expired, .Read = App_Status_Reply},
    {.Number = Step::App_Start_Hold, .Limit_Ms = App_Start_Limit, .Expire = App_Started},
    {.Number = Step::App_Run_Only, .Act = App_Run_Only},
    {.Number = Step::Expansion_Boot_First, .Act = Expansion_Boot_First},
    {.Number = Step::Expansion_Boot_Second, .Act = Expansion_Boot_Second},
    {.Number = Step::Expansion_Boot_Third, .Act = Expansion_Boot_Third},
    {.Number = Step::IO_Disable, .Act = IO_Disable},
    {.Number = Step::Expansion_Run, .Act = Expansion_Run},
    {.Number = Step::IO_Enable, .Act = IO_Enable},
}};

}  // namespace

TStep_Table Operation_Loop_Steps() { return Steps; }

void Dispatch_Tasks(TEngine_Context &E, TTask_Runner Run_Task) {
  // Ends as soon as a task has set another step or NotExit has been cleared, so nothing more is
  // started after the run has ended.
  while (E.Step == Step::Task_Dispatch && E.NotExit) {
    if (!E.Has_Operation()) {
      E.Step = Step::Next_Operation;
      return;
    }
    if (E.Run.Index_Ope_Task > Task::Last) {
      ++E.Run.Index_Operation;
      E.Step = Step::Next_Operation;
      return;
    }
    if (!Run_Task(E, E.Run.Index_Ope_Task))
      ++E.Run.Index_Ope_Task;
  }
}

bool Begin_Next_Operation(TEngine_Context &E) {
  if (!E.Has_Operation())
    return false;
  // Index_Operation is not advanced here; that has been done where the previous operation was
  // finished or skipped.
  E.Run.Index_Ope_Task = Task::Protection_Filter;
  Set_Operation_Target(E);
  E.Step = Step::Task_Dispatch;
  return true;
}

void End_Of_Operations(TEngine_Context &E) {
  // Next_Operation is the step to go on with: it finds no operation again and comes back here to
  // finish.
  if (Hold_For_Proof(E, Step::Next_Operation))
    return;
  if (E.Settings.Enable_Update_IO_Link_Device) {
    // The close step's expiry counts on from this value, so a count left from an earlier wait
    // would use up its resends.
    E.Timing.Repeat_Time = 0;
    E.Step = Step::Channel_Close;
    return;
  }
  E.End_Run();
}

void Set_Operation_Target(TEngine_Context &E) {
  const TOperation &O = E.Operation();
  if (O.IP_Address.isEmpty()) {
    E.Run.Target_Host = E.Device.IP_Address_Dev;
    E.Run.Target_Port = E.Device.Boot_Port_Current;
    return;
  }
  E.Run.Target_Host = O.Host;
  // With Port 1000 and Port_Sec 2000, the target is 1000 while First_Port is true and 2000 once it
  // is false. A Port_Sec of 0 means there is no second port, and Port stays in use.
  E.Run.Target_Port = (!E.Device.First_Port && O.Port_Sec != 0) ? O.Port_Sec : O.Port;
}
