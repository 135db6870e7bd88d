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
#include "lzw_compress.h"

#include "lzw_dictionary.h"
#include "lzw_parse.h"

#include <algorithm>
#include <cstring>

namespace lzwc {
namespace {

constexpr unsigned FIRST_ENTRY = 256;
constexpr unsigned FULL_NEXT_CODE = 22527;  // the checkpoint here always resets
constexpr unsigned MAX_ENTRIES = 22528;

// Stretches that the current dictionary fails to compress are tested in windows of this
// many bytes, each coded in a generation of its own, to find how far the stored blocks
// should reach. A window is far too short to fill a dictionary.
constexpr size_t TRIAL_WINDOW = 2048;
static_assert(TRIAL_WINDOW < FULL_NEXT_CODE - FIRST_ENTRY, "a trial never fills the dictionary");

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
static_assert(RESET_TRIAL_BYTES < FULL_NEXT_CODE - FIRST_ENTRY, "a trial never fills the dictionary");

unsigned width_for(unsigned next_code) {
    unsigned width = 9;
    while ((next_code + 1) >> width) ++width;
    return width;
}

// Bits most significant first into bytes, with the 16-bit words counted from seg_start, the
// byte at which the current run of words began.
struct bit_writer {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    unsigned nbits = 0;  // bits in acc not yet stored, 0..7 between calls
    size_t seg_start = 0;

    void put(unsigned value, unsigned width) {
        acc = acc << width | value;
        nbits += width;
        while (nbits >= 8) {
            nbits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> nbits));
        }
    }

    uint64_t bits() const { return out.size() * 8 + nbits; }

    uint64_t word_bits() const { return (out.size() - seg_start) * 8 + nbits; }

    // Zero bits up to the end of the current word; none when it is used up exactly.
    void pad_to_word() {
        unsigned rest = static_cast<unsigned>((16 - word_bits() % 16) % 16);
        if (rest != 0) put(0, rest);
    }

    // The end of the word that holds the last bit written so far.
    size_t words_end() const { return seg_start + static_cast<size_t>((word_bits() + 15) / 16) * 2; }

    void raw(const uint8_t* p, size_t n) {
        out.insert(out.end(), p, p + n);
        seg_start = out.size();
    }

    void finish() {
        if (nbits != 0) out.push_back(static_cast<uint8_t>(acc << (8 - nbits)));
        nbits = 0;
    }
};

// Bits that the codes for p[0..len) take in a generation of their own, checkpoints included.
uint64_t trial_bits(dictionary& d, const uint8_t* p, size_t len) {
    d.clear();
    unsigned next = FIRST_ENTRY, width = 9;
    uint64_t bits = 0;
    size_t i = 0;
    unsigned cur = p[i++];
    bool first = true;
    uint32_t where = 0;
    for (;;) {
        while (i < len) {
            int k = d.find(cur, p[i], &where);
            if (k < 0) break;
            cur = static_cast<unsigned>(k);
            ++i;
        }
        bits += width;
        if (first) {
            first = false;
        } else {
            ++next;
        }
        if (i == len) return bits;
        if (((next + 1) & 511) == 0) {
            bits += 3;
            width = width_for(next);
        }
        d.put(where, cur, p[i], next);
        cur = p[i++];
    }
}

struct encoder {
    const uint8_t* data;
    size_t size;
    const options& opt;
    compress_stats* stats;
    bit_writer w;
    dictionary dict;
    dictionary trial;  // for the test of stored blocks
    dictionary fresh;  // for the test of a reset
    parser parse;
    size_t pos = 0;

    encoder(const uint8_t* d, size_t n, const options& o) : data(d), size(n), opt(o), stats(o.stats) {
        parse.data = d;
        parse.size = n;
        parse.dict = &dict;
    }

    // How many bytes from pos on no generation of their own would compress, in whole windows
    // (the last one possibly shorter).
    size_t incompressible_stretch() {
        if (trial.slots.empty()) trial.init(TRIAL_WINDOW);
        size_t stretch = 0;
        while (pos + stretch < size) {
            size_t len = std::min(TRIAL_WINDOW, size - pos - stretch);
            if (trial_bits(trial, data + pos + stretch, len) < 8 * static_cast<uint64_t>(len)) break;
            stretch += len;
        }
        return stretch;
    }

    // At a checkpoint: flag 1 and the blocks for data[pos .. pos + stretch), chained; then,
    // unless the input ends with them, the flag that resets.
    void write_stored(size_t stretch) {
        size_t max_block = std::clamp<size_t>(opt.max_stored_block, 1, 65535);
        w.put(1, 1);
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
            w.put(stretch != 0 ? 1 : 0, 1);
            if (stretch == 0) return;
        }
    }

    void run() {
        dict.init(std::min<size_t>(size, MAX_ENTRIES));
        w.out.reserve(size + size / 8 + 64);
        bool ended = false;
        while (!ended) ended = generation();
        w.finish();
    }

    // Whether a new dictionary would code the last n bytes before pos, which the current
    // one coded in `bits`, in clearly fewer bits.
    bool new_dictionary_gains(size_t n, uint64_t bits) {
        if (fresh.slots.empty()) fresh.init(RESET_TRIAL_BYTES);
        return trial_bits(fresh, data + pos - n, n) * 16 < RESET_SIXTEENTHS * bits;
    }

    // One generation from pos, its reset included; true when the input ended in it.
    bool generation() {
        dict.clear();
        unsigned next = FIRST_ENTRY, width = 9;
        bool first = true;
        uint32_t codes = 0;
        size_t gen_pos = pos, mark_pos = gen_pos;
        uint64_t gen_bits = w.bits(), mark_bits = gen_bits;
        if (stats != nullptr) ++stats->generations;
        parse.start(pos);
        for (;;) {
            parse_choice c = parse.choose(first ? next : next + 1);
            pos = parse.at;
            w.put(c.code, width);
            ++codes;
            if (first) {
                first = false;
            } else {
                ++next;
            }
            bool checkpoint = ((next + 1) & 511) == 0;
            if (stats != nullptr) {
                ++stats->codes;
                stats->longest_match = std::max<uint32_t>(stats->longest_match, static_cast<uint32_t>(c.length));
                if (((next + 1) & 2047) == 0) stats->progress_words_end.push_back(w.words_end());
            }
            if (pos == size) {
                if (stats != nullptr) stats->generation_codes.push_back(codes);
                return true;
            }
            if (checkpoint) {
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
                bool reset = next == FULL_NEXT_CODE;
                if (reset) {
                    if (stats != nullptr) ++stats->full_resets;
                } else if (opt.adaptive_reset && next >= RESET_MIN_NEXT &&
                           bits * (pos - gen_pos) > (w.bits() - gen_bits) * bytes) {
                    size_t n = std::min<size_t>(bytes, RESET_TRIAL_BYTES);
                    reset = new_dictionary_gains(n, bits * n / bytes);
                    if (reset && stats != nullptr) ++stats->ratio_resets;
                }
                if (reset) {
                    // 0 01 resets; at the full dictionary 0 00 does too.
                    w.put(next == FULL_NEXT_CODE ? 0 : 1, 3);
                    if (stats != nullptr) stats->generation_codes.push_back(codes);
                    return false;
                }
                w.put(0, 3);
                width = width_for(next);
                mark_pos = pos;
                mark_bits = w.bits();
            }
            parse.add_entry(c, next);
        }
    }
};

}  // namespace

std::vector<uint8_t> compress(const uint8_t* data, size_t size, const options& opt) {
    if (size == 0) return {};
    encoder e(data, size, opt);
    e.run();
    return std::move(e.w.out);
}

}  // namespace lzwc
