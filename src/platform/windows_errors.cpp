// The errno value that stands for a Windows error code. The archive tool tells a failure by
// errno (a full disk from a file size limit from anything else, and the C library's words for
// it), so the Windows layer's file calls leave errno as a POSIX call would. The codes are
// Windows' own numbers (files_win32.cpp checks them against its headers); the rule needs
// nothing of the system, so it is built and tested on every system.
#include <cerrno>
#include <cstdint>

#include "platform/platform.h"

namespace plat {

namespace {

// Both numbers fit 16 bits: the table stays small in the stub, which carries it too.
struct error_pair {
    uint16_t windows;
    uint16_t posix;
};

const error_pair ERROR_PAIRS[] = {
    {WIN_ERROR_FILE_NOT_FOUND, ENOENT},       {WIN_ERROR_PATH_NOT_FOUND, ENOENT},
    {WIN_ERROR_TOO_MANY_OPEN_FILES, EMFILE},  {WIN_ERROR_ACCESS_DENIED, EACCES},
    {WIN_ERROR_INVALID_HANDLE, EBADF},        {WIN_ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {WIN_ERROR_OUTOFMEMORY, ENOMEM},          {WIN_ERROR_INVALID_DRIVE, ENOENT},
    {WIN_ERROR_WRITE_PROTECT, EROFS},         {WIN_ERROR_SHARING_VIOLATION, EACCES},
    {WIN_ERROR_LOCK_VIOLATION, EACCES},       {WIN_ERROR_HANDLE_DISK_FULL, ENOSPC},
    {WIN_ERROR_FILE_EXISTS, EEXIST},          {WIN_ERROR_BROKEN_PIPE, EPIPE},
    {WIN_ERROR_DISK_FULL, ENOSPC},            {WIN_ERROR_INVALID_NAME, ENOENT},
    {WIN_ERROR_BAD_PATHNAME, ENOENT},         {WIN_ERROR_ALREADY_EXISTS, EEXIST},
    {WIN_ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG}, {WIN_ERROR_FILE_TOO_LARGE, EFBIG},
    {WIN_ERROR_NO_DATA, EPIPE},               {WIN_ERROR_DIRECTORY, ENOTDIR},
};

}  // namespace

int errno_for_windows_error(unsigned long code) {
    for (const error_pair& p : ERROR_PAIRS) {
        if (p.windows == code) return p.posix;
    }
    return EIO;
}

}  // namespace plat
