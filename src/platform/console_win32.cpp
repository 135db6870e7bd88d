// The Windows layer's console and interrupt: one key without echo, the console control
// handler that Ctrl-C and Ctrl-Break reach on a thread of its own, and the two ways the
// process ends.
#include "platform/platform.h"
#include "platform/seams.h"
#include "platform/win32_internal.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>

namespace plat {

using namespace win32;

namespace {

// The console input mode saved by read_key while it has the console in key mode, so that an
// interrupt arriving during the read can put it back.
HANDLE g_key_console = nullptr;
DWORD g_saved_mode = 0;
volatile LONG g_mode_changed = 0;

bool is_console_input(HANDLE in, DWORD* mode) {
    return in != nullptr && in != INVALID_HANDLE_VALUE && GetFileType(in) == FILE_TYPE_CHAR &&
           GetConsoleMode(in, mode) != 0;
}

// Keys that only change the next key (Shift, Ctrl, Alt, the lock keys): the read goes on.
bool is_modifier(WORD vk) {
    switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case VK_LWIN: case VK_RWIN: case VK_LSHIFT: case VK_RSHIFT:
    case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
        return true;
    default:
        return false;
    }
}

int read_console_key(HANDLE in) {
    for (;;) {
        INPUT_RECORD rec;
        DWORD got = 0;
        if (!ReadConsoleInputA(in, &rec, 1, &got) || got == 0) return -1;
        if (rec.EventType != KEY_EVENT || !rec.Event.KeyEvent.bKeyDown) continue;
        unsigned char c = static_cast<unsigned char>(rec.Event.KeyEvent.uChar.AsciiChar);
        if (c != 0) return c;
        if (is_modifier(rec.Event.KeyEvent.wVirtualKeyCode)) continue;
        // A function key, an arrow and the like: DOS gave a zero and then a second code,
        // which is part of the same key; here the key comes as one record.
        return -1;
    }
}

// ---- interrupts ----

// Deletes every file made by create_exclusive that is still open: a temporary file whose
// handle the program had not yet recorded for its own clean-up goes too. Through the handle,
// so no path is converted and nothing is allocated.
void delete_created_files() {
    for (int i = FIRST_FILE_SLOT; i < SLOT_COUNT; ++i) {
        if (!g_slots[i].created) continue;
        HANDLE os = static_cast<HANDLE>(
            InterlockedExchangePointer(const_cast<PVOID volatile*>(&g_slots[i].os), nullptr));
        if (os == nullptr) continue;
        FILE_DISPOSITION_INFO gone;
        gone.DeleteFile = TRUE;
        SetFileInformationByHandle(os, FileDispositionInfo, &gone, sizeof gone);
        CloseHandle(os);
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: case CTRL_BREAK_EVENT: case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT: case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    // Only one side ends the run: a second Ctrl-C, or the program already on its way out,
    // leaves it to the side that took the flag.
    if (InterlockedExchange(&g_ending, 1) != 0) return TRUE;
    while (InterlockedCompareExchange(&g_busy, 0, 0) != 0) Sleep(1);
    if (g_interrupt_handler) g_interrupt_handler();
    exit_from_interrupt(1);
}

}  // namespace

int read_key() {
    stop_if_ending();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!is_console_input(in, &mode)) {
        unsigned char c;
        DWORD got = 0;
        if (!ReadFile(in, &c, 1, &got, nullptr) || got != 1) return -1;
        return c;
    }
    // Key mode: no echo, no line editing, Ctrl-C still an interrupt. Keys typed ahead stay.
    g_key_console = in;
    g_saved_mode = mode;
    InterlockedExchange(&g_mode_changed, 1);
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT);
    int key = read_console_key(in);
    SetConsoleMode(in, g_saved_mode);
    InterlockedExchange(&g_mode_changed, 0);
    return key;
}

void install_interrupt(void (*handler)()) {
    g_interrupt_handler = handler;
    // Ctrl-C may have been disabled for this process by the one that started it; DOS always
    // honoured it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The console control handler deletes every file that create_exclusive made and that is still
// open, so a temporary file not yet registered for clean-up is never left behind: nothing
// needs holding off here.
void hold_interrupts() {}
void release_interrupts() {}

void time_of_day(unsigned* seconds, unsigned* hundredths) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    *seconds = static_cast<unsigned>(now.wSecond) % 60;
    *hundredths = static_cast<unsigned>(now.wMilliseconds / 10);
}

// From the handler's thread: no stdio, no heap. The path is widened on the stack.
void close_safe(handle h) { release_slot(h); }

void remove_file_safe(const char* path) {
    wchar_t wide[MAX_PATH + 1];
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH + 1);
    if (n > 0) DeleteFileW(wide);
}

void exit_process(int status) {
    fflush(nullptr);
    if (seam::exit_hook) seam::exit_hook(status);
    // An interrupt that has begun to end the run finishes it, with its own status.
    if (InterlockedExchange(&g_ending, 1) != 0) park();
    exit(status & 0xFF);
}

void exit_from_interrupt(int status) {
    if (InterlockedCompareExchange(&g_mode_changed, 0, 0) != 0)
        SetConsoleMode(g_key_console, g_saved_mode);
    delete_created_files();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status & 0xFF));
    park();
}

}  // namespace plat
