// The names Windows opens as devices, decided on every system: reserved base names with any
// extension, trailing spaces and dots stripped, the console and clock names, and the serial
// and printer ports with every digit Windows accepts, superscripts included.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

struct device_case {
    const char* name;
    bool device;
};

const device_case DEVICE_CASES[] = {
    // The reserved names, in any case, alone or with an extension.
    {"CON", true}, {"con", true}, {"PRN", true}, {"AUX", true}, {"NUL", true},
    {"nul.txt", true}, {"AUX.DAT", true}, {"COM1.A.B", true},
    // Spaces before the extension and trailing spaces or dots are stripped by the system.
    {"CON .TXT", true}, {"NUL .TXT", true}, {"AUX  .X", true}, {"COM1 .TXT", true},
    {"NUL.", true}, {"NUL ", true}, {"CON. .", true},
    // The console, the clock, and the ports numbered 0 to 9.
    {"CONIN$", true}, {"conout$", true}, {"CONOUT$.TXT", true}, {"CLOCK$", true},
    {"COM0", true}, {"COM9", true}, {"LPT0", true}, {"lpt9.log", true},
    // Superscript one, two and three, in the ANSI code page and in UTF-8.
    {"COM\xB9", true}, {"LPT\xB2.X", true}, {"COM\xB3", true}, {"COM\xC2\xB9", true}, {"LPT\xC2\xB3.TXT", true},
    // Names that only resemble them.
    {"COM10", false}, {"LPT", false}, {"COM", false}, {"COMA", false}, {"NULL", false},
    {"CONFIG.SYS", false}, {"LPT.TXT", false}, {"CONIN$X", false}, {"CLOCK", false},
    {"XCON", false}, {" CON", false}, {"COM\xB4", false}, {"COM\xC2\xB4", false}, {"COM\xC2", false},
    {"", false}, {"...", false}, {"A.CON", false},
};

TEST(WindowsDeviceNames, FollowTheSystemsOwnRules) {
    for (const device_case& c : DEVICE_CASES)
        EXPECT_EQ(plat::is_windows_device_name(c.name), c.device) << '"' << c.name << '"';
}

}  // namespace
