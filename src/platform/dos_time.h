// A file's time on DOS: seconds since 1970-01-01 UTC made into the local date and time words
// of a directory entry, by the rules of the TZ setting as DOS C libraries read it ("EST5EDT":
// a name, the hours west of UTC, and the name of a daylight-saving time when there is one;
// "PST8PDT" when TZ is not set). Daylight-saving time follows the United States' rules of the
// year: from 1987 to 2006 the first Sunday in April to the last Sunday in October, from 2007
// the second Sunday in March to the first Sunday in November, earlier years the last Sunday
// in April to the last Sunday in October, each change at 2:00 local time. Pure code, with no
// DOS call, so that the host's tests check it.
#pragma once

#include <cstdint>

namespace plat {
namespace dos {

struct file_stamp {
    bool valid;     // false: the local time lies before 1980 or after 2107, which DOS cannot hold
    uint16_t date;  // (year - 1980) << 9 | month << 5 | day
    uint16_t time;  // hour << 11 | minute << 5 | second / 2
};

// tz: the TZ setting, or nullptr (or empty) when none is set.
file_stamp file_stamp_of(int64_t seconds_since_1970, const char* tz);

// The offset of local time from UTC in seconds (negative west of Greenwich) at that moment.
int32_t local_offset(int64_t seconds_since_1970, const char* tz);

}  // namespace dos
}  // namespace plat
