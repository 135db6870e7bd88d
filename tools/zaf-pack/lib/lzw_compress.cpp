// The LZW compressor. It writes the code stream exactly as the stub's decoder reads it, and
// so keeps a model of the decoder's state as it goes:
//   - next_code is the index of the entry that the next code creates in the decoder. The first
//     code of a generation creates none; every later code creates entry next_code and then
//     next_code grows by one. The encoder adds its own entry (the string just coded followed
//     by the next input byte) under that same index, so that a code may name the entry the
//     decoder is about to create (the decoder's "next entry" case). When a code covers less
//     than its longest match (lzw_parse.h), that string is one the encoder has already: the
//     index still counts, and the encoder keeps the string's first code.
//   - The width of a code is the number of significant bits of next_code + 1 at the time it
//     is read; it can only change at a checkpoint.
//   - A checkpoint follows every code after which next_code + 1 is a multiple of 512: three
//     bits 0 00 to go on, 0 01 to reset, or 1 and stored blocks. At next_code 22527 the
//     dictionary is full and the decoder resets after the checkpoint whatever it says.
//   - Bits are packed most significant first and read in 16-bit words that begin at the start
//     of the stream and again at the byte after a stored block's data. The words matter for
//     the padding before a stored block and for the end of the stream.
//   - The stream has no end code. It ends with the byte that holds the last bit of the last
//     code; a checkpoint after the last code is not written, since the decoder stops at the
//     first read that needs input which is not there (the few zero bits left in the last word
//     read as "go on", which outputs nothing).
//   - A stream may be made of pieces compressed apart (compress_piece). A piece that is not
//     the last ends at a checkpoint with a stored block, possibly of no bytes, and so ends
//     at the start of a word; the piece after it begins with the flag that follows a stored
//     block, 0 for a reset, and then a new generation. Or it hands its open generation on:
//     when few generations began inside it (options::carry_max_starts), it ends wherever
//     its input ends, in the middle of a string, and the piece after it goes on with the
//     same dictionary, parse, code width and bits as if the two were one input. Such a
//     piece writes no code whose choice looked at its last byte (lzw_parse.h looks one code
//     ahead): it hands the bytes from the start of that code on with the generation, and the
//     next piece codes them first, so that every choice sees the bytes that one compression
//     of the whole input would see.
#include "lzw_compress.h"

#include "codec/stream_rules.h"
#include "lzw_dictionary.h"
#include "lzw_parse.h"
#include "platform/threads.h"

#include <algorithm>
#include <cstring>

namespace lzwc {
namespace {

// The stream's rules (where checkpoints fall, the widths, the full dictionary) are those of
// the decoder, from the one header both read.
using lzw_rules::FIRST_CODE;
using lzw_rules::TABLE_SIZE;
// The control bits of a checkpoint that goes on or resets: a flag 0 and its value.
constexpr unsigned CHECKPOINT_BITS = lzw_rules::FLAG_BITS + lzw_rules::VALUE_BITS;
// The codes of a generation up to its first checkpoint, its first code included.
constexpr unsigned CODES_TO_FIRST_CHECKPOINT = 1 + lzw_rules::codes_to_checkpoint(FIRST_CODE);

// Stretches that the current dictionary fails to compress are tested in windows of this
// many bytes, each coded in a generation of its own, to find how far the stored blocks
// should reach. A window is far too short to fill a dictionary.
constexpr size_t TRIAL_WINDOW = 2048;
static_assert(TRIAL_WINDOW < lzw_rules::LAST_ENTRY - FIRST_CODE, "a trial never fills the dictionary");

// Adaptive reset. From next_code RESET_MIN_NEXT on, at every checkpoint after an interval that
// cost more bits per byte than the generation so far, a new dictionary is tried on the
// interval's last RESET_TRIAL_BYTES bytes at most; the dictionary is dropped when the new one
// would have coded them in less than RESET_SIXTEENTHS / 16 of the bits the interval's codes
// took for them. A test of the gain itself, rather than of the recent ratio against the
// generation's: measured on the 32 MiB bench inputs, the ratio test (an interval at more than
// 1.5 times the generation's bits per byte, from 8191 on) left executables 1.2% larger and
// text and the mixed tar 0.3% larger than this one. Trying every checkpoint, not only those
// after a worse interval, gains 0.4% on executables for 2.7 times the trials.
constexpr unsigned RESET_MIN_NEXT = 4095;
constexpr size_t RESET_TRIAL_BYTES = 4096;
constexpr unsigned RESET_SIXTEENTHS = 15;
static_assert(RESET_TRIAL_BYTES < lzw_rules::LAST_ENTRY - FIRST_CODE, "a trial never fills the dictionary");

// How far behind the byte being coded the compression still reads: the bytes a reset's trial
// looks back at, and, for a piece that hands its generation on, those before the string of
// the code last chosen (at most a generation's longest string) that it hands on with it. A
// piece compressed in place keeps its stream at least this far behind.
constexpr size_t LOOK_BACK = size_t{1} << 15;
static_assert(LOOK_BACK >= RESET_TRIAL_BYTES + TABLE_SIZE + 2, "the look back covers every read behind");

// Beyond this many bytes after the end of the longest match, the input's end is out of reach
// of the next choice: its look ahead reads at most a generation's longest string (22273
// bytes) past it, from up to MAX_PLACES places, and a piece that must end its generation
// keeps at most 511 bytes back from its walks.
constexpr size_t FAR_FROM_END = TABLE_SIZE + MAX_PLACES + lzw_rules::CHECKPOINT_EVERY;

// Bits most significant first into bytes, with the 16-bit words counted from seg_start, the
// byte at which the current run of words began. The bytes go to out; or, for a piece
// compressed in place (piece_place), first into the buffer that holds the piece, over the
// bytes already coded, and only where they would come within LOOK_BACK of the byte being
// coded into out, after them.
struct bit_writer {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    unsigned nbits = 0;  // bits in acc not yet stored, 0..31 between calls
    size_t seg_start = 0;

    // In place: the buffer, the bytes of the stream in it, and how many it may hold now.
    uint8_t* area = nullptr;
    size_t in_area = 0;
    size_t room = 0;
    bool spilling = true;  // the bytes go to out from now on
    // How far the area may reach: the piece's bytes begin at data_offset in it, the byte
    // being coded is *pos of them; the piece's own bytes may be written over once
    // destructible, which place->may_overwrite grants.
    const piece_place* place = nullptr;
    size_t data_offset = 0;
    const size_t* pos = nullptr;
    bool destructible = false;
    bool given_up = false;  // the compression is to be given up: its bytes do not count

    // The area for a piece whose bytes begin at data_offset of it, or none (area null).
    void begin(uint8_t* buffer, size_t offset, const piece_place* p, const size_t* position) {
        out.clear();
        acc = 0;
        nbits = 0;
        seg_start = 0;
        area = buffer;
        in_area = 0;
        data_offset = offset;
        room = buffer != nullptr ? offset : 0;
        spilling = buffer == nullptr;
        place = p;
        pos = position;
        destructible = p == nullptr || p->may_overwrite == nullptr;
        given_up = false;
    }

    size_t size() const { return in_area + out.size(); }

    // The area's bytes may reach this far now.
    size_t allowed() const {
        if (!destructible) return data_offset;
        size_t coded = data_offset + *pos;
        return coded > LOOK_BACK ? coded - LOOK_BACK : 0;
    }

    // Whether the piece's bytes may be written over; asks once.
    bool may_destroy() {
        if (!destructible && !given_up) {
            if (place->may_overwrite(place->ctx)) destructible = true;
            else given_up = true;
        }
        return destructible;
    }

    // The area is full as far as it may reach: let it reach further, or go on in out.
    void widen() {
        if (!spilling && may_destroy()) room = std::max(room, allowed());
        if (in_area == room) spilling = true;
    }

    void byte(uint8_t b) {
        if (in_area < room) {
            area[in_area++] = b;
            return;
        }
        if (!spilling) widen();
        if (in_area < room) area[in_area++] = b;
        else out.push_back(b);
    }

    // Up to 16 bits; whole bytes are stored four at a time.
    void put(unsigned value, unsigned width) {
        acc = acc << width | value;
        nbits += width;
        if (nbits < 32) return;
        nbits -= 32;
        const uint32_t v = static_cast<uint32_t>(acc >> nbits);
        if (room - in_area >= 4) {
            uint8_t* d = area + in_area;
            d[0] = static_cast<uint8_t>(v >> 24);
            d[1] = static_cast<uint8_t>(v >> 16);
            d[2] = static_cast<uint8_t>(v >> 8);
            d[3] = static_cast<uint8_t>(v);
            in_area += 4;
            return;
        }
        const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        if (spilling) {
            out.insert(out.end(), b, b + 4);
            return;
        }
        for (uint8_t x : b) byte(x);
    }

    // Stores the whole bytes of the bits not yet stored.
    void store_bytes() {
        while (nbits >= 8) {
            nbits -= 8;
            byte(static_cast<uint8_t>(acc >> nbits));
        }
    }

    uint64_t bits() const { return size() * 8 + nbits; }

    uint64_t word_bits() const { return (size() - seg_start) * 8 + nbits; }

    // Zero bits up to the end of the current word; none when it is used up exactly.
    void pad_to_word() {
        unsigned rest = static_cast<unsigned>((16 - word_bits() % 16) % 16);
        if (rest != 0) put(0, rest);
    }

    // The end of the word that holds the last bit written so far.
    size_t words_end() const { return seg_start + static_cast<size_t>((word_bits() + 15) / 16) * 2; }

    // n bytes of the piece from p, the byte being coded: in the area they may lie over
    // themselves (the area stays LOOK_BACK behind the bytes after them), or in its slack.
    void raw(const uint8_t* p, size_t n) {
        store_bytes();
        bool placed = false;
        if (!spilling) {
            if (in_area + n <= data_offset && !destructible) {
                placed = true;
            } else if (may_destroy() && in_area <= allowed()) {
                placed = true;
            }
        }
        if (placed) {
            memmove(area + in_area, p, n);
            in_area += n;
            room = in_area;  // widened again from the position after the bytes
        } else {
            spilling = true;
            out.insert(out.end(), p, p + n);
        }
        seg_start = size();
    }

    void finish() {
        store_bytes();
        if (nbits != 0) byte(static_cast<uint8_t>(acc << (8 - nbits)));
        nbits = 0;
    }
};

// Bits that the codes for p[0..len) take in a generation of their own, checkpoints included;
// or, once they reach `bound`, a number no smaller than bound (the callers only ask whether
// the codes stay below it; a third of the bytes the trials on the bench text coded lay past
// that point).
uint64_t trial_bits(dictionary& d, const uint8_t* p, size_t len, uint64_t bound) {
    d.clear();
    unsigned next = FIRST_CODE, width = lzw_rules::FIRST_WIDTH;
    uint64_t bits = 0;
    size_t i = 0;
    bool first = true;
    for (;;) {
        const match_end m = d.match<false>(p, i, len, NO_SLOT, 0, NO_SLOT);
        bits += width;
        if (m.end == len || bits >= bound) return bits;
        if (first) {
            first = false;
        } else {
            ++next;
        }
        if (lzw_rules::is_checkpoint(next)) {
            bits += CHECKPOINT_BITS;
            width = lzw_rules::code_width(next);
        }
        d.put_key(m.where, m.name, p[m.end]);
        i = m.end;
    }
}

// The state of a generation while it codes: the locals of encoder::generation and the
// parse, kept in one record so that a piece can hand an open generation on to the next piece.
struct generation_state {
    unsigned next = FIRST_CODE, width = lzw_rules::FIRST_WIDTH;
    bool first = true;   // the next code is the generation's first
    uint32_t codes = 0;
    size_t gen_pos = 0, mark_pos = 0;     // input positions, relative to the piece's start
    uint64_t gen_bits = 0, mark_bits = 0; // stream bits, relative to the piece's output
    parser parse;        // at: where the next code's string begins
};

// Where a piece left its open generation: its state, the bits of the stream not yet in whole
// bytes, and the piece's last bytes: those not coded yet (from the next code's string on),
// after as many before them as a reset's trial may look back at.
struct open_end {
    generation_state gen;
    uint64_t acc = 0;
    unsigned nbits = 0;
    size_t seg_start = 0;  // relative to the next piece's output, wrapped below 0
    std::vector<uint8_t> tail;
};

}  // namespace

// A generation handed from one piece to the next, with its dictionary; joined holds the
// bytes handed on followed by the next piece's own, which that piece codes.
struct piece_carry {
    dictionary dict;
    open_end end;
    std::vector<uint8_t> joined;
};

// The dictionaries and the output of one compression, kept for the next one.
struct piece_scratch {
    dictionary dict;
    dictionary trial;  // for the test of stored blocks
    dictionary fresh;  // for the test of a reset
    bit_writer w;
    bool open = false;  // the piece ended with its generation handed on
    open_end end;       // where, when open; the generation's dictionary is dict
};

namespace {

// A buffer's capacity for n bytes, in steps of 256 KiB: pieces that begin with a few bytes
// handed on vary a little in length, and a buffer grown for each of them would leave the
// freed ones behind in the process's memory.
size_t room_for(size_t n) {
    constexpr size_t STEP = size_t{1} << 18;
    return (n + STEP - 1) / STEP * STEP;
}

struct encoder {
    const uint8_t* data;
    size_t size;
    const options& opt;
    compress_stats* stats;
    bool last;  // false: the piece ends at a checkpoint, with a stored block, or open
    piece_scratch& scratch;
    bit_writer& w;
    dictionary& dict;
    dictionary& trial;
    dictionary& fresh;
    size_t pos = 0;
    size_t begin = 0;      // the first byte to code: 0, or the first of those handed on
    unsigned starts = 0;   // generations begun in this piece after its first byte
    bool bounded = false;  // the current generation must end at a checkpoint in this piece
    const piece_place* place = nullptr;  // in place: whom to tell that the piece ends closed
    bool told_closed = false;

    encoder(const uint8_t* d, size_t n, const options& o, bool is_last, piece_scratch& s)
        : data(d), size(n), opt(o), stats(o.stats), last(is_last), scratch(s), w(s.w), dict(s.dict),
          trial(s.trial), fresh(s.fresh) {}

    // The piece is sure to end its last generation in itself (not to hand it on): say so once.
    void tell_closed() {
        if (told_closed || place == nullptr || place->closed == nullptr) return;
        told_closed = true;
        place->closed(place->ctx);
    }

    // Whether a generation that begins as the given one of this piece must end in it.
    bool bounded_at(unsigned start) const { return !last && static_cast<int64_t>(start) > opt.carry_max_starts; }

    // A generation that must end in this piece must be able to reach its next checkpoint
    // before the piece ends: a stretch of fewer bytes than that goes stored.
    static size_t too_short_for_codes(size_t rest, unsigned codes, bool must_end) {
        return must_end && rest < codes ? rest : 0;
    }

    // How many bytes from pos on no generation of their own would compress, in whole windows
    // (the last one possibly shorter).
    size_t incompressible_stretch() {
        if (trial.keys.empty()) trial.init(TRIAL_WINDOW, false);
        size_t stretch = 0;
        while (pos + stretch < size) {
            size_t len = std::min(TRIAL_WINDOW, size - pos - stretch);
            const uint64_t raw_bits = 8 * static_cast<uint64_t>(len);
            if (trial_bits(trial, data + pos + stretch, len, raw_bits) < raw_bits) break;
            stretch += len;
        }
        return stretch;
    }

    // At a checkpoint: flag 1 and the blocks for data[pos .. pos + stretch), chained; then,
    // unless the input ends with them, the flag that resets.
    void write_stored(size_t stretch) {
        size_t max_block = std::clamp<size_t>(opt.max_stored_block, 1, 65535);
        stretch += too_short_for_codes(size - pos - stretch, CODES_TO_FIRST_CHECKPOINT, bounded_at(starts + 1));
        if (pos + stretch == size) tell_closed();
        w.put(1, lzw_rules::FLAG_BITS);
        for (;;) {
            size_t count = std::min(stretch, max_block);
            w.pad_to_word();
            w.put(static_cast<unsigned>(count), 16);
            w.raw(data + pos, count);
            pos += count;
            stretch -= count;
            if (stats != nullptr) {
                ++stats->stored_blocks;
                stats->stored_bytes += count;
            }
            if (pos == size) return;
            // The flag is the top bit of the word after the data: 1 for another block
            // (the rest of that word is skipped), 0 for the reset.
            w.put(stretch != 0 ? 1 : 0, lzw_rules::FLAG_BITS);
            if (stretch == 0) return;
        }
    }

    // Whether a new dictionary would code the last n bytes before pos, which the current
    // one coded in `bits`, in clearly fewer bits.
    bool new_dictionary_gains(size_t n, uint64_t bits) {
        if (fresh.keys.empty()) fresh.init(RESET_TRIAL_BYTES, false);
        // The trial's bits times 16 below RESET_SIXTEENTHS * bits: below this bound.
        const uint64_t bound = (RESET_SIXTEENTHS * bits + 15) / 16;
        return trial_bits(fresh, data + pos - n, n, bound) < bound;
    }

    // carry: the generation the piece before left open, or null; own: where the piece's own
    // bytes begin in data, after those handed on with it. The stream goes to w.out, or, with
    // an area (piece_place), in place, data lying at data_offset of it.
    void run(bool first, piece_carry* carry, size_t own, uint8_t* area = nullptr, size_t data_offset = 0,
             const piece_place* where = nullptr) {
        scratch.open = false;
        place = where;
        w.begin(area, data_offset, where, &pos);
        if (area == nullptr) w.out.reserve(room_for(size + size / 8 + 64));
        if (last) tell_closed();
        bool ended = false;
        if (carry != nullptr) {
            // Going on with the generation the piece before left open.
            std::swap(dict, carry->dict);
            w.acc = carry->end.acc;
            w.nbits = carry->end.nbits;
            w.seg_start = carry->end.seg_start;
            ended = generation(&carry->end.gen, own);
        } else {
            // A piece that may hand its generation on needs room for all of it.
            size_t entries = last ? std::min<size_t>(size, TABLE_SIZE) : TABLE_SIZE;
            if (!dict.holds(entries)) dict.init(entries);
            // A piece after another one begins with the flag after that one's stored block: 0
            // for a reset, or, when the piece is too short to reach a checkpoint, 1 for one
            // more stored block.
            if (!first && !last && size < CODES_TO_FIRST_CHECKPOINT) {
                write_stored(size);
                return;
            }
            if (!first) w.put(0, lzw_rules::FLAG_BITS);
        }
        while (!ended) ended = generation(nullptr, 0);
        if (!scratch.open) {
            w.finish();
            tell_closed();
        }
    }

    // The piece ends inside the generation g, whose next code's string begins at g.parse.at:
    // everything the next piece needs to go on, with positions and bit counts made relative
    // to the end of this piece's input and output.
    void hand_on(const generation_state& g) {
        open_end& c = scratch.end;
        size_t keep = std::min(g.parse.at, RESET_TRIAL_BYTES);
        c.tail.assign(data + g.parse.at - keep, data + size);
        c.gen = g;
        c.gen.gen_pos -= size;
        c.gen.mark_pos -= size;
        c.gen.parse.at -= size;
        c.gen.gen_bits -= 8 * static_cast<uint64_t>(w.size());
        c.gen.mark_bits -= 8 * static_cast<uint64_t>(w.size());
        c.acc = w.acc;
        c.nbits = w.nbits;
        c.seg_start = w.seg_start - w.size();
        scratch.open = true;
    }

    // One generation from pos, its reset included, or the rest of the one in resume, whose
    // positions count from `own`; true when the input ended in it.
    bool generation(generation_state* resume, size_t own) {
        generation_state g;
        parser& parse = g.parse;
        if (resume != nullptr) {
            g = *resume;
            g.gen_pos += own;
            g.mark_pos += own;
            parse.at += own;
            pos = begin = parse.at;
            bounded = false;
        }
        parse.data = data;
        parse.size = size;
        parse.dict = &dict;
        parse.places = opt.parse_places;

        if (resume == nullptr) {
            if (pos > begin) ++starts;
            bounded = bounded_at(starts);
            if (bounded) tell_closed();
            dict.clear();
            parse.start(pos);
            g.gen_pos = g.mark_pos = pos;
            g.gen_bits = g.mark_bits = w.bits();
            if (stats != nullptr) ++stats->generations;
        }
        auto& [next, width, first, codes, gen_pos, mark_pos, gen_bits, mark_bits, unused] = g;
        (void)unused;
        const bool may_hand_on = !last && !bounded;
        parser before;  // the parse before the choice, for a piece that may hand it on
        for (;;) {
            // The codes before the one that the next checkpoint follows, while the input's
            // end lies beyond the reach of any look ahead (and of the limit a piece that must
            // end its generation sets): nothing to do but choose, write and add. The code
            // about to be written leaves next + 1.
            if (!first && stats == nullptr) {
                while (!lzw_rules::is_checkpoint(next + 1) && size - parse.at > parse.len + FAR_FROM_END) {
                    parse_choice c = parse.choose(size);
                    pos = parse.at;
                    w.put(c.code, width);
                    ++codes;
                    ++next;
                    parse.add_entry(c, next);
                }
            }
            unsigned entry = first ? next : next + 1;  // the index the code after this one makes
            // In a piece that is not the last, every code up to the next checkpoint needs a
            // byte of its own, so the string of the code after this one may not take the
            // bytes they need.
            size_t limit = size;
            if (bounded) {
                size_t ahead = lzw_rules::codes_to_checkpoint(entry);
                limit = size + 1 > ahead ? size + 1 - ahead : 0;
            }
            // Only a choice near the end can look at the last byte: a look ahead reads no
            // further than the longest string a generation holds past the longest match.
            const bool near_end = may_hand_on && size - parse.at <= parse.len + TABLE_SIZE + MAX_PLACES;
            if (near_end) before = parse;
            parse_choice c = parse.choose(limit);
            if (near_end && c.at_limit) {
                // The choice looked at the piece's last byte: the next piece makes it.
                g.parse = before;
                hand_on(g);
                return true;
            }
            pos = parse.at;
            w.put(c.code, width);
            ++codes;
            if (first) {
                first = false;
            } else {
                ++next;
            }
            bool checkpoint = lzw_rules::is_checkpoint(next);
            if (stats != nullptr) {
                ++stats->codes;
                stats->longest_match = std::max<uint32_t>(stats->longest_match, static_cast<uint32_t>(c.length));
                if (lzw_rules::shows_progress(next)) stats->progress_words_end.push_back(w.words_end());
            }
            if (pos == size) {
                if (stats != nullptr) stats->generation_codes.push_back(codes);
                // The end of a piece that is not the last falls on a checkpoint: its stored
                // block holds no bytes.
                if (!last) write_stored(0);
                return true;
            }
            if (checkpoint) {
                if (place != nullptr && place->give_up != nullptr && plat::flag_is_set(place->give_up)) w.given_up = true;
                if (w.given_up) return true;
                // The interval since the last checkpoint: if its codes took no fewer bits than
                // the bytes they stand for, see how far the data goes on not compressing.
                uint64_t bytes = pos - mark_pos, bits = w.bits() - mark_bits;
                if (opt.allow_stored_blocks && bits >= 8 * bytes) {
                    size_t stretch = incompressible_stretch();
                    if (stretch > 0) {
                        if (stats != nullptr) stats->generation_codes.push_back(codes);
                        write_stored(stretch);
                        return pos == size;
                    }
                }
                bool reset = lzw_rules::dictionary_full(next);
                if (reset) {
                    if (stats != nullptr) ++stats->full_resets;
                } else if (opt.adaptive_reset && next >= RESET_MIN_NEXT &&
                           (opt.reset_trial_always || bits * (pos - gen_pos) > (w.bits() - gen_bits) * bytes)) {
                    size_t n = std::min<size_t>({bytes, opt.reset_trial_bytes, RESET_TRIAL_BYTES});
                    reset = new_dictionary_gains(n, bits * n / bytes);
                    if (reset && stats != nullptr) ++stats->ratio_resets;
                }
                // Near the end of a piece that is not the last, the bytes left go stored when
                // the codes to the next checkpoint would outnumber them.
                size_t rest = reset ? too_short_for_codes(size - pos, CODES_TO_FIRST_CHECKPOINT, bounded_at(starts + 1))
                                    : too_short_for_codes(size - pos, lzw_rules::CHECKPOINT_EVERY, bounded);
                if (rest > 0) {
                    if (stats != nullptr) stats->generation_codes.push_back(codes);
                    write_stored(rest);
                    return true;
                }
                if (reset) {
                    // 0 01 resets; at the full dictionary 0 00 does too.
                    w.put(lzw_rules::dictionary_full(next) ? 0 : 1, CHECKPOINT_BITS);
                    if (stats != nullptr) stats->generation_codes.push_back(codes);
                    return false;
                }
                w.put(0, CHECKPOINT_BITS);
                width = lzw_rules::code_width(next);
                mark_pos = pos;
                mark_bits = w.bits();
            }
            parse.add_entry(c, next);
        }
    }
};

}  // namespace

options level_options(int level) {
    options opt;
    if (level == FASTEST_LEVEL) {
        opt.parse_places = 1;
    } else if (level == SMALLEST_LEVEL) {
        opt.parse_places = MAX_PLACES;
        opt.reset_trial_always = true;
        opt.reset_trial_bytes = 2048;
    }
    return opt;
}

std::vector<uint8_t> compress(const uint8_t* data, size_t size, const options& opt) {
    if (size == 0) return {};
    piece_scratch scratch;
    encoder e(data, size, opt, true, scratch);
    e.run(true, nullptr, 0);
    return std::move(scratch.w.out);
}

piece_scratch* new_piece_scratch() { return new piece_scratch; }
void delete_piece_scratch(piece_scratch* s) { delete s; }
piece_carry* new_piece_carry() { return new piece_carry; }
void delete_piece_carry(piece_carry* c) { delete c; }

const std::vector<uint8_t>& compress_piece(const uint8_t* data, size_t size, bool first, bool last,
                                           piece_scratch* scratch, piece_carry* carry, const options& opt) {
    scratch->w.out.clear();
    scratch->open = false;
    if (carry != nullptr) {
        // The bytes handed on come first, then the piece's own.
        std::vector<uint8_t>& joined = carry->joined;
        const std::vector<uint8_t>& tail = carry->end.tail;
        joined.reserve(room_for(tail.size() + size));
        joined.assign(tail.begin(), tail.end());
        joined.insert(joined.end(), data, data + size);
        encoder e(joined.data(), joined.size(), opt, last, *scratch);
        e.run(first, carry, tail.size());
        return scratch->w.out;
    }
    if (size == 0) return scratch->w.out;
    encoder e(data, size, opt, last, *scratch);
    e.run(first, nullptr, 0);
    return scratch->w.out;
}

in_place_result compress_piece_in_place(uint8_t* buffer, size_t size, bool first, bool last, piece_scratch* scratch,
                                        piece_carry* carry, const options& opt, const piece_place& place) {
    in_place_result r;
    r.rest = &scratch->w.out;
    scratch->open = false;
    if (carry != nullptr) {
        // The bytes handed on go just before the piece's own, in the slack, when they leave
        // it room for the stream's first bytes; else the piece goes the usual way.
        const std::vector<uint8_t>& tail = carry->end.tail;
        if (tail.size() > PIECE_SLACK / 2) {
            compress_piece(buffer + PIECE_SLACK, size, first, last, scratch, carry, opt);
            return r;
        }
        uint8_t* data = buffer + PIECE_SLACK - tail.size();
        std::copy(tail.begin(), tail.end(), data);
        encoder e(data, tail.size() + size, opt, last, *scratch);
        e.run(first, carry, tail.size(), buffer, PIECE_SLACK - tail.size(), &place);
        r.in_buffer = scratch->w.in_area;
        r.given_up = scratch->w.given_up;
        return r;
    }
    scratch->w.out.clear();
    if (size == 0) return r;
    encoder e(buffer + PIECE_SLACK, size, opt, last, *scratch);
    e.run(first, nullptr, 0, buffer, PIECE_SLACK, &place);
    r.in_buffer = scratch->w.in_area;
    r.given_up = scratch->w.given_up;
    return r;
}

bool piece_left_open(const piece_scratch* scratch) { return scratch->open; }

void take_open_generation(piece_scratch* scratch, piece_carry* carry) {
    std::swap(scratch->dict, carry->dict);
    std::swap(carry->end, scratch->end);
    scratch->open = false;
}

}  // namespace lzwc
