// What the Windows layer's files share (platform_win32.cpp holds them): the ending flag and
// the busy count that keep the console control handler and the main thread apart, the table
// of handles, and the paths in wide form.
#pragma once

#include <cstdint>

#include <windows.h>

#include "platform/platform.h"

namespace plat {
namespace win32 {

extern void (*g_interrupt_handler)();

// The ending flag: taken once, by the handler before it cleans up or by exit_process.
extern volatile LONG g_ending;
// Calls that change files under way.
extern volatile LONG g_busy;

// Waits for the handler to end the process.
[[noreturn]] void park();

// Entry and exit of a call that changes files. A call that finds the run ending waits for
// the handler to end the process.
struct busy_call {
    busy_call() {
        InterlockedIncrement(&g_busy);
        if (InterlockedCompareExchange(&g_ending, 0, 0) != 0) {
            InterlockedDecrement(&g_busy);
            park();
        }
    }
    ~busy_call() { InterlockedDecrement(&g_busy); }
    busy_call(const busy_call&) = delete;
    busy_call& operator=(const busy_call&) = delete;
};

void stop_if_ending();

// The handle table: handles 0, 1 and 2 are the standard ones, files take slots from 3 up.
constexpr int FIRST_FILE_SLOT = 3;
constexpr int SLOT_COUNT = 256;
struct slot {
    HANDLE volatile os;     // nullptr when free
    volatile LONG created;  // made by create_exclusive: deleted if the run is interrupted
};
extern slot g_slots[SLOT_COUNT];

handle take_slot(HANDLE os, bool created);
HANDLE os_handle(handle h);
// Frees a slot and closes its handle; whichever thread frees the slot first closes it.
void release_slot(handle h);

// A path in wide form for a system call; empty when it does not fit.
struct wide_path {
    wchar_t text[PATH_ROOM];
};
// The bytes of a wide text in the ANSI code page, written to out (PATH_ROOM bytes); false,
// with out empty, when they do not fit. *exact is false when some character was replaced.
bool narrow_from(const wchar_t* wide, char* out, bool* exact);
// The wide form of a path the program holds in the code page.
wide_path widen(const char* path);
// The current directory as the system gave it, for widen: set by current_directory when the
// code page cannot spell it.
extern char g_cwd_narrow[PATH_ROOM];
extern wchar_t g_cwd_wide[PATH_ROOM];

// The program's own path in wide form (PATH_ROOM characters), and in the code page (PATH_ROOM
// bytes; one the code page cannot spell is kept with its wide form for widen).
bool module_path(wchar_t* out);
bool narrow_module_path(const wchar_t* wide, char* out);

}  // namespace win32
}  // namespace plat
