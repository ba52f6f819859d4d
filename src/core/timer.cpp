/*
 * Turns the settings into a refresh interval and sleeps towards an absolute deadline on the
 * monotonic clock. The constructor sets that deadline to the present and start() moves it ahead;
 * the waiting methods only read it, so a loop must call start() again for each new interval.
 */
#include "core/timer.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "core/settings.h"

namespace orbvis {

int64_t refresh_interval_hundredths(const Settings& settings) {
  const int64_t cap = INT64_MAX / 100;
  int64_t seconds = settings.run.wait;
  if (settings.run.neat) {
    // Half a day of shown time per smaller side of the picture, in pixels.
    double interval = 86400 / settings.timewarp / 2 /
                      (settings.mag * std::min(settings.wdth, settings.hght));
    // Negated so that NaN takes the cap too; casting NaN or an out-of-range double to int64_t is
    // undefined.
    if (!(interval < static_cast<double>(cap))) interval = static_cast<double>(cap);
    seconds = static_cast<int64_t>(interval);
  }
  // A negative wait becomes 0, and the cap keeps the product below from overflowing.
  seconds = std::clamp<int64_t>(seconds, 0, cap);
  return seconds * 100;
}

IntervalTimer::IntervalTimer() { clock_gettime(CLOCK_MONOTONIC, &deadline); }

void IntervalTimer::start(int64_t hundredths) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (hundredths < 0) hundredths = 0;
  // More than a century of waiting is as good as for ever, and keeps the
  // seconds far from overflowing.
  const int64_t limit = int64_t{100} * 86400 * 365 * 100;
  if (hundredths > limit) hundredths = limit;
  int64_t sec = static_cast<int64_t>(now.tv_sec) + hundredths / 100;
  int64_t nsec = static_cast<int64_t>(now.tv_nsec) + (hundredths % 100) * 10000000;
  // Both parts are under one second, so one carry is enough: 0.7 s plus 50 hundredths gives 1 s
  // and 200000000 ns.
  if (nsec >= 1000000000) {
    sec += 1;
    nsec -= 1000000000;
  }
  deadline.tv_sec = static_cast<time_t>(sec);
  deadline.tv_nsec = static_cast<long>(nsec);
}

void IntervalTimer::wait() const {
  // The deadline is absolute, so resuming after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

int IntervalTimer::left_ms(int cap) const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The limit in start() keeps this within 64 bits: about 3.2e9 s is 3.2e18 ns.
  const int64_t ns = (static_cast<int64_t>(deadline.tv_sec) - now.tv_sec) * 1000000000 +
                     (static_cast<int64_t>(deadline.tv_nsec) - now.tv_nsec);
  if (ns <= 0) return 0;
  return static_cast<int>(std::min<int64_t>((ns + 999999) / 1000000, cap));
}

bool IntervalTimer::wait_for(int64_t hundredths) const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  hundredths = std::clamp<int64_t>(hundredths, 0, 100 * 86400);
  timespec until = now;
  until.tv_sec += static_cast<time_t>(hundredths / 100);
  until.tv_nsec += static_cast<long>((hundredths % 100) * 10000000);
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000;
  }
  // On a tie the deadline wins, and the result is true.
  const bool before_deadline =
      until.tv_sec < deadline.tv_sec || (until.tv_sec == deadline.tv_sec && until.tv_nsec < deadline.tv_nsec);
  const timespec& wake = before_deadline ? until : deadline;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
  return !before_deadline;
}

}  // namespace orbvis
