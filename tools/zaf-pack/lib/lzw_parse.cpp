// The parse's look ahead. The variants measured and set aside are in
// docs/performance-notes.md.
#include "lzw_parse.h"

#include <algorithm>

namespace lzwc {
namespace {

// From more than three places: up to five shorter codes in a row (text 0.15% smaller than
// three; four made the repeated log nearly twice as large, eight more than twice).
constexpr unsigned MAX_SHORTER_RUN_WIDE = 5;
// ... and from three places only after a longest match of more than this many bytes (zeros
// in 39% of the time, text, binary and mixed the same bytes, the log 0.7% smaller).
constexpr size_t WIDE_MAX_LENGTH = 256;

constexpr uint32_t NO_PREFIX = ~0u;

// The smallest level's walks, from up to K places.
template <unsigned K>
struct walk {
    size_t i;             // the next byte to match
    uint32_t code[K];     // names of the match so far and of it less one, two ... bytes
    uint32_t extra_prefix;
    uint32_t extra_byte;
    uint32_t extra_code;
    uint32_t where;
};

template <unsigned K>
walk<K> walk_from(const uint8_t* data, size_t q, const dictionary& dict) {
    walk<K> w{q + 1, {}, NO_PREFIX, 0, NO_SLOT, NO_SLOT};
    w.code[0] = dict.byte_name(data[q]);
    return w;
}

// One byte more of the match, of the bytes before limit; false when it cannot grow.
template <unsigned K>
inline bool step(walk<K>& w, const uint8_t* data, size_t limit, const dictionary& dict) {
    if (w.i >= limit) {
        w.where = NO_SLOT;
        return false;
    }
    unsigned byte = data[w.i];
    int k = dict.find(w.code[0], byte, &w.where);
    if (k < 0) {
        if (w.code[0] != w.extra_prefix || byte != w.extra_byte || w.extra_code == NO_SLOT) return false;
        k = static_cast<int>(w.extra_code);
    }
    for (unsigned j = K - 1; j > 0; --j) w.code[j] = w.code[j - 1];
    w.code[0] = static_cast<uint32_t>(k);
    ++w.i;
    return true;
}

template <unsigned K>
void run_walks(walk<K>* w, unsigned n, const uint8_t* data, size_t limit, const dictionary& dict) {
    if constexpr (K == 1) {
        while (step(w[0], data, limit, dict)) {
        }
    } else {
        bool live[K];
        unsigned running = n;
        for (unsigned j = 0; j < K; ++j) live[j] = j < n;
        while (running > 0) {
            for (unsigned j = 0; j < K; ++j) {
                if (live[j] && !(live[j] = step(w[j], data, limit, dict))) --running;
            }
        }
    }
}

}  // namespace

void parser::start(size_t pos) {
    at = pos;
    len = 1;
    tail[0] = dict->byte_name(data[pos]);
    shorter_run = 0;
    free_slot = NO_SLOT;
}

parse_choice parser::end_of_look_ahead(parse_choice c) {
    c.at_limit = true;
    if (at == size) return c;
    shorter_run = 0;
    len = 1;
    tail[0] = dict->byte_name(data[at]);
    free_slot = NO_SLOT;
    return c;
}

// The same from other numbers of places: the longest match alone (K = 1), or more than three.
template <unsigned K>
parse_choice parser::choose_from(size_t limit) {
    parse_choice c{dict->code_of(tail[0]), tail[0], len, true, false, free_slot};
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
        tail[0] = dict->byte_name(data[at]);
        free_slot = NO_SLOT;
        return c;
    }
    // From the end of the longest match, which may use the entry this code makes; from the
    // ends of its prefixes, where that entry is a string already known.
    const unsigned max_run = K > 3 ? MAX_SHORTER_RUN_WIDE : MAX_SHORTER_RUN;
    unsigned n = shorter_run >= max_run ? 1 : static_cast<unsigned>(std::min<size_t>(len, K));
    if (K > 3 && len > WIDE_MAX_LENGTH) n = std::min(n, 3u);
    walk<K> w[K];
    w[0] = walk_from<K>(data, at, *dict);
    for (unsigned j = 1; j < n; ++j) w[j] = walk_from<K>(data, at - j, *dict);
    w[0].extra_prefix = tail[0];
    w[0].extra_byte = data[at];
    c.slot = slot_of_next_entry();
    w[0].extra_code = c.slot;
    run_walks<K>(w, n, data, limit, *dict);
    for (unsigned j = 0; j < n; ++j) c.at_limit |= w[j].i == limit;
    size_t need = shorter_run == 0 ? GAIN_AFTER_LONGEST : GAIN_AFTER_SHORTER;
    // The walk whose code reaches furthest, the longest string on a tie, if it beats the
    // longest match's by the gain needed.
    unsigned best = 0;
    for (unsigned j = 1; j < n; ++j) {
        if (w[j].i >= w[best].i + (best == 0 ? need : 1)) best = j;
    }
    if (best != 0) {
        c.name = tail[best];
        c.code = dict->code_of(c.name);
        c.length = len - best;
        c.longest = false;
        at = p + c.length;
    }
    shorter_run = c.longest ? 0 : shorter_run + 1;
    len = w[best].i - at;
    free_slot = w[best].where;
    for (unsigned j = 0; j < K; ++j) tail[j] = w[best].code[j];
    return c;
}

template parse_choice parser::choose_from<1>(size_t limit);
template parse_choice parser::choose_from<MAX_PLACES>(size_t limit);

}  // namespace lzwc
