// The platform layer on Windows (64-bit, built with mingw-w64).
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

#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

namespace plat {

namespace {

void (*g_interrupt_handler)() = nullptr;

// ---- the ending flag and the busy count ----

volatile LONG g_ending = 0;
volatile LONG g_busy = 0;

[[noreturn]] void park() {
    for (;;) Sleep(INFINITE);
}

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

void stop_if_ending() {
    if (InterlockedCompareExchange(&g_ending, 0, 0) != 0) park();
}

// ---- the handle table ----

const int FIRST_FILE_SLOT = 3;
const int SLOT_COUNT = 256;

struct slot {
    HANDLE volatile os;     // nullptr when free
    volatile LONG created;  // made by create_exclusive: deleted if the run is interrupted
};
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

// A path in wide form for a system call. A path too long for it is left empty, which every
// call refuses as it refuses a name that does not exist.
struct wide_path {
    wchar_t text[PATH_ROOM];
};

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
char g_start_narrow[PATH_ROOM], g_cwd_narrow[PATH_ROOM];
wchar_t g_start_wide[PATH_ROOM], g_cwd_wide[PATH_ROOM];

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

// ---- the console ----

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

// The current directory in wide form, written to out (PATH_ROOM characters); false when the
// system does not tell it or it does not fit.
bool wide_current_directory(wchar_t* out) {
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(PATH_ROOM), out);
    if (n == 0 || n >= PATH_ROOM) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

int drive_from_path(const wchar_t* path) {
    wchar_t c = path[0];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c >= L'A' && c <= L'Z' && path[1] == L':') return c - L'A';
    return -1;
}

// Seconds since 1970 from a FILETIME (100-nanosecond units since 1601), both UTC.
const int64_t EPOCH_DIFFERENCE = 11644473600LL;

int64_t unix_seconds(const FILETIME& ft) {
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    return static_cast<int64_t>(v.QuadPart / 10000000ULL) - EPOCH_DIFFERENCE;
}

// 100-nanosecond units since 1601, as the system keeps them.
uint64_t stamp_of(const FILETIME& ft) {
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    return v.QuadPart;
}

// What an open file's handle tells of it: its kind, size and times, and the volume serial and
// file index that tell it from every other file. The change time comes from the basic
// information, which holds it beside the times the older call gives.
bool facts_from_handle(HANDLE os, file_facts* out) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(os, &info)) return false;
    out->regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    out->size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out->mod_time = unix_seconds(info.ftLastWriteTime);
    out->device = info.dwVolumeSerialNumber;
    out->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out->mod_stamp = stamp_of(info.ftLastWriteTime);
    FILE_BASIC_INFO basic;
    out->change_stamp = GetFileInformationByHandleEx(os, FileBasicInfo, &basic, sizeof basic)
                            ? static_cast<uint64_t>(basic.ChangeTime.QuadPart)
                            : 0;
    return true;
}

}  // namespace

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

handle open_read(const char* path) {
    HANDLE os = CreateFileW(widen(path).text, GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (os == INVALID_HANDLE_VALUE) return -1;
    return take_slot(os, false);
}

create_result create_exclusive(const char* path, handle* out) {
    busy_call busy;
    wide_path wide = widen(path);
    // CREATE_NEW fails on any existing name, a link or reparse point included, so the file
    // is never written through something planted under the name. Sharing deletion lets the
    // interrupt delete it while it is open.
    HANDLE os = CreateFileW(wide.text, GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (os == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NAME_TAKEN;
        // A directory of that name, or a file waiting to be deleted, refuses with access
        // denied: the name is taken all the same.
        if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(wide.text) != INVALID_FILE_ATTRIBUTES)
            return NAME_TAKEN;
        return CREATE_FAILED;
    }
    handle h = take_slot(os, true);
    if (h < 0) {
        DeleteFileW(wide.text);
        return CREATE_FAILED;
    }
    *out = h;
    return CREATED;
}

unsigned read(handle h, void* buf, unsigned count) {
    if (count > 65535) count = 65535;
    DWORD got = 0;
    if (!ReadFile(os_handle(h), buf, count, &got, nullptr)) return 0;
    return static_cast<unsigned>(got);
}

unsigned write(handle h, const void* buf, unsigned count) {
    busy_call busy;
    if (count > 65535) count = 65535;
    DWORD put = 0;
    if (!WriteFile(os_handle(h), buf, count, &put, nullptr)) return 0;
    return static_cast<unsigned>(put);
}

unsigned write_two(handle h, const void* a, unsigned count_a, const void* b, unsigned count_b) {
    // Two calls: a gathering write needs unbuffered files here.
    if (count_a + count_b > 65535) return 0;
    unsigned put = count_a == 0 ? 0 : write(h, a, count_a);
    if (put < count_a) return put;
    return put + (count_b == 0 ? 0 : write(h, b, count_b));
}

int64_t seek(handle h, int64_t offset, seek_origin origin) {
    DWORD method = origin == FROM_START ? FILE_BEGIN : origin == FROM_CURRENT ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(os_handle(h), distance, &position, method)) return -1;
    return position.QuadPart;
}

void close(handle h) {
    busy_call busy;
    release_slot(h);
}

void remove_file(const char* path) {
    busy_call busy;
    DeleteFileW(widen(path).text);
}

// MoveFileEx replaces an existing file of the target name in one step.
bool replace_file(const char* from, const char* to) {
    busy_call busy;
    return MoveFileExW(widen(from).text, widen(to).text, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool reserve_space(handle, uint64_t, uint64_t) {
    // NTFS finds room for a growing file in large runs already.
    return false;
}

void release_reserved_space(handle) {}

void set_file_time(handle h, int32_t mod_time) {
    busy_call busy;
    ULARGE_INTEGER v;
    v.QuadPart = static_cast<ULONGLONG>((static_cast<int64_t>(mod_time) + EPOCH_DIFFERENCE) * 10000000LL);
    FILETIME ft;
    ft.dwLowDateTime = v.LowPart;
    ft.dwHighDateTime = v.HighPart;
    SetFileTime(os_handle(h), nullptr, nullptr, &ft);
}

void current_directory(char* out) {
    out[0] = '\0';
    g_cwd_narrow[0] = '\0';
    g_cwd_wide[0] = L'\0';
    // Without it, or with one too long to hold a name after it, names are relative to the
    // current directory.
    wide_path wide;
    if (!wide_current_directory(wide.text)) return;
    size_t length = wcslen(wide.text);
    if (length == 0) return;
    if (wide.text[length - 1] != L'\\') {
        if (length + 1 >= PATH_ROOM) return;
        wide.text[length++] = L'\\';
        wide.text[length] = L'\0';
    }
    bool exact = true;
    if (!narrow_from(wide.text, out, &exact)) return;
    if (strlen(out) + 12 >= PATH_ROOM) {
        out[0] = '\0';
        return;
    }
    if (!exact) {
        memcpy(g_cwd_narrow, out, PATH_ROOM);
        memcpy(g_cwd_wide, wide.text, sizeof g_cwd_wide);
    }
}

int drive_of(handle h) {
    wchar_t path[MAX_PATH + 8];
    DWORD n = GetFinalPathNameByHandleW(os_handle(h), path, MAX_PATH + 8, VOLUME_NAME_DOS);
    if (n > 0 && n < MAX_PATH + 8) {
        // "\\?\C:\..." for a file on a drive; "\\?\UNC\..." has none.
        const wchar_t* p = wcsncmp(path, L"\\\\?\\", 4) == 0 ? path + 4 : path;
        int drive = drive_from_path(p);
        if (drive >= 0) return drive;
    }
    wide_path cwd;
    int drive = wide_current_directory(cwd.text) && wcslen(cwd.text) >= 2 ? drive_from_path(cwd.text) : -1;
    return drive >= 0 ? drive : 2;
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

bool is_safe_file_name(const char* name) {
    if (name[0] == '\0') return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    if (strpbrk(name, "/\\:") != nullptr) return false;
    // Characters no Windows file name may hold: the name could be extracted but never
    // installed, and the temporary file would be left behind.
    for (const char* p = name; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < 32 || strchr("<>\"|?*", *p) != nullptr) return false;
    char last = name[strlen(name) - 1];
    if (last == '.' || last == ' ') return false;
    return !is_windows_device_name(name);
}

name_facts probe_name(const char* path) {
    name_facts facts{false, true, false};
    DWORD attributes = GetFileAttributesW(widen(path).text);
    if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        // A directory cannot be opened as a file here, so the existence test does not see it;
        // it cannot be replaced all the same.
        facts.replaceable = false;
        facts.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return facts;
    }
    handle h = open_read(path);
    if (h >= 0) {
        facts.exists = true;
        close(h);
    }
    return facts;
}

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

bool file_info(const char* path, file_facts* out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).text, GetFileExInfoStandard, &data)) return false;
    out->regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    out->size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out->mod_time = unix_seconds(data.ftLastWriteTime);
    out->device = 0;
    out->inode = 0;
    out->mod_stamp = stamp_of(data.ftLastWriteTime);
    out->change_stamp = 0;
    // A handle that may do nothing but be asked, for the identity and the change time.
    HANDLE os = CreateFileW(widen(path).text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (os != INVALID_HANDLE_VALUE) {
        file_facts by_handle;
        if (facts_from_handle(os, &by_handle)) {
            out->device = by_handle.device;
            out->inode = by_handle.inode;
            out->change_stamp = by_handle.change_stamp;
        }
        CloseHandle(os);
    }
    return true;
}

bool handle_info(handle h, file_facts* out) { return facts_from_handle(os_handle(h), out); }

path_kind kind_of_path(const char* path) {
    DWORD attributes = GetFileAttributesW(widen(path).text);
    if (attributes == INVALID_FILE_ATTRIBUTES) return PATH_ABSENT;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PATH_LINK;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PATH_DIRECTORY;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PATH_OTHER;
    return PATH_REGULAR;
}

bool same_file(const char* a, const char* b) {
    file_facts fa, fb;
    if (!file_info(a, &fa) || !file_info(b, &fb)) return false;
    return fa.inode != 0 && fa.device == fb.device && fa.inode == fb.inode;
}

// Windows runs a file by its name's extension; there is no bit to set.
bool make_executable(const char* path) {
    return GetFileAttributesW(widen(path).text) != INVALID_FILE_ATTRIBUTES;
}

bool own_executable_path(char* out) {
    wide_path wide;
    if (module_path(wide.text) && narrow_module_path(wide.text, out)) return true;
    out[0] = '\0';
    return false;
}

bool change_directory(const char* path) { return SetCurrentDirectoryW(widen(path).text) != 0; }

handle open_null_output() {
    HANDLE os = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (os == INVALID_HANDLE_VALUE) return -1;
    return take_slot(os, false);
}

bool stderr_is_terminal() {
    DWORD mode = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    return err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) == FILE_TYPE_CHAR &&
           GetConsoleMode(err, &mode) != 0;
}

bool is_directory(const char* path) {
    DWORD attributes = GetFileAttributesW(widen(path).text);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace plat
