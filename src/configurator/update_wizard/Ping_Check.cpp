#include "configurator/update_wizard/Ping_Check.h"

#include "common/Clock.h"
#include "common/text/Address_Rule.h"

#include <utility>

namespace {

using namespace Ping_Limits;

enum class TTry_End { Replied, Stopped };

// Waits for the reply to the request just sent, looking again every
// Wait_Step_Ms. Reply is No_Data when none came within the limit, or one
// without data: the try then still lasts its full limit, so a device that
// answers at once without data is not flooded with requests.
TTry_End Await_Reply(Echo_Client &Echo, Clock &Time, std::int64_t Try_Start,
                     const std::function<bool()> &Keep_Alive, int &Reply) {
  bool Empty_Reply = false;
  for (;;) {
    if (!Empty_Reply) {
      if (const std::optional<QByteArray> Data = Echo.Poll_Reply()) {
        if (!Data->isEmpty()) {
          Reply = Ping_Reply::With_Data;
          return TTry_End::Replied;
        }
        Empty_Reply = true;
      }
    }
    if (Time.Now_Ms() - Try_Start >= Reply_Limit_Ms) {
      Reply = Ping_Reply::No_Data;
      return TTry_End::Replied;
    }
    Time.Pause(Wait_Step_Ms);
    if (!Keep_Alive())
      return TTry_End::Stopped;
  }
}

}  // namespace

TPing_Check_Result Run_Ping_Check(Echo_Client &Echo, Clock &Time, const QString &Target,
                                  const std::function<bool()> &Keep_Alive) {
  TPing_Check_Result Result;
  // The device the updater will talk to, by the same rule: a check must not
  // find a device at an address that the job cannot name, nor another one
  // ("037" is 37 here as there, never octal 31). A name is looked up once,
  // and every request goes to the address it gave.
  const TResolved_Host Host = Resolve_Device_Host(Target, Echo);
  if (!Host.Is_Device()) {
    Result.Outcome = TPing_Outcome::Check_Failed;
    Result.Error = TEcho_Error{TEcho_Error::TKind::Unknown_Host, Host.Error};
    return Result;
  }
  if (!Host.Name.isEmpty())
    Result.Resolved_Name = Host.Label();
  const QString Device = Host.Address->Text();
  const std::int64_t Start = Time.Now_Ms();
  do {
    const std::int64_t Try_Start = Time.Now_Ms();
    ++Result.Tries;
    if (std::optional<TEcho_Error> Error = Echo.Send_Request(Device)) {
      Result.Outcome = TPing_Outcome::Check_Failed;
      Result.Error = std::move(Error);
      return Result;
    }
    if (Await_Reply(Echo, Time, Try_Start, Keep_Alive, Result.Last_Reply) == TTry_End::Stopped) {
      Result.Outcome = TPing_Outcome::Abandoned;
      return Result;
    }
    if (Result.Last_Reply == Ping_Reply::With_Data)
      ++Result.Successes;
  } while (Result.Successes < Successes_Wanted && Time.Now_Ms() - Start <= Check_Limit_Ms);
  // Only the last request decides: a check that ran out of time still finds
  // a device that answered its last request, and one whose answers stopped
  // is not found.
  Result.Outcome = Result.Last_Reply == Ping_Reply::With_Data ? TPing_Outcome::Device_Found
                                                              : TPing_Outcome::Device_Not_Found;
  return Result;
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
