// The interval timer of the refresh loops: pictures start one interval
// apart, and the process sleeps (never polls) until the next one is due. Built on the monotonic clock and an absolute sleep, so changes
// of the wall clock do not disturb it.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/settings.h"

namespace orbvis {

// The refresh interval in hundredths of a second, from `wait` (seconds,
// and it stays seconds: every loop asks for its interval here) or, with
// `neat`, from the picture size and the time warp; saturates rather than
// overflowing.
int64_t refresh_interval_hundredths(const Settings& settings);

// One loop's timer; a new one has run out already.
struct IntervalTimer {
  timespec deadline{};  // on the monotonic clock

  IntervalTimer();
  // Arms the timer to run out `hundredths` hundredths of a second from now.
  void start(int64_t hundredths);
  // Sleeps until the timer has run out; returns at once if it already has.
  void wait() const;
  // Sleeps until the timer runs out, or for at most `hundredths`
  // hundredths of a second; true when the timer has run out.
  bool wait_for(int64_t hundredths) const;
  // Milliseconds until the timer runs out (rounded up), 0 when it has; at
  // most `cap`.
  int left_ms(int cap) const;
};

}  // namespace orbvis
