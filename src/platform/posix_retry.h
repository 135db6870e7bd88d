// For the POSIX layer's files: system calls run again when a signal cut them short.
#pragma once

#include <cerrno>

#include <sys/types.h>

namespace plat {

// Runs a system call again for as long as a signal interrupts it before it did anything.
template <typename Call>
ssize_t retry_interrupted(Call call) {
    ssize_t result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace plat
