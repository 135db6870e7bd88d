// The errno that the Windows layer leaves for a failed file call: what the archive tool tells
// from it (a full disk, a file size limit, anything else) and the words it prints. The codes
// are written as Windows numbers them, so that a wrong constant in the rule fails here too.
#include <gtest/gtest.h>

#include <cstring>
#include <system_error>

#include "platform/platform.h"

namespace {

struct windows_error_case {
    unsigned long code;
    std::errc meaning;
};

const windows_error_case ERROR_CASES[] = {
    {112, std::errc::no_space_on_device},   // ERROR_DISK_FULL
    {39, std::errc::no_space_on_device},    // ERROR_HANDLE_DISK_FULL
    {223, std::errc::file_too_large},       // ERROR_FILE_TOO_LARGE
    {5, std::errc::permission_denied},      // ERROR_ACCESS_DENIED
    {32, std::errc::permission_denied},     // ERROR_SHARING_VIOLATION
    {19, std::errc::read_only_file_system}, // ERROR_WRITE_PROTECT
    {2, std::errc::no_such_file_or_directory},   // ERROR_FILE_NOT_FOUND
    {3, std::errc::no_such_file_or_directory},   // ERROR_PATH_NOT_FOUND
    {123, std::errc::no_such_file_or_directory}, // ERROR_INVALID_NAME
    {206, std::errc::filename_too_long},    // ERROR_FILENAME_EXCED_RANGE
    {80, std::errc::file_exists},           // ERROR_FILE_EXISTS
    {183, std::errc::file_exists},          // ERROR_ALREADY_EXISTS
    {109, std::errc::broken_pipe},          // ERROR_BROKEN_PIPE
    {232, std::errc::broken_pipe},          // ERROR_NO_DATA
    {8, std::errc::not_enough_memory},      // ERROR_NOT_ENOUGH_MEMORY
    {267, std::errc::not_a_directory},      // ERROR_DIRECTORY
    // Codes of no closer meaning, success among them, are an input or output error: never
    // "Success" in a message.
    {0, std::errc::io_error},
    {21, std::errc::io_error},              // ERROR_NOT_READY
    {1117, std::errc::io_error},            // ERROR_IO_DEVICE
    {0xFFFFFFFFul, std::errc::io_error},
};

TEST(WindowsErrors, AreToldAsThePosixCallWouldTellThem) {
    for (const windows_error_case& c : ERROR_CASES) {
        int e = plat::errno_for_windows_error(c.code);
        EXPECT_EQ(std::error_code(e, std::generic_category()), c.meaning) << "Windows error " << c.code;
        EXPECT_STRNE(strerror(e), strerror(0)) << "Windows error " << c.code;
    }
}

}  // namespace
