// The parse of a generation: which code comes next, and which entry of the encoder's
// dictionary goes with it.
//
// The decoder fixes the dictionary: every code after a generation's first makes the entry
// (string of the previous code) + (first byte of this code's string). The parse is free in
// one thing only, how much of the input each code covers: any prefix of the longest match
// is a code too. The longest match (greedy LZW) is the usual choice; a shorter one can pay
// when the code after it then reaches much further. Its price: the entry it makes is a
// string the dictionary already holds (the prefix one byte longer), a wasted index that
// still counts against the dictionary's size, where the longest match would have added a
// new string. So the parse looks one code ahead from three places, the end of the longest
// match and one and two bytes before it, and takes a shorter string only when the code
// after it reaches clearly further than the code after the longest match would:
//   - by at least GAIN_AFTER_LONGEST bytes after a code that took its longest match,
//   - by at least GAIN_AFTER_SHORTER bytes after a code that did not,
//   - and never after MAX_SHORTER_RUN shorter codes in a row.
// The last two rules keep the dictionary growing: without them periodic data (a log of one
// repeated line) settles into cycles of shorter codes that add nothing and codes it at a
// fraction of the greedy ratio.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzw_dictionary.h"

namespace lzwc {

struct parse_choice {
    unsigned code;   // the code to write
    size_t length;   // bytes of its string, 1 or more
    bool longest;    // the longest match: the entry after it is a string new to the dictionary
    // A look ahead stopped at the limit rather than at a string the dictionary lacks (or the
    // string reaches the limit itself): more bytes beyond it could have changed the choice.
    bool at_limit;
};

struct parser {
    const uint8_t* data = nullptr;
    size_t size = 0;
    dictionary* dict = nullptr;

    // The longest match at the start of the next code's string.
    size_t at = 0;      // where that string begins
    size_t len = 0;     // bytes of the longest match there, 1 or more
    uint32_t tail[3] = {0, 0, 0};  // codes of its first len, len - 1 and len - 2 bytes
    unsigned shorter_run = 0;      // codes in a row that took less than their longest match

    // A generation begins at pos with an empty dictionary.
    void start(size_t pos);

    // Chooses the code for the string at `at`, moves `at` past it and finds the longest
    // match there, of bytes before `limit` only (at most size). entry is the index of the
    // entry that the code after this one makes, which that code may already use (the
    // decoder's "next entry" case).
    parse_choice choose(unsigned entry, size_t limit);
    parse_choice choose(unsigned entry) { return choose(entry, size); }

    // Adds the entry that the decoder makes when the code after c is read, under index
    // entry; call it after choose(), before the next choose().
    void add_entry(const parse_choice& c, unsigned entry) const {
        if (c.longest) dict->add(c.code, data[at], entry);
    }
};

}  // namespace lzwc
