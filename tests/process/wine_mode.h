// The process tests against the Windows build: the programs run under wine, and what they
// write in text mode (CR LF) is turned back into the line feeds the expected texts hold.
// Chosen by the environment, so that the same test binary serves both builds:
//   ZAF_TEST_WINE  the wine loader; when set, the mode is on
//   ZAF_TEST_SFX   the Windows stub (zaf-sfx.exe), used in place of the built one
//   ZAF_TEST_PACK  optional: zaf-pack.exe, run in place of the built zaf-pack
#pragma once

#include <string>

#include "process/harness.h"

namespace proc::wine {

bool active();
// Whether zaf-pack itself runs as zaf-pack.exe under wine (ZAF_TEST_PACK), where a file cannot
// be named like a device or hold a control byte in its name.
bool pack_is_windows();
// The stub the self-extracting files are made from.
std::string stub_path();
// Changes a run of a Windows program (a file that starts with "MZ", or zaf-pack when
// ZAF_TEST_PACK is set) into a run of wine with that program. Windows gives a program its
// own path, so the argv[0] chosen is not passed on. True when the run was changed.
bool adapt(run_options* opt);
// The text a Windows program wrote, with each CR LF made a line feed. A line feed that no
// CR precedes is a fault of the program's text mode and fails the test.
std::string from_windows_text(const std::string& captured, const char* what);
// While set, from_windows_text leaves the text as it came, for tests of the CR LF itself.
void keep_raw_text(bool keep);
// The drive letter under which wine shows a path of this system; '?' when none does.
char drive_of_path(const std::string& path);
// The path as a Windows program under wine sees it ("Z:\\tmp\\..."); empty when no drive shows it.
std::string windows_path(const std::string& path);

}  // namespace proc::wine
