// Dates as people write them, for -time: YYYY-MM-DD, optionally followed
// by T (or one blank) and HH:MM or HH:MM:SS, then optionally Z or, after a
// time, the offset of that local time from UTC (+01:00, -0500, +05), with
// white space around allowed; turned into seconds since 1970-01-01
// 00:00:00 UTC. Without an offset the date is in UTC.
#pragma once

#include <cstdint>

namespace orbvis {

// False (and `seconds` unchanged) when `text` is no such date or names a
// day, hour, minute or second that does not exist.
bool read_utc_date(const char* text, int64_t& seconds);

// Days from 1970-01-01 to the given day of the proleptic Gregorian
// calendar (negative before it).
int64_t days_from_civil(int64_t year, int month, int day);

}  // namespace orbvis
