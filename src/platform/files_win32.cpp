// The Windows layer's files: opening, creating, reading, writing, seeking, deleting and
// renaming them by the handle table, their times, the current directory and drive, and the
// facts about files the archive tool asks for.
#include "platform/platform.h"
#include "platform/win32_internal.h"

#include <cerrno>
#include <cstring>

#include <windows.h>

namespace plat {

using namespace win32;

namespace {

static_assert(WIN_ERROR_FILE_NOT_FOUND == ERROR_FILE_NOT_FOUND && WIN_ERROR_PATH_NOT_FOUND == ERROR_PATH_NOT_FOUND &&
                  WIN_ERROR_TOO_MANY_OPEN_FILES == ERROR_TOO_MANY_OPEN_FILES &&
                  WIN_ERROR_ACCESS_DENIED == ERROR_ACCESS_DENIED && WIN_ERROR_INVALID_HANDLE == ERROR_INVALID_HANDLE &&
                  WIN_ERROR_NOT_ENOUGH_MEMORY == ERROR_NOT_ENOUGH_MEMORY && WIN_ERROR_OUTOFMEMORY == ERROR_OUTOFMEMORY &&
                  WIN_ERROR_INVALID_DRIVE == ERROR_INVALID_DRIVE && WIN_ERROR_WRITE_PROTECT == ERROR_WRITE_PROTECT &&
                  WIN_ERROR_SHARING_VIOLATION == ERROR_SHARING_VIOLATION &&
                  WIN_ERROR_LOCK_VIOLATION == ERROR_LOCK_VIOLATION && WIN_ERROR_HANDLE_DISK_FULL == ERROR_HANDLE_DISK_FULL &&
                  WIN_ERROR_FILE_EXISTS == ERROR_FILE_EXISTS && WIN_ERROR_BROKEN_PIPE == ERROR_BROKEN_PIPE &&
                  WIN_ERROR_DISK_FULL == ERROR_DISK_FULL && WIN_ERROR_INVALID_NAME == ERROR_INVALID_NAME &&
                  WIN_ERROR_BAD_PATHNAME == ERROR_BAD_PATHNAME && WIN_ERROR_ALREADY_EXISTS == ERROR_ALREADY_EXISTS &&
                  WIN_ERROR_FILENAME_EXCED_RANGE == ERROR_FILENAME_EXCED_RANGE &&
                  WIN_ERROR_FILE_TOO_LARGE == ERROR_FILE_TOO_LARGE && WIN_ERROR_NO_DATA == ERROR_NO_DATA &&
                  WIN_ERROR_DIRECTORY == ERROR_DIRECTORY,
              "the error numbers of the rule are Windows' own");

// errno set as a POSIX call would leave it for the error of the Windows call that just
// failed, so that the caller's report names the failure (and a full disk is told as one).
void note_failure(DWORD error) { errno = errno_for_windows_error(error); }
void note_failure() { note_failure(GetLastError()); }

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

handle open_read(const char* path) {
    HANDLE os = CreateFileW(widen(path).text, GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (os == INVALID_HANDLE_VALUE) {
        note_failure();
        return -1;
    }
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
        note_failure(error);
        return CREATE_FAILED;
    }
    handle h = take_slot(os, true);
    if (h < 0) {
        DeleteFileW(wide.text);
        errno = EMFILE;
        return CREATE_FAILED;
    }
    *out = h;
    return CREATED;
}

unsigned read(handle h, void* buf, unsigned count) {
    if (count > 65535) count = 65535;
    DWORD got = 0;
    if (!ReadFile(os_handle(h), buf, count, &got, nullptr)) {
        note_failure();
        return 0;
    }
    return static_cast<unsigned>(got);
}

unsigned write(handle h, const void* buf, unsigned count) {
    busy_call busy;
    if (count > 65535) count = 65535;
    DWORD put = 0;
    if (!WriteFile(os_handle(h), buf, count, &put, nullptr)) {
        note_failure();
        return 0;
    }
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
    if (!SetFilePointerEx(os_handle(h), distance, &position, method)) {
        note_failure();
        return -1;
    }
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
    if (MoveFileExW(widen(from).text, widen(to).text, MOVEFILE_REPLACE_EXISTING)) return true;
    note_failure();
    return false;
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

namespace {

bool is_console(DWORD which) {
    DWORD mode = 0;
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR &&
           GetConsoleMode(h, &mode) != 0;
}

}  // namespace

bool stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

bool stderr_is_terminal() { return is_console(STD_ERROR_HANDLE); }

bool is_directory(const char* path) {
    DWORD attributes = GetFileAttributesW(widen(path).text);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace plat
