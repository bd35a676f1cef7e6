#pragma once
// Time as a seam: monotonic milliseconds and a pause. Whatever waits or
// measures a limit (the ping check, the wait for the updater, the update
// engine) reads the time from a Clock, so that a test runs a 10-second limit
// in virtual time (tests/support/Virtual_Clock.h) and asserts it to the
// millisecond.

#include <chrono>
#include <cstdint>
#include <thread>

class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes back.
  virtual std::int64_t Now_Ms() = 0;
  // Blocks the calling thread for Ms milliseconds.
  virtual void Pause(std::int64_t Ms) = 0;
};

// The real one: the system's steady clock.
class TSteady_Clock : public Clock {
public:
  std::int64_t Now_Ms() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void Pause(std::int64_t Ms) override {
    if (Ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
  }
};
