#pragma once
// The four status values the engine reports, and which line an operation
// reports on. The engine changes the values and then reports all four at
// once, in order, through the window's callback.

#include "updater/job/Status_Lines.h"
#include "updater/job/Job_Model.h"

#include <cstdint>

// 100 * Done / Total rounded to the nearest integer, a half to the even
// neighbour. The last, padded block of a transfer gives more than 100; that
// value is reported as it is. A transfer of nothing counts as complete.
std::int32_t Progress_Percent(std::int64_t Done, std::int64_t Total);

class TEngine_Status {
public:
  TEngine_Status(const TStatus_Report &Start, TStatus_Callback Callback);

  const TStatus_Report &Values() const { return Values_; }

  void Set_Init(std::int32_t Code) { Values_.Status_Init = Code; }
  // The operation's state: the FIRMWARE line for bank type 1, the PROJECT
  // line for every other.
  void Set_Operation(const TOperation &Operation, std::uint8_t Code);
  // The Waiting mark alone goes to the PROJECT line only for bank type 2,
  // so an operation of another type shows it on the FIRMWARE line.
  void Set_Waiting(const TOperation &Operation);
  void Set_Progress(std::int32_t Value) { Values_.Progress_Value = Value; }

  // Hands a copy of the four values to the callback.
  void Report() const;

private:
  TStatus_Report Values_;
  TStatus_Callback Callback_;
};
