// The scan of a code stream into generations and stored blocks.
#include "codec/stream_scan.h"

#include "codec/bit_cursor.h"
#include "codec/decoder_state.h"

namespace {

constexpr int NO_BYTE = -1;      // the stream has no byte there
constexpr int NOT_READ_YET = -2;  // the stream goes on, but that byte has not been read

// Offsets count from the start of the stream: with base 1000 and available 5000, offset 1200 is
// bytes[200]. An offset below base would index before the buffer.
int byte_at(const stream_bytes& s, uint32_t offset) {
    if (offset < s.available) return s.bytes[offset - s.base];
    return s.complete ? NO_BYTE : NOT_READ_YET;
}

}  // namespace

// Decodes on a copy of the cursor and changes p only when the field is delivered, so after
// READ_NEED_MORE or READ_END the caller still holds the old position.
read_result read_stream_field(const stream_bytes& s, stream_position& p, unsigned n, unsigned& field) {
    bit_cursor c{p.word, p.bits_used};
    unsigned next_word = 0;
    if (!needs_next_word(c, n)) {
        if (p.ran_out) return READ_END;
    } else {
        int hi = byte_at(s, p.taken);
        // A missing first byte passes its reason on to the second. A first byte whose successor is
        // merely unread has to wait, since it is the lone final byte only if the stream is
        // complete.
        int lo = hi < 0 ? hi : byte_at(s, p.taken + 1);
        if (hi == NOT_READ_YET || lo == NOT_READ_YET) return READ_NEED_MORE;
        fetch_result fetched = fetch_outcome(c, n, hi == NO_BYTE ? 0u : lo == NO_BYTE ? 1u : 2u);
        if (fetched == FETCH_END) return READ_END;
        next_word = fetched == FETCH_WORD ? static_cast<unsigned>(hi << 8 | lo) : static_cast<unsigned>(hi << 8);
        p.taken += fetched == FETCH_WORD ? 2 : 1;
        p.ran_out = fetched == FETCH_LAST_BYTE;
    }
    field = consume_field(c, next_word, n);
    p.word = static_cast<uint16_t>(c.word);
    p.bits_used = static_cast<uint8_t>(c.bits_used);
    return READ_OK;
}

namespace {

read_result read_field(const stream_scanner& s, stream_position& p, unsigned n, unsigned& field) {
    return read_stream_field(s.view, p, n, field);
}

int byte_at(const stream_scanner& s, uint32_t offset) { return byte_at(s.view, offset); }

// Steps over `count` codes of `width` bits when the bytes hold every word they reach into,
// leaving p as reading them one by one would; false (p untouched) when they may not.
bool skip_codes(const stream_scanner& s, stream_position& p, unsigned count, unsigned width) {
    // After the lone final byte the next read ends the stream even if enough bits remain, so this
    // case is left to the single reads.
    if (p.ran_out) return false;
    bit_cursor c{p.word, p.bits_used};
    // Positions counted from the first byte the view holds, which the current word never
    // lies before.
    unsigned in_pos = p.taken - s.view.base;
    unsigned to = position_of(c, in_pos) + count * width;
    // Bits needed beyond the current word. With 9 of its bits used, 255 codes of 9 bits are 2295
    // bits: 7 come from this word, and the other 2288 need 143 words.
    unsigned past = to > in_pos * 8u ? to - in_pos * 8u : 0u;
    // The word that holds the last bit stepped over must be there.
    if (past > 0 && p.taken + 2u * ((past + 15u) / 16u) > s.view.available) return false;
    cursor_to_position(c, in_pos, s.view.bytes, to);
    p.word = static_cast<uint16_t>(c.word);
    p.bits_used = static_cast<uint8_t>(c.bits_used);
    p.taken = in_pos + s.view.base;
    return true;
}

// The position is stored back only with a finished segment, so after SCAN_NEED_MORE the generation
// is scanned again from its first code.
scan_result scan_generation(stream_scanner& s, stream_segment& g) {
    stream_position p = s.pos;
    g = stream_segment{};
    g.kind = SEGMENT_GENERATION;
    g.start = p;
    unsigned first;
    read_result r = read_field(s, p, 9, first);
    if (r == READ_NEED_MORE) return SCAN_NEED_MORE;
    if (r == READ_END) {
        s.ended = true;
        return SCAN_END;
    }
    g.first_code = static_cast<uint16_t>(first);
    // No entry exists yet, so only a literal is valid here. A bad generation is still scanned to
    // its end, because widths depend on the number of codes, not on their values.
    g.clean = first < 256;
    g.codes = 1;
    g.output = 1;
    unsigned next = FIRST_CODE, width = 9;
    unsigned old_length = 1;  // of the previous code's string
    const bool counting = s.count_output;
    for (;;) {
        // The width changes only at checkpoints, so without counting all codes up to one are
        // passed in a single step: 255 from 256 to 511, then 512 to 1023.
        if (!counting && skip_codes(s, p, lzw_rules::codes_to_checkpoint(next), width)) {
            unsigned stepped = lzw_rules::codes_to_checkpoint(next);
            g.codes += stepped;
            next += stepped;
            g.next_code = static_cast<uint16_t>(next);
        } else {
            unsigned code;
            r = read_field(s, p, width, code);
            if (r != READ_OK) break;
            if (g.clean) {
                if (code > next) {
                    g.clean = false;
                } else {
                    // A code equal to next names the entry it is itself creating, the previous
                    // string plus one byte: after a string of 3 bytes its length is 4.
                    unsigned length = code < 256 ? 1u : code < next ? s.length[code] : old_length + 1;
                    s.length[next] = static_cast<uint16_t>(old_length + 1);
                    g.output += length;
                    old_length = length;
                }
            }
            ++g.codes;
            ++next;
            g.next_code = static_cast<uint16_t>(next);
            if (!lzw_rules::is_checkpoint(next)) continue;
        }
        if (lzw_rules::shows_progress(next))
            g.progress[g.progress_count++] = progress_point{g.codes, g.output, p.taken, p.ran_out};
        unsigned flag, value;
        r = read_field(s, p, 1, flag);
        if (r != READ_OK) break;
        if (flag == 1) {
            g.end = FOLLOWED_BY_STORED_BLOCK;
            break;
        }
        r = read_field(s, p, 2, value);
        if (r != READ_OK) break;
        unsigned wider = lzw_rules::width_after_checkpoint(next);
        // At 22527 the width is 0 and the generation ends even on value 0, which keeps next within
        // the length table.
        if (value != 0 || wider == 0) {
            g.end = FOLLOWED_BY_GENERATION;
            break;
        }
        width = wider;
    }
    if (r == READ_NEED_MORE) return SCAN_NEED_MORE;
    if (r == READ_END) {
        g.end = ENDS_STREAM;
        s.ended = true;
    }
    // A generation scanned without counting also gets clean false, so that alone does not mean
    // damaged data.
    if (!g.clean || !counting) {
        g.clean = false;
        g.output = 0;
        for (unsigned i = 0; i < g.progress_count; ++i) g.progress[i].output = 0;
    }
    g.after = p;
    s.pos = p;
    s.next_kind = g.end == FOLLOWED_BY_STORED_BLOCK ? SEGMENT_STORED_BLOCK : SEGMENT_GENERATION;
    return SCAN_SEGMENT;
}

scan_result scan_stored_block(stream_scanner& s, stream_segment& b) {
    stream_position p = s.pos;
    b = stream_segment{};
    b.kind = SEGMENT_STORED_BLOCK;
    b.start = p;
    b.end = ENDS_STREAM;
    auto finish = [&](segment_end end) {
        b.end = end;
        b.after = p;
        s.pos = p;
        if (end == ENDS_STREAM) s.ended = true;
        s.next_kind = end == FOLLOWED_BY_STORED_BLOCK ? SEGMENT_STORED_BLOCK : SEGMENT_GENERATION;
        return SCAN_SEGMENT;
    };
    // The block starts at the byte after the current word.
    unsigned skip = 16u - p.bits_used, skipped;
    // Drops the rest of the current word, 6 bits when 10 are used. All 16 are then spent, so the
    // flag after the data starts in a fresh word.
    if (skip != 0) {
        read_result r = read_field(s, p, skip, skipped);
        if (r == READ_NEED_MORE) return SCAN_NEED_MORE;
        if (r == READ_END) return finish(ENDS_STREAM);
    }
    int hi = byte_at(s, p.taken);
    int lo = hi < 0 ? hi : byte_at(s, p.taken + 1);
    if (hi == NOT_READ_YET || lo == NOT_READ_YET) return SCAN_NEED_MORE;
    if (hi == NO_BYTE) return finish(ENDS_STREAM);
    p.taken += 1;
    if (lo == NO_BYTE) return finish(ENDS_STREAM);
    p.taken += 1;
    b.count = static_cast<uint16_t>(hi << 8 | lo);
    b.data_at = p.taken;
    // While input may still come, the whole block must be in view. In a complete stream a short
    // block is accepted: count 1000 with 600 bytes left gives present 600 and ends the stream.
    if (!s.view.complete && s.view.available - p.taken < b.count) return SCAN_NEED_MORE;
    uint32_t left = s.view.available - p.taken;
    b.present = static_cast<uint16_t>(left < b.count ? left : b.count);
    p.taken += b.present;
    if (b.present < b.count) return finish(ENDS_STREAM);
    unsigned flag;
    read_result r = read_field(s, p, 1, flag);
    if (r == READ_NEED_MORE) return SCAN_NEED_MORE;
    if (r == READ_END) return finish(ENDS_STREAM);
    return finish(flag == 1 ? FOLLOWED_BY_STORED_BLOCK : FOLLOWED_BY_GENERATION);
}

}  // namespace

// Leaves count_output as it was, and clears the view, so bytes must be supplied again before
// scanning.
void start_scan(stream_scanner& s) {
    s.view = stream_bytes{};
    s.pos = stream_position{};
    s.next_kind = SEGMENT_GENERATION;
    s.ended = false;
}

// Replaces only the view; the position stays valid because it counts from the start of the stream.
void scan_bytes(stream_scanner& s, const uint8_t* bytes, uint32_t base, uint32_t available, bool complete) {
    s.view = stream_bytes{bytes, base, available, complete};
}

// After SCAN_NEED_MORE the same call can be repeated with a larger view; what out holds until then
// is unfinished.
scan_result scan_next(stream_scanner& s, stream_segment& out) {
    if (s.ended) return SCAN_END;
    return s.next_kind == SEGMENT_GENERATION ? scan_generation(s, out) : scan_stored_block(s, out);
}
