// Entry times as text: seconds since 1970-01-01 UTC as "YYYY-MM-DD HH:MM:SS", in UTC.
#pragma once

#include <cstdint>
#include <string>

std::string utc_time_text(int64_t seconds);
