#pragma once
// What a run did with each operation of the list it ran, as the report of
// a production line names it: the image, where it went, whether it went
// into the device to its end and how that is known.

#include <QString>

#include <cstdint>
#include <vector>

class TEngine_Context;

// How what an operation wrote is known to be in the device, beyond the
// acknowledgement of each block.
enum class TVerified : std::uint8_t {
  No,
  Read_Back,  // read back whole and compared with the image
  Proven,     // its doubtful part was read back and found in the device
};

struct TOperation_Outcome {
  QString List;  // "main", "ESP32", "STM32" or "IMXRT"
  int Index = 0;  // in that list, from 0
  QString File;   // the image it writes; in a read-back job, the bank file
  std::int64_t Start_Address = 0;
  bool Written = false;  // the image went into the device to its end
  TVerified Verified = TVerified::No;
};

// Every operation of the list the run works through, in order, as the run
// has left it (an operation it did not reach wrote nothing).
std::vector<TOperation_Outcome> Operation_Outcomes(const TEngine_Context &E);
