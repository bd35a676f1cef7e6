#pragma once
// The wizard's connection check: echo requests to the device, one after the
// other, until two have been answered or the time is up. It runs on the
// window's thread and hands control back to the window (Keep_Alive) between
// its 10 ms waits.

#include "configurator/update_wizard/Echo_Client.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Clock;

namespace Ping_Limits {
constexpr std::int64_t Reply_Limit_Ms = 400;   // per request
constexpr std::int64_t Wait_Step_Ms = 10;      // between two looks for the reply
constexpr std::int64_t Check_Limit_Ms = 10'000;  // no new request once this has passed
constexpr int Successes_Wanted = 2;
}  // namespace Ping_Limits

// String-table entries that show the outcome.
namespace Ping_Str {
constexpr int Device_Found = 1712;
constexpr int Device_Not_Found = 1713;
constexpr int Check_Error = 1714;
constexpr int Checking = 1726;  // while a check runs
}  // namespace Ping_Str

// How the latest request of a check ended (the window's ping_).
namespace Ping_Reply {
constexpr int None = 0;
constexpr int With_Data = 1;
constexpr int No_Data = 2;  // no reply in time, or one without data
}  // namespace Ping_Reply

enum class TPing_Outcome {
  Device_Found,      // the last request was answered with data
  Device_Not_Found,  // it was not
  Check_Failed,      // a request could not be sent
  Abandoned,         // Keep_Alive asked to stop (the window closed meanwhile)
};

struct TPing_Check_Result {
  TPing_Outcome Outcome = TPing_Outcome::Device_Not_Found;
  int Last_Reply = Ping_Reply::None;
  int Tries = 0;
  int Successes = 0;
  std::optional<TEcho_Error> Error;  // when Check_Failed
  // A host name with the address that was pinged for it:
  // "qd-bench (192.168.2.205)"; empty for an address.
  QString Resolved_Name;
};

// One check, step by step, so that several can run side by side on one
// thread: Step does what is due at Now_Ms (the first request, a reply, the
// next request) and tells whether the check has ended. The caller steps it
// again after Ping_Limits::Wait_Step_Ms.
class TPing_Check {
public:
  TPing_Check(Echo_Client &Echo, const QString &Target);
  bool Step(std::int64_t Now_Ms);
  const TPing_Check_Result &Result() const { return Result_; }

private:
  bool Send(std::int64_t Now_Ms);

  Echo_Client &Echo;
  QString Target;
  QString Device;
  TPing_Check_Result Result_;
  bool Begun = false;
  bool Ended = false;
  bool Empty_Reply = false;
  std::int64_t Start_Ms = 0;
  std::int64_t Try_Start_Ms = 0;
};

// Runs the check against Target (the four address boxes joined, as typed).
// A Target that is no address by the address rule and no host name, a name
// that does not resolve (the echo client looks it up, once), and an address
// that is no device fail the check at once, sending nothing; the echo
// client gets the address in its plain form.
// Keep_Alive runs after every wait (it handles the window's pending messages)
// and returns false to stop the check.
TPing_Check_Result Run_Ping_Check(Echo_Client &Echo, Clock &Time, const QString &Target,
                                  const std::function<bool()> &Keep_Alive);

// An echo client of its own for each check that runs beside the others.
using TEcho_Factory = std::function<std::unique_ptr<Echo_Client>()>;
// The device list's Ping of all: the check against every target, at most
// At_Once of them at a time, each with the check's own limits. Checked gets
// each end (its index in Targets) as it comes. False when Keep_Alive asked
// to stop; the checks still running then report nothing.
inline constexpr int Checks_At_Once = 4;
bool Run_Ping_All(const QStringList &Targets, const TEcho_Factory &New_Echo, Clock &Time, int At_Once,
                  const std::function<void(int, const TPing_Check_Result &)> &Checked,
                  const std::function<bool()> &Keep_Alive);

struct TText_Colour {
  int Red = 0;
  int Green = 0;
  int Blue = 0;
  friend bool operator==(const TText_Colour &, const TText_Colour &) = default;
};

inline constexpr TText_Colour Found_Colour{0, 128, 0};
inline constexpr TText_Colour Failed_Colour{255, 0, 0};
// The result line while a check runs: plain black, neither found nor failed.
inline constexpr TText_Colour Checking_Colour{0, 0, 0};

// The entry and the colour the result label shows for an outcome (not for
// Abandoned, which shows nothing).
int Ping_Outcome_Entry(TPing_Outcome Outcome);
TText_Colour Ping_Outcome_Colour(TPing_Outcome Outcome);
