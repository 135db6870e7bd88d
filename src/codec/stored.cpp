// The stored method.
#include "codec/stored.h"

#include "base/messages.h"
#include "base/report.h"
#include "codec/crc16.h"
#include "extract/channels.h"

void write_checked(plat::handle h, const uint8_t* buf, uint16_t count) {
    if (plat::write(h, buf, count) < count) {
        say(err_stream, msg::DISK_FULL, static_cast<char>('A' + plat::drive_of(h)));
        cleanup_exit(STATUS_DISK_FULL);
    }
}

void copy_stored(plat::handle input, plat::handle output, int32_t count) {
    running_crc = 0;
    unsigned size = COPY_BUFFER_MAX;
    uint8_t* buffer;
    while ((buffer = static_cast<uint8_t*>(plat::near_alloc(size))) == nullptr) {
        if (size < 256) fatal(msg::OUT_OF_MEMORY, STATUS_NO_MEMORY);
        size /= 2;
    }
    int64_t copied = 0;  // wide, so that the last pass cannot wrap around
    while (copied < count) {
        int64_t missing = count - copied;
        unsigned request = missing < size ? static_cast<unsigned>(missing) : size;
        unsigned got = plat::read(input, buffer, request);
        if (got == 0) {
            say(out_stream, "%s", msg::UNEXPECTED_EOF_WARN);
            warning_total += WARN_UNEXPECTED_EOF;
            break;
        }
        running_crc = crc16_block(running_crc, buffer, got);
        in_total += got;
        out_total += got;
        write_checked(output, buffer, static_cast<uint16_t>(got));
        copied += size;
    }
    plat::near_free(buffer);
}
