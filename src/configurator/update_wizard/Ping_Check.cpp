#include "configurator/update_wizard/Ping_Check.h"

#include "common/Clock.h"
#include "common/text/Address_Rule.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Ping_Limits;

TPing_Check::TPing_Check(Echo_Client &Echo_, const QString &Target_) : Echo(Echo_), Target(Target_) {}

bool TPing_Check::Step(std::int64_t Now_Ms) {
  if (Ended)
    return true;
  if (!Begun) {
    Begun = true;
    // The device the updater will talk to, by the same rule: a check must
    // not find a device at an address that the job cannot name, nor another
    // one ("037" is 37 here as there, never octal 31). A name is looked up
    // once, and every request goes to the address it gave.
    const TResolved_Host Host = Resolve_Device_Host(Target, Echo);
    if (!Host.Is_Device()) {
      Result_.Outcome = TPing_Outcome::Check_Failed;
      Result_.Error = TEcho_Error{TEcho_Error::TKind::Unknown_Host, Host.Error};
      return Ended = true;
    }
    if (!Host.Name.isEmpty())
      Result_.Resolved_Name = Host.Label();
    Device = Host.Address->Text();
    Start_Ms = Now_Ms;
    if (!Send(Now_Ms))
      return Ended = true;
  }
  for (;;) {
    // The reply to the request out: No_Data when none came within the
    // limit, or one without data; the try then still lasts its full limit,
    // so a device that answers at once without data is not flooded.
    bool Try_Over = false;
    if (!Empty_Reply) {
      if (const std::optional<QByteArray> Data = Echo.Poll_Reply()) {
        if (!Data->isEmpty()) {
          Result_.Last_Reply = Ping_Reply::With_Data;
          Try_Over = true;
        } else {
          Empty_Reply = true;
        }
      }
    }
    if (!Try_Over && Now_Ms - Try_Start_Ms >= Reply_Limit_Ms) {
      Result_.Last_Reply = Ping_Reply::No_Data;
      Try_Over = true;
    }
    if (!Try_Over)
      return false;
    if (Result_.Last_Reply == Ping_Reply::With_Data)
      ++Result_.Successes;
    if (Result_.Successes >= Successes_Wanted || Now_Ms - Start_Ms > Check_Limit_Ms) {
      // Only the last request decides: a check that ran out of time still
      // finds a device that answered its last request, and one whose
      // answers stopped is not found.
      Result_.Outcome = Result_.Last_Reply == Ping_Reply::With_Data ? TPing_Outcome::Device_Found
                                                                    : TPing_Outcome::Device_Not_Found;
      return Ended = true;
    }
    if (!Send(Now_Ms))
      return Ended = true;
  }
}

bool TPing_Check::Send(std::int64_t Now_Ms) {
  Try_Start_Ms = Now_Ms;
  Empty_Reply = false;
  ++Result_.Tries;
  if (std::optional<TEcho_Error> Error = Echo.Send_Request(Device)) {
    Result_.Outcome = TPing_Outcome::Check_Failed;
    Result_.Error = std::move(Error);
    return false;
  }
  return true;
}

TPing_Check_Result Run_Ping_Check(Echo_Client &Echo, Clock &Time, const QString &Target,
                                  const std::function<bool()> &Keep_Alive) {
  TPing_Check Check(Echo, Target);
  while (!Check.Step(Time.Now_Ms())) {
    Time.Pause(Wait_Step_Ms);
    if (!Keep_Alive()) {
      // A check that is still going has no error to hand on.
      const TPing_Check_Result &Going = Check.Result();
      TPing_Check_Result Result;
      Result.Outcome = TPing_Outcome::Abandoned;
      Result.Last_Reply = Going.Last_Reply;
      Result.Tries = Going.Tries;
      Result.Successes = Going.Successes;
      Result.Resolved_Name = Going.Resolved_Name;
      return Result;
    }
  }
  return Check.Result();
}

bool Run_Ping_All(const QStringList &Targets, const TEcho_Factory &New_Echo, Clock &Time, int At_Once,
                  const std::function<void(int, const TPing_Check_Result &)> &Checked,
                  const std::function<bool()> &Keep_Alive) {
  struct TRunning {
    int Index = 0;
    std::unique_ptr<Echo_Client> Echo;
    std::unique_ptr<TPing_Check> Check;
  };
  std::vector<TRunning> Running;
  const std::size_t Limit = std::size_t(std::max(At_Once, 1));
  int Next = 0;
  for (;;) {
    const std::int64_t Now = Time.Now_Ms();
    // A check that ends makes room for the next one at once.
    for (bool Room_Made = true; Room_Made;) {
      for (; Running.size() < Limit && Next < Targets.size(); ++Next) {
        TRunning New{Next, New_Echo(), nullptr};
        New.Check = std::make_unique<TPing_Check>(*New.Echo, Targets[Next]);
        Running.push_back(std::move(New));
      }
      Room_Made = false;
      for (auto It = Running.begin(); It != Running.end();) {
        if (!It->Check->Step(Now)) {
          ++It;
          continue;
        }
        Checked(It->Index, It->Check->Result());
        It = Running.erase(It);
        Room_Made = true;
      }
    }
    if (Running.empty())
      return true;
    Time.Pause(Wait_Step_Ms);
    if (!Keep_Alive())
      return false;
  }
}

int Ping_Outcome_Entry(TPing_Outcome Outcome) {
  switch (Outcome) {
  case TPing_Outcome::Device_Found:
    return Ping_Str::Device_Found;
  case TPing_Outcome::Device_Not_Found:
  case TPing_Outcome::Abandoned:
    break;
  case TPing_Outcome::Check_Failed:
    return Ping_Str::Check_Error;
  }
  return Ping_Str::Device_Not_Found;
}

TText_Colour Ping_Outcome_Colour(TPing_Outcome Outcome) {
  return Outcome == TPing_Outcome::Device_Found ? Found_Colour : Failed_Colour;
}
