// Builds well-formed code streams together with the bytes they decode to: generations of
// literal, known-entry and next-entry codes, each written at the width that the dictionary's
// size gives, with the control bits of every checkpoint (go on, reset, stored blocks). It keeps
// the string of every entry by the plain LZW rule, so the expected output never comes from the
// decoder under test.
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "code_writer.h"

namespace testkit {

// Width of a code read while next_code has this value: the significant bits of next + 1.
inline unsigned width_for(unsigned next) {
    unsigned w = 0;
    for (unsigned v = next + 1; v != 0; v >>= 1) ++w;
    return w;
}

class stream_builder {
public:
    code_writer writer;
    std::vector<uint8_t> expected;
    // At every checkpoint with next_code + 1 a multiple of 2048: the bytes the reader has taken.
    std::vector<size_t> progress_points;

    bool needs_first_code() const { return fresh_; }
    bool checkpoint_due() const { return at_checkpoint_; }
    unsigned next_code() const { return next_; }
    size_t generation_codes() const { return gen_codes_; }

    // The first code of a generation: a literal, 9 bits.
    void first_code(unsigned value) {
        if (!fresh_ || value > 255) throw std::logic_error("first code out of place");
        writer.field(value, 9);
        expected.push_back(static_cast<uint8_t>(value));
        old_ = std::string(1, static_cast<char>(value));
        fresh_ = false;
        next_ = 256;
        gen_codes_ = 1;
    }

    // A literal (< 256), an entry already made (256 <= value < next) or the entry being made.
    void code(unsigned value) {
        if (fresh_ || checkpoint_due() || value > next_) throw std::logic_error("code out of place");
        writer.field(value, width_for(next_));
        std::string s;
        if (value < 256) s = std::string(1, static_cast<char>(value));
        else if (value < next_) s = entries_[value];
        else s = old_ + old_[0];
        if (entries_.size() <= next_) entries_.resize(next_ + 1);
        entries_[next_] = old_ + s[0];
        expected.insert(expected.end(), s.begin(), s.end());
        old_ = s;
        ++next_;
        ++gen_codes_;
        at_checkpoint_ = (next_ + 1) % 512 == 0;
        if (at_checkpoint_ && (next_ + 1) % 2048 == 0) progress_points.push_back(bytes_taken());
    }

    size_t entry_length(unsigned code) const { return code < 256 ? 1 : entries_[code].size(); }
    // The string of an entry made since the start (a reset does not clear it).
    const std::string& entry_string(unsigned code) const { return entries_.at(code); }
    // The string of the previous code.
    const std::string& old_string() const { return old_; }

    // Checkpoint: flag 0, value 0. The dictionary goes on (wider where the table says so), or
    // resets when it is full.
    void go_on() {
        due();
        writer.field(0, 1).field(0, 2);
        if (next_ == 22527) fresh_ = true;
    }

    // Checkpoint: flag 0 and a value of 1, 2 or 3, which resets.
    void reset(unsigned value) {
        due();
        writer.field(0, 1).field(value, 2);
        fresh_ = true;
    }

    // Checkpoint: flag 1, the blocks, each followed by its flag; then a reset.
    void stored_blocks(const std::vector<std::vector<uint8_t>>& blocks) {
        due();
        writer.field(1, 1);
        for (size_t i = 0; i < blocks.size(); ++i) {
            writer.stored(blocks[i]);
            expected.insert(expected.end(), blocks[i].begin(), blocks[i].end());
            writer.field(i + 1 < blocks.size() ? 1 : 0, 1);
        }
        fresh_ = true;
    }

    // The bytes the reader has fetched for the bits written so far: whole words from the last
    // word origin.
    size_t bytes_taken() const {
        size_t origin = writer.word_origin_bits();
        size_t words = (writer.bit_count() - origin + 15) / 16;
        return origin / 8 + 2 * words;
    }

    // n more codes chosen by rng: literals, entries already made and the entry being made,
    // never a string longer than max_string. Checkpoints go on, except that with the given
    // chances (in percent) they reset or carry stored blocks of 0..max_block bytes.
    void random_codes(std::mt19937& rng, size_t n, unsigned reset_pct = 0, unsigned stored_pct = 0,
                      unsigned max_block = 40, size_t max_string = 300) {
        for (size_t i = 0; i < n; ++i) {
            if (fresh_) {
                first_code(rng() % 256);
                continue;
            }
            if (checkpoint_due()) {
                unsigned pick = rng() % 100;
                if (pick < reset_pct) {
                    reset(1 + rng() % 3);
                } else if (pick < reset_pct + stored_pct) {
                    std::vector<std::vector<uint8_t>> blocks(1 + rng() % 3);
                    for (auto& b : blocks) {
                        b.resize(rng() % (max_block + 1));
                        for (auto& x : b) x = static_cast<uint8_t>(rng());
                    }
                    stored_blocks(blocks);
                } else {
                    go_on();
                }
                continue;
            }
            unsigned pick = rng() % 100;
            unsigned value;
            if (pick < 30 || next_ == 256) {
                value = rng() % 256;
            } else if (pick < 85) {
                value = 256 + rng() % (next_ - 256);
                if (entries_[value].size() > max_string) value = rng() % 256;
            } else {
                value = old_.size() < max_string ? next_ : rng() % 256;
            }
            code(value);
        }
    }

    const std::vector<uint8_t>& bytes() const { return writer.bytes(); }

private:
    void due() {
        if (!at_checkpoint_) throw std::logic_error("no checkpoint here");
        at_checkpoint_ = false;
    }

    std::vector<std::string> entries_;
    std::string old_;
    unsigned next_ = 256;
    size_t gen_codes_ = 0;
    bool fresh_ = true;
    bool at_checkpoint_ = false;
};

}  // namespace testkit
