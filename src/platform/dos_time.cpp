// File times for DOS from seconds since 1970 and the TZ setting.
#include "platform/dos_time.h"

namespace plat {
namespace dos {

namespace {

constexpr int64_t DAY = 86400;

struct zone {
    int32_t west;  // seconds west of UTC in standard time
    bool daylight;
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

zone parse_tz(const char* tz) {
    if (tz == nullptr || tz[0] == '\0') return {8 * 3600, true};  // eight hours west, with daylight-saving time
    const char* p = tz;
    while (is_letter(*p)) ++p;
    int sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    int32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && is_digit(*p); ++i) {
        while (is_digit(*p)) parts[i] = parts[i] * 10 + (*p++ - '0');
        if (*p != ':') break;
        ++p;
    }
    return {sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]), is_letter(*p)};
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct civil {
    int64_t year;
    unsigned month, day;
};

civil civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// 0 for Sunday.
unsigned weekday(int64_t days) { return static_cast<unsigned>(((days % 7) + 11) % 7); }

// The day (since 1970) of the n-th Sunday of a month, or of its last Sunday for n = 0.
int64_t sunday(int64_t year, unsigned month, unsigned n) {
    if (n == 0) {
        int64_t next_first = month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, month + 1, 1);
        int64_t last = next_first - 1;
        return last - weekday(last);
    }
    int64_t first = days_from_civil(year, month, 1);
    return first + (7 - weekday(first)) % 7 + 7 * (n - 1);
}

// Whether daylight-saving time is in force at this local standard time.
bool in_daylight_time(int64_t standard) {
    int64_t days = standard >= 0 ? standard / DAY : (standard - DAY + 1) / DAY;
    int64_t year = civil_from_days(days).year;
    int64_t begin, end;
    if (year >= 2007) {
        begin = sunday(year, 3, 2);
        end = sunday(year, 11, 1);
    } else if (year >= 1987) {
        begin = sunday(year, 4, 1);
        end = sunday(year, 10, 0);
    } else {
        begin = sunday(year, 4, 0);
        end = sunday(year, 10, 0);
    }
    // From 2:00 standard time to 2:00 daylight-saving time, which is 1:00 standard time.
    return standard >= begin * DAY + 2 * 3600 && standard < end * DAY + 3600;
}

}  // namespace

int32_t local_offset(int64_t seconds, const char* tz) {
    zone z = parse_tz(tz);
    int64_t standard = seconds - z.west;
    return -z.west + (z.daylight && in_daylight_time(standard) ? 3600 : 0);
}

file_stamp file_stamp_of(int64_t seconds, const char* tz) {
    int64_t local = seconds + local_offset(seconds, tz);
    int64_t days = local >= 0 ? local / DAY : (local - DAY + 1) / DAY;
    int64_t in_day = local - days * DAY;
    civil c = civil_from_days(days);
    if (c.year < 1980 || c.year > 2107) return {false, 0, 0};
    unsigned hour = static_cast<unsigned>(in_day / 3600);
    unsigned minute = static_cast<unsigned>(in_day / 60 % 60);
    unsigned second = static_cast<unsigned>(in_day % 60);
    uint16_t date = static_cast<uint16_t>((static_cast<unsigned>(c.year - 1980) << 9) | (c.month << 5) | c.day);
    uint16_t time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    return {true, date, time};
}

}  // namespace dos
}  // namespace plat
