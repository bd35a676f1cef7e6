#pragma once
// The updater's status: the three line codes and the progress the engine
// reports, and how the window shows each code. Pure values, no widgets, so
// the window, uplinda-cli and the tests share one table.

#include <QString>

#include <cstdint>
#include <functional>

// Codes of the INIT line (Status_Init).
namespace Init_Code {
inline constexpr std::int32_t Waiting = 0;
inline constexpr std::int32_t OK = 1;
inline constexpr std::int32_t Device_Not_Found = 2;
inline constexpr std::int32_t Protection = 3;
inline constexpr std::int32_t IO_Link_Channel_TimeOut = 4;
inline constexpr std::int32_t IO_Link_Channel_Error = 5;
// Never set by the engine: the window shows it when the job could not be
// read, and like every code outside the table it reads "Error".
inline constexpr std::int32_t Job_Unreadable = -1;
// Never set by the engine either: the run refused to start on a job whose
// images would overwrite each other (Flash_Ranges.h); it reads "Error" too.
inline constexpr std::int32_t Start_Refused = -2;
}  // namespace Init_Code

// Codes of the FIRMWARE and PROJECT lines (Status_Firmware, Status_Project):
// 0 to 7 mean the same on both lines.
namespace Bank_Code {
inline constexpr std::uint8_t Not_Used = 0;
inline constexpr std::uint8_t Waiting = 1;
inline constexpr std::uint8_t OK = 2;
inline constexpr std::uint8_t Write_In_Progress = 3;
inline constexpr std::uint8_t Read_In_Progress = 4;
inline constexpr std::uint8_t Error = 5;
inline constexpr std::uint8_t Error_After_Read = 6;
inline constexpr std::uint8_t File_Not_Found = 7;
}  // namespace Bank_Code

namespace Firmware_Code {
inline constexpr std::uint8_t Protection = 8;
}  // namespace Firmware_Code

namespace Project_Code {
inline constexpr std::uint8_t Erase_Memory = 8;
inline constexpr std::uint8_t Protection = 9;
}  // namespace Project_Code

inline constexpr std::int32_t Progress_Full = 100;

// One report of the engine: all four values at once, so the window never
// shows a mix of two reports.
struct TStatus_Report {
  std::int32_t Status_Init = Init_Code::Waiting;
  std::uint8_t Status_Firmware = Bank_Code::Not_Used;
  std::uint8_t Status_Project = Bank_Code::Not_Used;
  std::int32_t Progress_Value = 0;

  friend bool operator==(const TStatus_Report &, const TStatus_Report &) = default;
};

// The route of reports from the engine to whoever shows them. The window's
// callback may be called from any thread: it hands the report over to the
// window's thread, in order.
using TStatus_Callback = std::function<void(const TStatus_Report &)>;

struct TRgb {
  int Red = 0;
  int Green = 0;
  int Blue = 0;
  friend bool operator==(const TRgb &, const TRgb &) = default;
};

namespace Status_Colour {
inline constexpr TRgb Black{0, 0, 0};
inline constexpr TRgb Grey{128, 128, 128};
inline constexpr TRgb Lime{0, 255, 0};
inline constexpr TRgb Green{0, 128, 0};
inline constexpr TRgb Blue{0, 0, 255};
inline constexpr TRgb Red{255, 0, 0};
inline constexpr TRgb Yellow{255, 255, 0};
}  // namespace Status_Colour

// What one status line shows.
struct TStatus_Look {
  QString Text;
  TRgb Colour;
  friend bool operator==(const TStatus_Look &, const TStatus_Look &) = default;
};

TStatus_Look Init_Look(std::int32_t Code);
TStatus_Look Firmware_Look(std::uint8_t Code);
TStatus_Look Project_Look(std::uint8_t Code);

// The bar's value for a reported progress: above 100 is a full bar, below 0
// an empty one.
int Progress_Bar_Value(std::int32_t Progress_Value);
