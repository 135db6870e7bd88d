// Calendar arithmetic on the proleptic Gregorian calendar, so that every 32-bit time, before
// 1970 included, has its date without asking the system's time-zone rules.
#include "time_text.h"

#include <cstdio>

namespace {

// The civil date of a day count from 1970-01-01 (eras of 400 years of 146097 days).
void civil_from_days(int64_t days, int64_t* year, int* month, int* day) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;                                   // 0..146096
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0..365
    int64_t mp = (5 * doy + 2) / 153;                                     // 0..11, from March
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

std::string utc_time_text(int64_t seconds) {
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;  // 0..86399
    int64_t year;
    int month, day;
    civil_from_days(days, &year, &month, &day);
    char text[40];
    snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(year), month, day,
             static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}
