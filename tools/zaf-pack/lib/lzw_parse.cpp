// The parse's lookahead. Measured on the 32 MiB bench inputs (text, executables, a tar of
// headers) and a log of one 62-byte line repeated 500,000 times, against the rules kept:
//   - The plain one-step rule (the shorter code whenever the code after it reaches further at
//     all): text 16% larger, the log 36 times larger, caught in cycles of shorter codes.
//   - A gain needed in proportion to the generation's mean code length: no better.
//   - A shorter code only when its next code reaches as far as the longest match's next two:
//     text 1.9% larger.
//   - One place to look from instead of two: text 0.8% and the log 41% larger, a sixth faster.
//     Every prefix of the longest match: text 0.7% smaller, the log 41% smaller, for about
//     1.5 times the time.
//   - No shorter code when the longest match has fewer than 3 bytes: text 1.2% larger for 5%
//     less time.
// The walks are latency-bound. Against the dictionary of 2-byte slots half full: 8-byte
// slots with generation stamps (512 KiB) took 15% longer, slots of a 4-byte key and a 2-byte
// code side by side 12% longer, a small table of recent lookups in front of the dictionary 18%
// longer, walks side by side without a branch on which are still growing (the finished ones
// repeating a lookup) 9% longer, 2-byte slots for 1.25 times the entries longer too; a direct
// table for the strings of two bytes, a hash without a multiplication and the table's pointers
// held in locals gained nothing. The slots a quarter full then took 6% less time than half
// full, an eighth full more.
#include "lzw_parse.h"

#include <algorithm>

namespace lzwc {
namespace {

constexpr size_t GAIN_AFTER_LONGEST = 2;
constexpr size_t GAIN_AFTER_SHORTER = 6;
constexpr unsigned MAX_SHORTER_RUN = 3;

constexpr uint32_t NO_PREFIX = ~0u;

// The longest match from one position, one byte at a time. It may run through one entry the
// dictionary does not hold yet: the one the code before it makes (extra_prefix, extra_byte)
// under extra_code.
struct walk {
    size_t i;             // the next byte to match
    uint32_t code[3];     // codes of the match so far and of it less one and two bytes
    uint32_t extra_prefix;
    uint32_t extra_byte;
    uint32_t extra_code;
};

walk walk_from(const uint8_t* data, size_t q) {
    return walk{q + 1, {data[q], 0, 0}, NO_PREFIX, 0, 0};
}

// One byte more of the match, of the bytes before limit; false when it cannot grow.
inline bool step(walk& w, const uint8_t* data, size_t limit, const dictionary& dict) {
    if (w.i >= limit) return false;
    unsigned byte = data[w.i];
    int k = dict.find(w.code[0], byte);
    if (k < 0) {
        if (w.code[0] != w.extra_prefix || byte != w.extra_byte) return false;
        k = static_cast<int>(w.extra_code);
    }
    w.code[2] = w.code[1];
    w.code[1] = w.code[0];
    w.code[0] = static_cast<uint32_t>(k);
    ++w.i;
    return true;
}

// Runs the n walks to their ends side by side: their lookups do not depend on each other,
// so the processor overlaps their memory accesses.
void run_walks(walk* w, int n, const uint8_t* data, size_t limit, const dictionary& dict) {
    bool live0 = true, live1 = n > 1, live2 = n > 2;
    while (live0 || live1 || live2) {
        if (live0) live0 = step(w[0], data, limit, dict);
        if (live1) live1 = step(w[1], data, limit, dict);
        if (live2) live2 = step(w[2], data, limit, dict);
    }
}

}  // namespace

void parser::start(size_t pos) {
    at = pos;
    len = 1;
    tail[0] = data[pos];
    shorter_run = 0;
}

parse_choice parser::choose(unsigned entry, size_t limit) {
    parse_choice c{tail[0], len, true, false};
    size_t p = at;
    at = p + len;
    if (at == size) {
        c.at_limit = true;
        return c;
    }
    if (at >= limit) {
        // No byte left for the code after this one: nothing to look ahead at.
        c.at_limit = true;
        shorter_run = 0;
        len = 1;
        tail[0] = data[at];
        return c;
    }
    // From the end of the longest match, which may use the entry this code makes; from one
    // and two bytes before it, where that entry is a string already known.
    int n = shorter_run >= MAX_SHORTER_RUN ? 1 : static_cast<int>(std::min<size_t>(len, 3));
    walk w[3] = {walk_from(data, at), walk_from(data, at - (n > 1)), walk_from(data, at - 2 * (n > 2))};
    w[0].extra_prefix = tail[0];
    w[0].extra_byte = data[at];
    w[0].extra_code = entry;
    run_walks(w, n, data, limit, *dict);
    for (int j = 0; j < n; ++j) c.at_limit |= w[j].i == limit;
    size_t need = shorter_run == 0 ? GAIN_AFTER_LONGEST : GAIN_AFTER_SHORTER;
    // The walk whose code reaches furthest, the longest string on a tie, if it beats the
    // longest match's by the gain needed.
    int best = 0;
    for (int j = 1; j < n; ++j) {
        if (w[j].i >= w[best].i + (best == 0 ? need : 1)) best = j;
    }
    if (best != 0) {
        c.code = tail[best];
        c.length = len - static_cast<size_t>(best);
        c.longest = false;
        at = p + c.length;
    }
    shorter_run = c.longest ? 0 : shorter_run + 1;
    len = w[best].i - at;
    tail[0] = w[best].code[0];
    tail[1] = w[best].code[1];
    tail[2] = w[best].code[2];
    return c;
}

}  // namespace lzwc
