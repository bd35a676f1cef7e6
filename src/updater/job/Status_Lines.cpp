/*
 * Turns the engine's numeric line codes into the text and colour to show, and limits progress to
 * the bar's range. The firmware and project lines first pick out the codes that are theirs alone,
 * then pass the rest to one shared table. A code that no table knows becomes a grey "Error", so
 * every input yields a look.
 */
#include "updater/job/Status_Lines.h"

#include <algorithm>

namespace {

using namespace Status_Colour;

// Every code outside a line's table.
TStatus_Look Unknown() { return {QStringLiteral("Error"), Grey}; }

// The codes the FIRMWARE and PROJECT lines share.
TStatus_Look Bank_Look(std::uint8_t Code, const QString &File_Not_Found) {
  // Code 8 has a different meaning on each line, so the callers must handle it before they come
  // here; in this switch it would fall to the grey default.
  switch (Code) {
  case Bank_Code::Not_Used:
    return {QStringLiteral("Not Used"), Grey};
  case Bank_Code::Waiting:
    return {QStringLiteral("Waiting..."), Black};
  case Bank_Code::OK:
    return {QStringLiteral("OK"), Lime};
  case Bank_Code::Write_In_Progress:
    return {QStringLiteral("Write in Progress..."), Green};
  case Bank_Code::Read_In_Progress:
    return {QStringLiteral("Read in Progress..."), Blue};
  case Bank_Code::Error:
    return {QStringLiteral("Error"), Red};
  case Bank_Code::Error_After_Read:
    return {QStringLiteral("Error After Read"), Red};
  case Bank_Code::File_Not_Found:
    return {File_Not_Found, Red};
  default:
    return Unknown();
  }
}

}  // namespace

TStatus_Look Init_Look(std::int32_t Code) {
  switch (Code) {
  case Init_Code::Waiting:
    return {QStringLiteral("Waiting..."), Black};
  case Init_Code::OK:
    return {QStringLiteral("OK"), Lime};
  case Init_Code::Device_Not_Found:
    return {QStringLiteral("Device Not Found"), Red};
  case Init_Code::Protection:
    return {QStringLiteral("PROTECTION"), Red};
  case Init_Code::IO_Link_Channel_TimeOut:
    return {QStringLiteral("IO-Link Channel TimeOut"), Red};
  case Init_Code::IO_Link_Channel_Error:
    return {QStringLiteral("IO-Link Channel Error"), Red};
  // Job_Unreadable (-1) and Start_Refused (-2) land here, which keeps their "Error" grey while
  // Bank_Code::Error is red.
  default:
    return Unknown();
  }
}

TStatus_Look Firmware_Look(std::uint8_t Code) {
  if (Code == Firmware_Code::Protection)
    return {QStringLiteral("PROTECTION"), Red};
  return Bank_Look(Code, QStringLiteral("File Firmware not found"));
}

TStatus_Look Project_Look(std::uint8_t Code) {
  if (Code == Project_Code::Erase_Memory)
    return {QStringLiteral("Erase Memory"), Yellow};
  if (Code == Project_Code::Protection)
    return {QStringLiteral("PROTECTION"), Red};
  return Bank_Look(Code, QStringLiteral("File Project not found"));
}

int Progress_Bar_Value(std::int32_t Progress_Value) { return std::clamp(Progress_Value, 0, Progress_Full); }
