// The tool's words filled in: the reason of a corrupted entry, and why a write failed.
#include "tool_words.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "host_files.h"

std::string words_format(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

std::string corruption_text(const char* core_reason, bool ended_early, uint64_t decoded, int32_t recorded) {
    // A stored entry cut short by the end of the archive: that is the cause, whatever the
    // checks say after it.
    if (ended_early) return "corrupted (the archive ends inside its data)";
    if (core_reason != nullptr && strcmp(core_reason, msg::REASON_OVERFLOW) == 0)
        return "corrupted (damaged compressed data: a string too long to decode)";
    if (core_reason != nullptr && strcmp(core_reason, msg::REASON_SIZE) == 0)
        return words_format("corrupted (size mismatch: %llu bytes decoded, %ld recorded)",
                            static_cast<unsigned long long>(decoded), static_cast<long>(recorded));
    return "corrupted (CRC-16 mismatch)";
}

std::string write_failure_text(plat::handle h) {
    // The write that failed may have stored part of its bytes and set no error: one more byte
    // meets the limit or the full disk with its reason.
    const uint8_t probe = 0;
    errno = 0;
    if (plat::write(h, &probe, 1) == 1 || errno == 0) return words::OUT_OF_DISK_SPACE;
    switch (last_write_error()) {
        case WRITE_FILE_TOO_LARGE:
            return words::FILE_SIZE_LIMIT;
        case WRITE_NO_SPACE:
            return words::OUT_OF_DISK_SPACE;
        case WRITE_OTHER_ERROR:
            break;
    }
    return words_format(words::CANNOT_WRITE, last_system_error().c_str());
}
