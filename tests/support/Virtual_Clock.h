#pragma once
// The Clock of the tests: time stands still until the code under test
// pauses or the test moves it on, so a 10-second limit runs at once and is
// asserted to the millisecond.

#include "common/Clock.h"

#include <cstdint>

class Virtual_Clock : public Clock {
public:
  std::int64_t Now_Ms() override { return Now; }
  void Pause(std::int64_t Ms) override {
    if (Ms > 0)
      Now += Ms;
    ++Pauses;
  }

  std::int64_t Now = 0;
  int Pauses = 0;  // how many times the code under test paused
};
