// The compressor's dictionary: every string of the current generation, found by its prefix
// and last byte. Each string has one code, the first it was given: when the decoder makes a
// second entry for a string the compressor already has, the compressor keeps answering with
// the first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzwc {

// Open addressing on the key (prefix << 8 | byte), where a string is named not by its code
// but by where it lies: a string of one byte by the byte (0..255), a longer one by
// FIRST_SLOT_ID + its slot. A walk along the input then gets the name of the next string
// from the probe's own position, and the value it loads only decides a branch: the
// processor runs ahead on the predicted path, and the look-ups of a match overlap instead of
// each waiting for the one before. The code of a string, needed only when it is written,
// lies beside its key. 4-byte keys and 2-byte codes, the table at most a third full
// (384 KiB for a generation of 22528 entries), stay within a core's second-level cache.
// The layouts and look-ups measured against this one are in docs/performance-notes.md.
constexpr uint32_t FIRST_SLOT_ID = 256;
constexpr uint32_t EMPTY_KEY = ~0u;

struct dictionary {
    std::vector<uint32_t> keys;   // by slot: prefix << 8 | byte, EMPTY_KEY when free
    std::vector<uint16_t> codes;  // by slot: the string's code (none kept when not asked for)
    uint32_t mask = 0;
    unsigned shift = 0;

    // Room for a generation of up to `entries` strings, with codes below 65536; with_codes
    // false for a dictionary that only counts codes.
    void init(size_t entries, bool with_codes = true) {
        unsigned bits = 8;
        while ((size_t{1} << bits) < 2 * entries) ++bits;
        keys.assign(size_t{1} << bits, EMPTY_KEY);
        codes.assign(with_codes ? keys.size() : 0, 0);
        mask = (1u << bits) - 1;
        shift = 32 - bits;
    }

    // Whether the tables are large enough for a generation of this many entries.
    bool holds(size_t entries) const { return !codes.empty() && keys.size() >= 2 * entries; }

    void clear() { std::fill(keys.begin(), keys.end(), EMPTY_KEY); }

    uint32_t home(uint32_t key) const { return (key * 0x9E3779B1u) >> shift; }

    // The name of (prefix, byte), or -1 with where set to the free slot for it.
    int find(uint32_t prefix, unsigned byte, uint32_t* where) const {
        uint32_t key = prefix << 8 | byte;
        for (uint32_t i = home(key);; i = (i + 1) & mask) {
            uint32_t k = keys[i];
            if (k == key) return static_cast<int>(FIRST_SLOT_ID + i);
            if (k == EMPTY_KEY) {
                *where = i;
                return -1;
            }
        }
    }

    // The name of (prefix, byte), or -1.
    int find(uint32_t prefix, unsigned byte) const {
        uint32_t where = 0;
        return find(prefix, byte, &where);
    }

    static uint32_t name_at(uint32_t slot) { return FIRST_SLOT_ID + slot; }

    // The code of the string so named.
    unsigned code_of(uint32_t name) const { return name < FIRST_SLOT_ID ? name : codes[name - FIRST_SLOT_ID]; }

    bool is_free(uint32_t slot) const { return keys[slot] == EMPTY_KEY; }

    void put(uint32_t where, uint32_t prefix, unsigned byte, unsigned code) {
        keys[where] = prefix << 8 | byte;
        codes[where] = static_cast<uint16_t>(code);
    }

    // For a dictionary that keeps no codes.
    void put_key(uint32_t where, uint32_t prefix, unsigned byte) { keys[where] = prefix << 8 | byte; }

    // Where (prefix, byte) lies or will go: the slot it has, or the free slot for it; sets
    // *known when it has one.
    uint32_t slot_for(uint32_t prefix, unsigned byte, bool* known) const {
        uint32_t where = 0;
        int name = find(prefix, byte, &where);
        *known = name >= 0;
        return name >= 0 ? static_cast<uint32_t>(name) - FIRST_SLOT_ID : where;
    }

    // Gives (prefix, byte) the code unless it has one already.
    void add(uint32_t prefix, unsigned byte, unsigned code) {
        uint32_t where = 0;
        if (find(prefix, byte, &where) < 0) put(where, prefix, byte, code);
    }
};

}  // namespace lzwc
