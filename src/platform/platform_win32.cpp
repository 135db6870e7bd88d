// The platform layer on Windows (64-bit, built with mingw-w64): the parts every service
// shares, the standard handles and streams. The files are in files_win32.cpp, the console
// and the interrupt in console_win32.cpp.
//
// Handles are small integers naming slots of a table of system handles: 0, 1 and 2 stand for
// the standard handles, files the program opens take slots from 3 up, so 0 never names one.
// Paths and names arrive as bytes in the ANSI code page, as DOS gave them in its code page,
// and are widened for the system calls; the start path and the current directory come from
// the system in wide form and are remembered so, so that a folder whose name the code page
// cannot spell still works.
//
// Ctrl-C and Ctrl-Break reach a console control handler that the system runs on a thread of
// its own while the main thread goes on. The two are kept apart by an "ending" flag that only
// one side can take: the handler takes it before it cleans up, and exit_process takes it
// before the program ends by itself. Calls that change files count themselves busy; once the
// flag is taken they stop the main thread at their entry, and the handler waits for any that
// is under way to finish, so that no file is created, renamed or closed behind its back.
#include "platform/platform.h"
#include "platform/seams.h"
#include "platform/win32_internal.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

namespace plat {

namespace win32 {

void (*g_interrupt_handler)() = nullptr;

// ---- the ending flag and the busy count ----

volatile LONG g_ending = 0;
volatile LONG g_busy = 0;

[[noreturn]] void park() {
    for (;;) Sleep(INFINITE);
}

void stop_if_ending() {
    if (InterlockedCompareExchange(&g_ending, 0, 0) != 0) park();
}

// ---- the handle table ----

slot g_slots[SLOT_COUNT];

handle take_slot(HANDLE os, bool created) {
    for (int i = FIRST_FILE_SLOT; i < SLOT_COUNT; ++i) {
        if (InterlockedCompareExchangePointer(const_cast<PVOID volatile*>(&g_slots[i].os), os,
                                              nullptr) == nullptr) {
            g_slots[i].created = created ? 1 : 0;
            return i;
        }
    }
    CloseHandle(os);
    return -1;
}

HANDLE os_handle(handle h) {
    if (h >= 0 && h < FIRST_FILE_SLOT) {
        static const DWORD which[FIRST_FILE_SLOT] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                     STD_ERROR_HANDLE};
        return GetStdHandle(which[h]);
    }
    if (h < FIRST_FILE_SLOT || h >= SLOT_COUNT) return INVALID_HANDLE_VALUE;
    HANDLE os = g_slots[h].os;
    return os == nullptr ? INVALID_HANDLE_VALUE : os;
}

// Frees a slot and closes its handle; whichever thread frees the slot first closes it, so
// closing twice, or from both threads at once, closes once.
void release_slot(handle h) {
    if (h < FIRST_FILE_SLOT || h >= SLOT_COUNT) return;
    HANDLE os = static_cast<HANDLE>(
        InterlockedExchangePointer(const_cast<PVOID volatile*>(&g_slots[h].os), nullptr));
    if (os != nullptr) CloseHandle(os);
}

// ---- paths ----

namespace {

// Appends the wide form of length bytes of text to out, which holds used characters; false,
// with out empty, when it does not fit.
bool append_wide(wchar_t* out, size_t used, const char* text, size_t length) {
    out[used] = L'\0';
    if (length == 0) return true;
    if (length > PATH_ROOM) {
        out[0] = L'\0';
        return false;
    }
    int room = static_cast<int>(PATH_ROOM - 1 - used);
    int n = room <= 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out + used, room);
    if (n <= 0) {
        out[0] = L'\0';
        return false;
    }
    out[used + static_cast<size_t>(n)] = L'\0';
    return true;
}

}  // namespace

// The bytes of a wide text in the ANSI code page, written to out (PATH_ROOM bytes); false,
// with out empty, when they do not fit. *exact is false when some character had to be
// replaced.
bool narrow_from(const wchar_t* wide, char* out, bool* exact) {
    *exact = true;
    out[0] = '\0';
    if (wide[0] == L'\0') return true;
    BOOL replaced = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out,
                                static_cast<int>(PATH_ROOM), nullptr, &replaced);
    if (n <= 0) {
        out[0] = '\0';
        return false;
    }
    *exact = !replaced;
    return true;
}

// Paths the system gave in wide form that the code page could not spell: the start path,
// taken whole, and the current directory, taken as the front of longer paths. Empty when
// there is none.
char g_cwd_narrow[PATH_ROOM];
wchar_t g_cwd_wide[PATH_ROOM];
namespace {
char g_start_narrow[PATH_ROOM];
wchar_t g_start_wide[PATH_ROOM];
}  // namespace

wide_path widen(const char* path) {
    wide_path wide;
    wide.text[0] = L'\0';
    if (g_start_wide[0] != L'\0' && strcmp(g_start_narrow, path) == 0) {
        memcpy(wide.text, g_start_wide, sizeof wide.text);
        return wide;
    }
    size_t cwd_len = strlen(g_cwd_narrow);
    if (g_cwd_wide[0] != L'\0' && strncmp(path, g_cwd_narrow, cwd_len) == 0) {
        size_t used = wcslen(g_cwd_wide);
        memcpy(wide.text, g_cwd_wide, (used + 1) * sizeof(wchar_t));
        append_wide(wide.text, used, path + cwd_len, strlen(path + cwd_len));
        return wide;
    }
    append_wide(wide.text, 0, path, strlen(path));
    return wide;
}

// The program's own path in wide form, written to out (PATH_ROOM characters); false when
// the system does not tell it or it does not fit.
bool module_path(wchar_t* out) {
    DWORD n = GetModuleFileNameW(nullptr, out, static_cast<DWORD>(PATH_ROOM));
    if (n == 0 || n >= PATH_ROOM) {
        out[0] = L'\0';
        return false;
    }
    out[n] = L'\0';
    return true;
}

// The program's own path in the code page, written to out (PATH_ROOM bytes); one the code
// page cannot spell is kept with its wide form, which widen then gives back for it.
bool narrow_module_path(const wchar_t* wide, char* out) {
    bool exact = true;
    if (!narrow_from(wide, out, &exact)) return false;
    if (!exact) {
        memcpy(g_start_narrow, out, PATH_ROOM);
        memcpy(g_start_wide, wide, sizeof g_start_wide);
    }
    return true;
}

}  // namespace win32

using namespace win32;

bool standard_handle_closed(handle h) {
    static const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    if (h < 0 || h > 2) return false;
    HANDLE os = GetStdHandle(which[h]);
    return os == nullptr || os == INVALID_HANDLE_VALUE;
}

void ensure_standard_handles() {
    static const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    FILE* streams[3] = {stdin, stdout, stderr};
    for (int i = 0; i < 3; ++i) {
        HANDLE h = GetStdHandle(which[i]);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) {
            HANDLE nul = CreateFileW(L"NUL", i == 0 ? GENERIC_READ : GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (nul != INVALID_HANDLE_VALUE) SetStdHandle(which[i], nul);
            FILE* reopened = freopen("NUL", i == 0 ? "r" : "w", streams[i]);
            (void)reopened;
        }
    }
    // Text mode, as DOS wrote: "\n" goes out as CR LF.
    _setmode(_fileno(stdout), _O_TEXT);
    _setmode(_fileno(stderr), _O_TEXT);
}

void start_path(const char* argv0, char* out) {
    wide_path wide;
    if (module_path(wide.text) && narrow_module_path(wide.text, out)) return;
    out[0] = '\0';
    if (argv0 != nullptr) copy_path(out, PATH_ROOM, argv0);
}

FILE* open_null_stream() {
    if (seam::fail_null_device) return nullptr;
    return fopen("NUL", "a");
}

void write_text(FILE* stream, const char* text) {
    stop_if_ending();
    fputs(text, stream);
    fflush(stream);
}

// The C library's own printf: mingw-w64 would otherwise bring one of its own into every
// program that formats a message, some 20 KB, for conversions that both print alike.
void write_formatted(FILE* stream, const char* format, va_list args) { __ms_vfprintf(stream, format, args); }

}  // namespace plat
