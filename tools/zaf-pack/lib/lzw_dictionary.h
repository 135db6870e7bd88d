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
// but by where it lies: a longer string by its slot, a string of one byte by the byte above
// the slots (byte_base + byte). A walk along the input then gets the name of the next string
// from the probe's own position, and the value it loads only decides a branch: the
// processor runs ahead on the predicted path, and the look-ups of a match overlap instead of
// each waiting for the one before; what each step waits for is the hash of the name before.
// The code of a string, needed only when it is written, lies beside its key. 4-byte keys
// and 2-byte codes, the table at most a third full (384 KiB for a generation of 22528
// entries), stay within a core's second-level cache. The layouts and look-ups measured
// against this one are in docs/performance-notes.md.
constexpr uint32_t EMPTY_KEY = ~0u;
// No slot: none free known, or none needed.
constexpr uint32_t NO_SLOT = ~0u;

// The end of a longest match (dictionary::match).
struct match_end {
    size_t end;        // after its last byte
    uint32_t name;     // its name
    uint32_t where;    // the free slot for it and the byte at end; NO_SLOT when end is the limit
    uint32_t less[2];  // when asked for: the names of the match less one and two bytes
};

struct dictionary {
    std::vector<uint32_t> keys;   // by slot: prefix << 8 | byte, EMPTY_KEY when free
    std::vector<uint16_t> codes;  // by slot: the string's code (none kept when not asked for)
    uint32_t mask = 0;
    unsigned shift = 0;
    uint32_t byte_base = 0;  // the name of the string of byte 0: the number of slots

    // Room for a generation of up to `entries` strings, with codes below 65536; with_codes
    // false for a dictionary that only counts codes.
    void init(size_t entries, bool with_codes = true) {
        unsigned bits = 8;
        while ((size_t{1} << bits) < 2 * entries) ++bits;
        keys.assign(size_t{1} << bits, EMPTY_KEY);
        codes.assign(with_codes ? keys.size() : 0, 0);
        mask = (1u << bits) - 1;
        shift = 32 - bits;
        byte_base = 1u << bits;
    }

    // Whether the tables are large enough for a generation of this many entries.
    bool holds(size_t entries) const { return !codes.empty() && keys.size() >= 2 * entries; }

    void clear() { std::fill(keys.begin(), keys.end(), EMPTY_KEY); }

    uint32_t byte_name(unsigned byte) const { return byte_base + byte; }

    // The multiplicative hash of the key, with the byte's part apart from the prefix's, so
    // that the step from one name to the next waits for one multiplication and one addition.
    static constexpr uint32_t MULTIPLIER = 0x9E3779B1u;
    uint32_t home(uint32_t prefix, unsigned byte) const {
        return (prefix * (MULTIPLIER << 8) + byte * MULTIPLIER) >> shift;
    }

    // The name of (prefix, byte), or -1 with where set to the free slot for it.
    int find(uint32_t prefix, unsigned byte, uint32_t* where) const {
        const uint32_t key = prefix << 8 | byte;
        for (uint32_t i = home(prefix, byte);; i = (i + 1) & mask) {
            uint32_t k = keys[i];
            if (k == key) return static_cast<int>(i);
            if (k == EMPTY_KEY) {
                *where = i;
                return -1;
            }
        }
    }

    // The longest string the dictionary holds at data[from], of the bytes before limit (one
    // byte at least; from < limit). It may run through one entry the dictionary does not
    // hold yet, (extra_prefix, extra_byte), which is to go to extra_slot (NO_SLOT: none).
    // Every step waits only for the hash of the name before: the key it loads decides a
    // branch that the processor predicts. SHORTER: also the names of the match less one
    // and two bytes (0 where the match is too short).
    template <bool SHORTER>
    match_end match(const uint8_t* data, size_t from, size_t limit, uint32_t extra_prefix, unsigned extra_byte,
                    uint32_t extra_slot) const {
        const uint32_t* const table = keys.data();
        const unsigned sh = shift;
        uint32_t cur = byte_base + data[from];
        uint32_t less1 = 0, less2 = 0;
        for (size_t i = from + 1; i < limit; ++i) {
            const unsigned byte = data[i];
            const uint32_t key = cur << 8 | byte;
            uint32_t h = (cur * (MULTIPLIER << 8) + byte * MULTIPLIER) >> sh;
            if (SHORTER && __builtin_expect(table[h] == key, 1)) {
                // The string where its hash puts it, the path the processor runs ahead on,
                // laid out apart from the probes beyond (with the default level's look
                // ahead inline: 12 to 16% less time; the longest match alone gains nothing).
                less2 = less1;
                less1 = cur;
                cur = h;
                continue;
            }
            uint32_t k = table[h];
            while (k != key && k != EMPTY_KEY) {
                h = (h + 1) & mask;
                k = table[h];
            }
            if (k != key) {
                if (cur != extra_prefix || byte != extra_byte || extra_slot == NO_SLOT) {
                    return match_end{i, cur, h, {less1, less2}};
                }
                h = extra_slot;
            }
            if (SHORTER) {
                less2 = less1;
                less1 = cur;
            }
            cur = h;
        }
        return match_end{limit, cur, NO_SLOT, {less1, less2}};
    }

    // The name of (prefix, byte), or -1.
    int find(uint32_t prefix, unsigned byte) const {
        uint32_t where = 0;
        return find(prefix, byte, &where);
    }

    // The code of the string so named.
    unsigned code_of(uint32_t name) const { return name >= byte_base ? name - byte_base : codes[name]; }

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
        return name >= 0 ? static_cast<uint32_t>(name) : where;
    }

    // Gives (prefix, byte) the code unless it has one already.
    void add(uint32_t prefix, unsigned byte, unsigned code) {
        uint32_t where = 0;
        if (find(prefix, byte, &where) < 0) put(where, prefix, byte, code);
    }
};

}  // namespace lzwc
