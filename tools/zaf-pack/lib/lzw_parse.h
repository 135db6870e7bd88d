// The parse of a generation: which code comes next, and which entry of the encoder's
// dictionary goes with it.
//
// The decoder fixes the dictionary: every code after a generation's first makes the entry
// (string of the previous code) + (first byte of this code's string). The parse is free in
// one thing only, how much of the input each code covers: any prefix of the longest match
// is a code too. The longest match (greedy LZW) is the usual choice, and the whole parse of
// the fastest level. A shorter one can pay when the code after it then reaches much
// further. Its price: the entry it makes is a string the dictionary already holds (the
// prefix one byte longer), a wasted index that still counts against the dictionary's size,
// where the longest match would have added a new string. So the other levels look one code
// ahead from several places, the end of the longest match and one, two (and, for the
// smallest output, more) bytes before it, and take a shorter string only when the code
// after it reaches clearly further than the code after the longest match would:
//   - by at least GAIN_AFTER_LONGEST bytes after a code that took its longest match,
//   - by at least GAIN_AFTER_SHORTER bytes after a code that did not,
//   - and never after MAX_SHORTER_RUN shorter codes in a row.
// The last two rules keep the dictionary growing: without them periodic data (a log of one
// repeated line) settles into cycles of shorter codes that add nothing and codes it at a
// fraction of the greedy ratio.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lzw_dictionary.h"

namespace lzwc {

// Strings are named as the dictionary names them (lzw_dictionary.h): a byte by itself, a
// longer string by its slot.
struct parse_choice {
    unsigned code;   // the code to write
    uint32_t name;   // the dictionary's name of its string
    size_t length;   // bytes of its string, 1 or more
    bool longest;    // the longest match: the entry after it is a string new to the dictionary
    // A look ahead stopped at the limit rather than at a string the dictionary lacks (or the
    // string reaches the limit itself): more bytes beyond it could have changed the choice.
    bool at_limit;
    // The free slot where the walk that found the longest match saw that the string one byte
    // longer is missing, or NO_SLOT; the entry after a longest match goes there unless
    // another entry took it since.
    uint32_t slot;
};

// A shorter code must let the code after it reach this many bytes further than the code after
// the longest match would: after a code that took its longest match, and after one that did
// not; and no more than MAX_SHORTER_RUN shorter codes come in a row (lzw_parse.cpp has the
// smallest level's).
constexpr size_t GAIN_AFTER_LONGEST = 2;
constexpr size_t GAIN_AFTER_SHORTER = 6;
constexpr unsigned MAX_SHORTER_RUN = 3;

// The most places a look ahead starts from: the end of the longest match and the ends of
// its prefixes up to MAX_PLACES - 1 bytes shorter.
constexpr unsigned MAX_PLACES = 8;

struct parser {
    const uint8_t* data = nullptr;
    size_t size = 0;
    dictionary* dict = nullptr;
    // Places each look ahead starts from: 1 (the longest match always), 3 or MAX_PLACES.
    unsigned places = 3;

    // The longest match at the start of the next code's string.
    size_t at = 0;      // where that string begins
    size_t len = 0;     // bytes of the longest match there, 1 or more
    uint32_t tail[MAX_PLACES] = {};  // names of its first len, len - 1, len - 2 ... bytes
    unsigned shorter_run = 0;        // codes in a row that took less than their longest match
    uint32_t free_slot = NO_SLOT;    // where the match one byte longer than len would go

    // A generation begins at pos with an empty dictionary.
    void start(size_t pos);

    // Chooses the code for the string at `at`, moves `at` past it and finds the longest
    // match there, of bytes before `limit` only (at most size). That match may already use
    // the entry that this code makes (the decoder's "next entry" case).
    parse_choice choose(size_t limit) {
        if (places == 3) return choose_near(limit);
        return places == 1 ? choose_longest(limit) : choose_from<MAX_PLACES>(limit);
    }
    // choose() from at most K places (the smallest level's).
    template <unsigned K>
    parse_choice choose_from(size_t limit);

    // choose() from three places, the default level's, written for them: inline in the
    // encoder's loop (out of it 6 to 8% more time), each walk one loop in locals, one after
    // the other. The template for any number of places took 12 to 20% more time at three,
    // the walks side by side 3 to 6% more (docs/performance-notes.md).
    parse_choice choose_near(size_t limit) {
        parse_choice c{dict->code_of(tail[0]), tail[0], len, true, false, free_slot};
        const size_t p = at;
        at = p + len;
        if (at >= limit) return end_of_look_ahead(c);
        // From the end of the longest match, which may use the entry this code makes; from one
        // and two bytes before it, where that entry is a string already known.
        const size_t n = shorter_run >= MAX_SHORTER_RUN ? 1 : std::min<size_t>(len, 3);
        const dictionary& d = *dict;
        c.slot = slot_of_next_entry();
        match_end best = d.match<true>(data, at, limit, tail[0], data[at], c.slot);
        bool at_limit = best.end == limit;
        size_t shorter = 0;  // bytes less than the longest match the best walk starts at
        if (n > 1) {
            const size_t need = shorter_run == 0 ? GAIN_AFTER_LONGEST : GAIN_AFTER_SHORTER;
            // The walk whose code reaches furthest, the longest string on a tie, if it beats
            // the longest match's by the gain needed.
            const match_end one = d.match<true>(data, at - 1, limit, NO_SLOT, 0, NO_SLOT);
            at_limit |= one.end == limit;
            if (one.end >= best.end + need) {
                best = one;
                shorter = 1;
            }
            if (n > 2) {
                const match_end two = d.match<true>(data, at - 2, limit, NO_SLOT, 0, NO_SLOT);
                at_limit |= two.end == limit;
                if (two.end >= best.end + (shorter == 0 ? need : 1)) {
                    best = two;
                    shorter = 2;
                }
            }
        }
        c.at_limit = at_limit;
        if (shorter != 0) {
            c.name = tail[shorter];
            c.code = d.code_of(c.name);
            c.length = len - shorter;
            c.longest = false;
            at = p + c.length;
        }
        shorter_run = c.longest ? 0 : shorter_run + 1;
        len = best.end - at;
        free_slot = best.where;
        tail[0] = best.name;
        tail[1] = best.less[0];
        tail[2] = best.less[1];
        return c;
    }

    // choose() for the longest match alone, written for it: the fastest level's whole parse,
    // inline in the encoder's loop. choose_from<1> is the same choice.
    parse_choice choose_longest(size_t limit) {
        const uint32_t name = tail[0];
        parse_choice c{dict->code_of(name), name, len, true, false, free_slot};
        at += len;
        if (at >= limit) return end_of_look_ahead(c);
        c.slot = slot_of_next_entry();
        const match_end m = dict->match<false>(data, at, limit, name, data[at], c.slot);
        c.at_limit = m.end == limit;
        len = m.end - at;
        free_slot = m.where;
        tail[0] = m.name;
        shorter_run = 0;
        return c;
    }
    // The end of choose() when no byte is left to look ahead at.
    parse_choice end_of_look_ahead(parse_choice c);

    // Adds the entry that the decoder makes when the code after c is read, under index
    // entry; call it after choose(), before the next choose().
    void add_entry(const parse_choice& c, unsigned entry) const {
        if (!c.longest) return;
        if (c.slot != NO_SLOT && dict->is_free(c.slot)) {
            dict->put(c.slot, c.name, data[at], entry);
        } else {
            dict->add(c.name, data[at], entry);
        }
    }

    // Where the entry that the code about to be chosen makes (the string of tail[0] and the
    // byte at `at`) will go, as add_entry will put it; NO_SLOT when the dictionary holds
    // that string already.
    uint32_t slot_of_next_entry() const {
        if (free_slot != NO_SLOT && dict->is_free(free_slot)) return free_slot;
        bool known = false;
        uint32_t slot = dict->slot_for(tail[0], data[at], &known);
        return known ? NO_SLOT : slot;
    }
};

}  // namespace lzwc
