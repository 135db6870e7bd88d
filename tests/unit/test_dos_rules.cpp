// The DOS layer's rules that need no DOS to run: the file time from seconds since 1970 by the
// TZ setting, the device names and the characters DOS file names cannot hold, and the message
// formatter. Built from the DOS layer's own files (dos_time.cpp, dos_names.cpp,
// dos_format.cpp), which make no DOS call. DOSBox keeps no time that function 5701h sets, so
// the time is tested here.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/dos_format.h"
#include "platform/dos_names.h"
#include "platform/dos_time.h"

namespace {

using plat::dos::file_stamp;
using plat::dos::file_stamp_of;

// Seconds since 1970 of a UTC date and time, counted independently of the code under test.
int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    static const int before_month[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t days = 0;
    for (int y = 1970; y < year; ++y) days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    days += before_month[month - 1] + day - 1;
    if (month > 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ++days;
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

struct local_time {
    int year, month, day, hour, minute, second;
};

// The directory entry's words for a local date and time, seconds in steps of two.
file_stamp words(const local_time& t) {
    return {true, static_cast<uint16_t>((t.year - 1980) << 9 | t.month << 5 | t.day),
            static_cast<uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2)};
}

struct time_case {
    const char* what;
    const char* tz;  // nullptr: not set
    int64_t seconds;
    local_time local;
};

void PrintTo(const time_case& c, std::ostream* os) { *os << c.what; }

class DosFileTime : public ::testing::TestWithParam<time_case> {};

TEST_P(DosFileTime, LocalDateAndTimeWords) {
    const time_case& c = GetParam();
    file_stamp got = file_stamp_of(c.seconds, c.tz);
    file_stamp want = words(c.local);
    ASSERT_TRUE(got.valid);
    EXPECT_EQ(got.date, want.date) << "date";
    EXPECT_EQ(got.time, want.time) << "time";
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DosFileTime,
    ::testing::Values(
        // Without TZ: eight hours west of UTC, with daylight-saving time.
        time_case{"no TZ, winter", nullptr, utc(2010, 1, 1, 0, 0, 0), {2009, 12, 31, 16, 0, 0}},
        time_case{"empty TZ, summer", "", utc(2010, 7, 1, 12, 0, 0), {2010, 7, 1, 5, 0, 0}},
        time_case{"UTC", "UTC0", utc(2010, 1, 1, 0, 0, 0), {2010, 1, 1, 0, 0, 0}},
        time_case{"odd seconds round down", "UTC0", utc(2010, 1, 1, 0, 0, 59), {2010, 1, 1, 0, 0, 58}},
        time_case{"EST5EDT, summer", "EST5EDT", utc(2010, 7, 1, 12, 0, 0), {2010, 7, 1, 8, 0, 0}},
        time_case{"EST5, no daylight time", "EST5", utc(2010, 7, 1, 12, 0, 0), {2010, 7, 1, 7, 0, 0}},
        time_case{"east of UTC", "CET-1", utc(2010, 1, 1, 0, 0, 0), {2010, 1, 1, 1, 0, 0}},
        time_case{"hours and minutes", "IST-5:30", utc(2010, 1, 1, 0, 0, 0), {2010, 1, 1, 5, 30, 0}},
        // From 2007: the second Sunday in March (2010-03-14) to the first in November (11-07).
        time_case{"2010, before the change", nullptr, utc(2010, 3, 14, 9, 59, 58), {2010, 3, 14, 1, 59, 58}},
        time_case{"2010, at the change", nullptr, utc(2010, 3, 14, 10, 0, 0), {2010, 3, 14, 3, 0, 0}},
        time_case{"2010, before the change back", nullptr, utc(2010, 11, 7, 8, 59, 58), {2010, 11, 7, 1, 59, 58}},
        time_case{"2010, at the change back", nullptr, utc(2010, 11, 7, 9, 0, 0), {2010, 11, 7, 1, 0, 0}},
        // 1987 to 2006: the first Sunday in April (2000-04-02) to the last in October (10-29).
        time_case{"2000, second Sunday in March", nullptr, utc(2000, 3, 12, 12, 0, 0), {2000, 3, 12, 4, 0, 0}},
        time_case{"2000, first Sunday in April", nullptr, utc(2000, 4, 2, 10, 0, 0), {2000, 4, 2, 3, 0, 0}},
        time_case{"2000, last Sunday in October", nullptr, utc(2000, 10, 29, 9, 0, 0), {2000, 10, 29, 1, 0, 0}},
        // Before 1987: the last Sunday in April (1985-04-28).
        time_case{"1985, first Sunday in April", nullptr, utc(1985, 4, 7, 12, 0, 0), {1985, 4, 7, 4, 0, 0}},
        time_case{"1985, last Sunday in April", nullptr, utc(1985, 4, 28, 10, 0, 0), {1985, 4, 28, 3, 0, 0}},
        time_case{"the first DOS moment", "UTC0", utc(1980, 1, 1, 0, 0, 0), {1980, 1, 1, 0, 0, 0}},
        time_case{"leap day", "UTC0", utc(2024, 2, 29, 23, 59, 59), {2024, 2, 29, 23, 59, 58}},
        time_case{"the last 32-bit second", "UTC0", 2147483647, {2038, 1, 19, 3, 14, 6}}),
    [](const ::testing::TestParamInfo<time_case>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(DosFileTime, TimesDosCannotHoldAreLeftAlone) {
    EXPECT_FALSE(file_stamp_of(utc(1979, 12, 31, 23, 59, 59), "UTC0").valid);
    // 1980-01-01 07:59:59 UTC is still 1979 eight hours west.
    EXPECT_FALSE(file_stamp_of(utc(1980, 1, 1, 7, 59, 59), nullptr).valid);
    EXPECT_TRUE(file_stamp_of(utc(1980, 1, 1, 8, 0, 0), nullptr).valid);
    EXPECT_FALSE(file_stamp_of(-1, "UTC0").valid);
}

TEST(DosNames, DevicesWithAnyExtensionAndCase) {
    for (const char* name : {"CON", "con", "NUL.TXT", "nul.", "AUX", "PRN.X", "CLOCK$", "clock$.dat", "COM1", "COM9.LOG",
                             "LPT1", "lpt9.txt", "CON .TXT"})
        EXPECT_TRUE(plat::dos::is_device_name(name)) << name;
    for (const char* name : {"COM0", "LPT0", "COM10", "LPT10", "CONX", "CO", "CONSOLE", "NULL.TXT", "COM", "CLOCK",
                             "A.CON", "XNUL", "COMA"})
        EXPECT_FALSE(plat::dos::is_device_name(name)) << name;
}

TEST(DosNames, CharactersNoNameHolds) {
    for (char c : std::string("\"*+,/:;<=>?[\\]|\x01\x1f"))
        EXPECT_FALSE(plat::dos::is_file_name_char(c)) << static_cast<int>(c);
    for (char c : std::string("AZaz09!#$%&'()-@^_`{}~.\x80\xff"))
        EXPECT_TRUE(plat::dos::is_file_name_char(c)) << static_cast<int>(c);
}

void put(void* context, char c) { static_cast<std::string*>(context)->push_back(c); }

std::string format(const char* f, ...) {
    std::string out;
    va_list args;
    va_start(args, f);
    plat::dos::format_text(put, &out, f, args);
    va_end(args);
    return out;
}

TEST(DosFormat, TheConversionsOfTheMessages) {
    EXPECT_EQ(format("Extracting: %-12s  -      ", "A.TXT"), "Extracting: A.TXT         -      ");
    EXPECT_EQ(format("%-12s|", "TWELVECH.TXT"), "TWELVECH.TXT|");
    EXPECT_EQ(format("%-3s|", "LONGER"), "LONGER|") << "a field is never cut";
    EXPECT_EQ(format("\b\b\b\b%3d%%", 5), "\b\b\b\b  5%");
    EXPECT_EQ(format("%3d%%", 100), "100%");
    EXPECT_EQ(format("%3d", 1234), "1234");
    EXPECT_EQ(format("%d of %d", -32768, 300), "-32768 of 300");
    EXPECT_EQ(format("drive %c:", 'A'), "drive A:");
    EXPECT_EQ(format("%5s|%-5d|%u", "ab", 42, 4000000000u), "   ab|42   |4000000000");
    EXPECT_EQ(format("%ld %lld", -5L, -9000000000LL), "-5 -9000000000");
    EXPECT_EQ(format("100%% %s", "done"), "100% done");
    EXPECT_EQ(format("line\n"), "line\n") << "line ends are the stream's business";
}

}  // namespace
