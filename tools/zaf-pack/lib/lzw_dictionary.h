// The compressor's dictionary: the code of every string of the current generation, found by
// its prefix code and last byte. Each string has one code, the first it was given: when the
// decoder makes a second entry for a string the compressor already has, the compressor keeps
// answering with the first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzwc {

// Open addressing keyed by (prefix << 8 | byte). Each slot carries the stamp of the
// generation that wrote it, so that a reset costs nothing but a new stamp.
struct dictionary {
    struct slot {
        uint32_t tag;  // stamp << 23 | key; a slot with another stamp is empty
        uint32_t code;
    };
    std::vector<slot> slots;
    uint32_t mask = 0;
    unsigned shift = 0;
    uint32_t stamp = 0;

    // Room for a generation of up to `entries` strings: the table stays at most half full.
    void init(size_t entries) {
        unsigned bits = 8;
        while ((size_t{1} << bits) < 2 * entries) ++bits;
        slots.assign(size_t{1} << bits, slot{0, 0});
        mask = (1u << bits) - 1;
        shift = 32 - bits;
        stamp = 0;
    }

    void clear() {
        if (++stamp == 512) {
            std::fill(slots.begin(), slots.end(), slot{0, 0});
            stamp = 1;
        }
    }

    uint32_t home(uint32_t key) const { return (key * 0x9E3779B1u) >> shift; }

    // The code of (prefix, byte), or -1 with where set to the free slot for it.
    int find(unsigned prefix, unsigned byte, uint32_t* where) const {
        uint32_t key = prefix << 8 | byte;
        uint32_t tag = stamp << 23 | key;
        for (uint32_t i = home(key);; i = (i + 1) & mask) {
            const slot& s = slots[i];
            if (s.tag == tag) return static_cast<int>(s.code);
            if ((s.tag >> 23) != stamp) {
                *where = i;
                return -1;
            }
        }
    }

    // The code of (prefix, byte), or -1.
    int find(unsigned prefix, unsigned byte) const {
        uint32_t where = 0;
        return find(prefix, byte, &where);
    }

    void put(uint32_t where, unsigned prefix, unsigned byte, unsigned code) {
        slots[where] = slot{stamp << 23 | prefix << 8 | byte, code};
    }

    // Gives (prefix, byte) the code unless it has one already.
    void add(unsigned prefix, unsigned byte, unsigned code) {
        uint32_t where = 0;
        if (find(prefix, byte, &where) < 0) put(where, prefix, byte, code);
    }
};

}  // namespace lzwc
