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

// Open addressing on (prefix << 8 | byte): a slot holds a code, 0 when empty (no entry has
// code 0), and key_of holds every code's key. Slots of 2 bytes and keys of 4 keep a whole
// dictionary (344 KiB, 433 KiB with the last children below) within a core's second-level
// cache, which is what its lookups wait for; the table at most a quarter full keeps most
// lookups to one slot. Beside it, for each prefix, the child last added answers before the
// table: a run of one byte or a repeated line asks for it again and again. The layouts and
// look-ups measured against these are in docs/performance-notes.md.
struct dictionary {
    std::vector<uint16_t> slots;
    std::vector<uint32_t> key_of;  // by code
    std::vector<uint32_t> last_child;  // by prefix: byte << 16 | code of the child last added, 0 none
    uint32_t mask = 0;
    unsigned shift = 0;

    // Room for a generation of up to `entries` strings, with codes below 65536.
    void init(size_t entries) {
        unsigned bits = 8;
        while ((size_t{1} << bits) < 4 * entries) ++bits;
        slots.assign(size_t{1} << bits, 0);
        key_of.assign(std::min<size_t>(256 + entries + 1, 65536), 0);
        last_child.assign(key_of.size(), 0);
        mask = (1u << bits) - 1;
        shift = 32 - bits;
    }

    // Whether the tables are large enough for a generation of this many entries.
    bool holds(size_t entries) const {
        return !slots.empty() && slots.size() >= 4 * entries &&
               key_of.size() >= std::min<size_t>(256 + entries + 1, 65536);
    }

    void clear() {
        std::fill(slots.begin(), slots.end(), 0);
        std::fill(last_child.begin(), last_child.end(), 0);
    }

    uint32_t home(uint32_t key) const { return (key * 0x9E3779B1u) >> shift; }

    // The code of (prefix, byte), or -1 with where set to the free slot for it.
    int find(unsigned prefix, unsigned byte, uint32_t* where) const {
        uint32_t hint = last_child[prefix];
        if ((hint >> 16) == byte && (hint & 0xFFFF) != 0) return static_cast<int>(hint & 0xFFFF);
        uint32_t key = prefix << 8 | byte;
        for (uint32_t i = home(key);; i = (i + 1) & mask) {
            unsigned code = slots[i];
            if (code == 0) {
                *where = i;
                return -1;
            }
            if (key_of[code] == key) return static_cast<int>(code);
        }
    }

    // The code of (prefix, byte), or -1.
    int find(unsigned prefix, unsigned byte) const {
        uint32_t where = 0;
        return find(prefix, byte, &where);
    }

    void put(uint32_t where, unsigned prefix, unsigned byte, unsigned code) {
        slots[where] = static_cast<uint16_t>(code);
        key_of[code] = prefix << 8 | byte;
        last_child[prefix] = byte << 16 | code;
    }

    // Gives (prefix, byte) the code unless it has one already.
    void add(unsigned prefix, unsigned byte, unsigned code) {
        uint32_t where = 0;
        if (find(prefix, byte, &where) < 0) put(where, prefix, byte, code);
    }
};

}  // namespace lzwc
