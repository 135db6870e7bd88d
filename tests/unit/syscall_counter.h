// Counts the read and write system calls this process makes, from the kernel's own tally in
// /proc/self/io, so that a test can tell that an operation made no call at all (a read of
// zero bytes counts as a call too).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace testkit {

struct io_calls {
    long long reads = -1;
    long long writes = -1;
};

// The tally now. Taking it costs exactly one read call, which the kernel counts after the
// text has been made, so the value does not include it.
inline io_calls io_calls_now() {
    io_calls c;
    int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return c;
    char text[1024];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return c;
    text[got] = '\0';
    const char* r = strstr(text, "syscr:");
    const char* w = strstr(text, "syscw:");
    if (r) sscanf(r, "syscr: %lld", &c.reads);
    if (w) sscanf(w, "syscw: %lld", &c.writes);
    return c;
}

// Counts the calls made between start() and the next calls().
class io_call_counter {
public:
    io_call_counter() {
        io_calls a = io_calls_now();
        io_calls b = io_calls_now();
        read_overhead_ = b.reads - a.reads;
        available_ = a.reads >= 0 && a.writes >= 0;
    }
    bool available() const { return available_; }
    void start() { start_ = io_calls_now(); }
    io_calls calls() const {
        io_calls now = io_calls_now();
        io_calls d;
        d.reads = now.reads - start_.reads - read_overhead_;
        d.writes = now.writes - start_.writes;
        return d;
    }

private:
    io_calls start_;
    long long read_overhead_ = 0;
    bool available_ = false;
};

}  // namespace testkit
