/*
 * Holds the status values of a run and hands them to the callback when Report is called; the
 * setters only store, so the callback learns of a change at the next Report.
 */
#include "updater/engine/Engine_Status.h"

#include <utility>

namespace {
constexpr std::int64_t Percent = 100;
}  // namespace

std::int32_t Progress_Percent(std::int64_t Done, std::int64_t Total) {
  if (Total <= 0)
    return Progress_Full;
  const std::int64_t Scaled = Percent * Done;
  std::int64_t Quotient = Scaled / Total;
  const std::int64_t Twice_Rest = 2 * (Scaled % Total);
  // Whole numbers keep the rounding exact: 1 of 8 gives 12 rest 4, a half, and stays at the even
  // 12; 3 of 8 gives 37 rest 4 and goes up to 38.
  if (Twice_Rest > Total || (Twice_Rest == Total && Quotient % 2 != 0))
    ++Quotient;
  return static_cast<std::int32_t>(Quotient);
}

TEngine_Status::TEngine_Status(const TStatus_Report &Start, TStatus_Callback Callback)
    : Values_(Start), Callback_(std::move(Callback)) {}

void TEngine_Status::Set_Operation(const TOperation &Operation, std::uint8_t Code) {
  if (Operation.Bank_Type == Bank_Kind::Firmware)
    Values_.Status_Firmware = Code;
  else
    Values_.Status_Project = Code;
}

void TEngine_Status::Set_Waiting(const TOperation &Operation) {
  if (Operation.Bank_Type == Bank_Kind::Project)
    Values_.Status_Project = Bank_Code::Waiting;
  else
    Values_.Status_Firmware = Bank_Code::Waiting;
}

void TEngine_Status::Report() const {
  if (Callback_)
    Callback_(Values_);
}
