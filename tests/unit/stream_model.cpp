/*
 * Decodes a dictionary-coded stream and checks each decoded piece against the expected input,
 * recording how every code compares with the longest match then possible. The bit cursor feeds
 * read(), which rebuilds a code's string, enters the previous string plus the new first byte, and
 * only then asks the dictionary for matches. Checkpoints may start a new generation or bring in
 * stored blocks, which move the word grid. The first failure ends the reading and is returned as
 * text beside what was decoded so far.
 */
#include "unit/stream_model.h"

#include <algorithm>
#include <unordered_map>

namespace stream_model {

namespace {

constexpr unsigned FULL_NEXT = 22527;

// The bit length of next + 1, so the width grows one entry before a code needs it: next 510 gives
// 9 bits, next 511 already gives 10.
unsigned width_of(unsigned next) {
    unsigned w = 0;
    for (unsigned v = next + 1; v != 0; v >>= 1) ++w;
    return w;
}

// Bits most significant first; 16-bit words counted from `origin`, the first bit of the
// stream or the first bit after a stored block's data.
struct bits {
    const std::vector<uint8_t>& s;
    size_t pos = 0;
    size_t origin = 0;

    bool take(unsigned n, unsigned* value) {
        // All or nothing: a field that does not fit leaves pos and *value untouched, so an error
        // names the bit where the field starts.
        if (pos + n > s.size() * 8) return false;
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i, ++pos) v = v << 1 | ((s[pos / 8] >> (7 - pos % 8)) & 1u);
        *value = v;
        return true;
    }
    void skip_rest_of_word() {
        // Measured from origin because a stored block of odd length shifts later word boundaries
        // by a byte. With origin 24 and pos 25, the next word starts at 40.
        size_t into = (pos - origin) % 16;
        if (into != 0) pos += 16 - into;
    }
};

// The dictionary of one generation: the string of every code, and, for lookups by string,
// the first code each string was given.
struct dict_model {
    std::vector<std::string> text;     // by code; codes below 256 are the single bytes
    std::vector<unsigned> first_code;  // by code: the first code of the same string
    std::unordered_map<uint32_t, unsigned> child;  // (first code << 8 | byte) -> first code

    void reset() {
        text.assign(256, std::string());
        first_code.assign(256, 0);
        for (unsigned b = 0; b < 256; ++b) {
            text[b] = std::string(1, static_cast<char>(b));
            first_code[b] = b;
        }
        child.clear();
    }
    // The entry `code` = string of prefix + byte; true when that string was there already.
    bool make(unsigned code, unsigned prefix, uint8_t byte) {
        if (text.size() <= code) {
            text.resize(code + 1);
            first_code.resize(code + 1);
        }
        text[code] = text[prefix] + static_cast<char>(byte);
        // Keyed by the prefix's first code, so a string built on a duplicate entry is still found.
        // If 256 and 257 are both "ab", 257 + 'c' is filed under 256.
        uint32_t key = first_code[prefix] << 8 | byte;
        auto it = child.find(key);
        if (it != child.end()) {
            first_code[code] = it->second;
            return true;
        }
        child.emplace(key, code);
        first_code[code] = code;
        return false;
    }
    // Bytes of the longest string at in[at..], and its code; with (extra >> 8, extra & 255)
    // taken for one more string, whose code is NEW_STRING.
    static constexpr unsigned NEW_STRING = ~0u;
    size_t longest(const std::vector<uint8_t>& in, size_t at, unsigned* code = nullptr, uint32_t extra = ~0u) const {
        unsigned c = in[at];
        size_t n = 1;
        // Going byte by byte is enough: each entry extends an existing string, so every prefix of
        // a held string is held too. Needs at < in.size().
        while (at + n < in.size() && c != NEW_STRING) {
            uint32_t key = c << 8 | in[at + n];
            auto it = child.find(key);
            if (it != child.end()) c = it->second;
            else if (key == extra) c = NEW_STRING;
            else break;
            ++n;
        }
        if (code != nullptr) *code = c;
        return n;
    }
};

}  // namespace

size_t reading::shorter_codes() const {
    size_t n = 0;
    for (const code_record& c : codes) n += c.length < c.longest;
    return n;
}

size_t reading::duplicates() const {
    size_t n = 0;
    for (const code_record& c : codes) n += c.duplicate;
    return n;
}

reading read(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& input) {
    reading r;
    bits b{stream};
    dict_model d;
    unsigned next = 256, old = 0, number = 0;
    bool fresh = true;
    auto fail = [&](const std::string& what) {
        r.error = what + " at bit " + std::to_string(b.pos) + ", output byte " + std::to_string(r.bytes.size());
        return r;
    };
    while (r.bytes.size() < input.size()) {
        if (fresh) {
            d.reset();
            next = 256;
            number = 0;
            ++r.generations;
        }
        unsigned width = fresh ? 9 : width_of(next);
        unsigned value = 0;
        if (!b.take(width, &value)) return fail("stream ends before the input does");
        code_record rec{r.generations - 1, ++number, width, value, r.bytes.size(), 0, 1, false, 0};
        std::string s;
        if (fresh) {
            if (value > 255) return fail("first code of a generation above 255");
            s = d.text[value];
            fresh = false;
        } else {
            if (value > next) return fail("code " + std::to_string(value) + " above next_code " + std::to_string(next));
            // A code equal to next names the entry still being made, so its string must be the
            // previous one plus that string's own first byte: after "a", code 256 gives "aa".
            s = value < next ? d.text[value] : d.text[old] + d.text[old][0];
            // Must precede the longest() calls, which have to see this entry, and the update of
            // old, which is its prefix.
            rec.duplicate = d.make(next, old, static_cast<uint8_t>(s[0]));
            ++next;
            if (rec.at < input.size()) {
                unsigned c = 0;
                rec.longest = d.longest(input, rec.at, &c);
                size_t end = rec.at + rec.longest;
                // The extra key is the entry that taking the longest match would make. For six
                // 'a's, the second code (at 1) has longest 2, so end is 3; the pretended "aaa"
                // then matches 3 bytes and the reach is 6.
                if (end < input.size()) rec.reach_if_longest = end + d.longest(input, end, nullptr, c << 8 | input[end]);
            }
        }
        old = value;
        rec.length = s.size();
        r.codes.push_back(rec);
        r.bytes.insert(r.bytes.end(), s.begin(), s.end());
        // The size test comes first, so that the comparison cannot run past the end of input.
        if (r.bytes.size() > input.size() ||
            !std::equal(r.bytes.begin() + static_cast<long>(rec.at), r.bytes.end(), input.begin() + static_cast<long>(rec.at)))
            return fail("code " + std::to_string(value) + " gives other bytes than the input");
        // Checkpoints fall where next is 511, 1023 and so on up to FULL_NEXT (22528 is 44 * 512);
        // none follows the code that completes the output.
        if (r.bytes.size() == input.size() || (next + 1) % 512 != 0) continue;
        // The checkpoint after this code.
        unsigned flag = 0, v = 0;
        if (!b.take(1, &flag)) return fail("stream ends in a checkpoint");
        if (flag == 0) {
            if (!b.take(2, &v)) return fail("stream ends in a checkpoint");
            if (v != 0) ++r.chosen_resets;
            else if (next == FULL_NEXT) ++r.full_resets;
            // A full dictionary starts over even when the value is 0, so next never passes
            // FULL_NEXT.
            fresh = v != 0 || next == FULL_NEXT;
            continue;
        }
        for (;;) {
            b.skip_rest_of_word();
            unsigned count = 0;
            if (!b.take(16, &count)) return fail("stream ends in a stored block's count");
            // pos is on a byte boundary here, since origin is one and the count ends a whole word.
            if (b.pos / 8 + count > stream.size()) return fail("stream ends in a stored block");
            size_t from = b.pos / 8;
            r.bytes.insert(r.bytes.end(), stream.begin() + static_cast<long>(from),
                           stream.begin() + static_cast<long>(from + count));
            ++r.stored_blocks;
            b.pos += size_t{8} * count;
            b.origin = b.pos;
            if (r.bytes.size() > input.size() ||
                !std::equal(r.bytes.end() - count, r.bytes.end(), input.begin() + static_cast<long>(r.bytes.size() - count)))
                return fail("stored block gives other bytes than the input");
            // No continuation bit follows a block that completes the output; reading one would
            // upset the end check below.
            if (r.bytes.size() == input.size()) break;
            if (!b.take(1, &flag)) return fail("stream ends after a stored block");
            if (flag == 0) break;
        }
        fresh = true;
    }
    // The stream ends with the byte that holds the last bit read.
    if ((b.pos + 7) / 8 != stream.size())
        return fail("stream has " + std::to_string(stream.size() - (b.pos + 7) / 8) + " bytes after its end");
    return r;
}

}  // namespace stream_model
