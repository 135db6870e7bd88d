// The 64-bit helpers the compiler calls for divisions of 64-bit numbers in 32-bit code
// (libgcc's own are 32-bit code and cannot run in a 16-bit segment): shift and subtract, one
// bit a step. The program divides 64-bit numbers only for the progress percentage, once per
// 2048 codes, and where the tool's arithmetic is shared with the stub.
#include <cstdint>

namespace {

uint64_t divide(uint64_t n, uint64_t d, uint64_t* remainder) {
    if (d == 0) __builtin_trap();
    uint64_t q = 0, r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((n >> bit) & 1u);
        if (r >= d) {
            r -= d;
            q |= uint64_t{1} << bit;
        }
    }
    if (remainder != nullptr) *remainder = r;
    return q;
}

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t n, uint64_t d) { return divide(n, d, nullptr); }

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    divide(n, d, &r);
    return r;
}

int64_t __divdi3(int64_t n, int64_t d) {
    uint64_t q = divide(magnitude(n), magnitude(d), nullptr);
    return static_cast<int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) { return divide(n, d, remainder); }

int64_t __divmoddi4(int64_t n, int64_t d, int64_t* remainder) {
    uint64_t r;
    uint64_t q = divide(magnitude(n), magnitude(d), &r);
    *remainder = static_cast<int64_t>(n < 0 ? 0 - r : r);
    return static_cast<int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    divide(magnitude(n), magnitude(d), &r);
    return static_cast<int64_t>(n < 0 ? 0 - r : r);
}

}  // extern "C"
