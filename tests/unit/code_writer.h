// A test-only writer of code streams. It puts fields of 1 to 16 bits, most significant bit
// first, into 16-bit big-endian words, and writes stored blocks as the reader takes them: the
// rest of the current word skipped, a big-endian count, the raw bytes, and the next word
// starting at the byte after them. It writes whatever it is told, so tests can make streams
// that no compressor would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace testkit {

class code_writer {
public:
    // The low `width` bits of value, highest first.
    code_writer& field(unsigned value, unsigned width) {
        for (unsigned i = width; i-- > 0;) put_bit((value >> i) & 1u);
        return *this;
    }

    // Zero bits up to the end of the current word; nothing when the word is complete.
    code_writer& pad_to_word() {
        while (word_offset() != 0) put_bit(0);
        return *this;
    }

    // A stored block with its true count.
    code_writer& stored(const std::vector<uint8_t>& data) {
        return stored_with_count(static_cast<unsigned>(data.size()), data);
    }

    // A stored block whose count field says `count`, followed by `data` (which may be shorter,
    // for a stream that ends inside the block).
    code_writer& stored_with_count(unsigned count, const std::vector<uint8_t>& data) {
        pad_to_word();
        raw({static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)});
        raw(data);
        word_origin_ = bits_;
        return *this;
    }

    // Raw bytes at a byte boundary (the words keep their pairing).
    code_writer& raw(const std::vector<uint8_t>& data) {
        if (bits_ % 8 != 0) throw std::logic_error("raw bytes off a byte boundary");
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        bits_ += 8 * data.size();
        return *this;
    }

    size_t bit_count() const { return bits_; }
    // Bits already written into the current word, 0..15.
    unsigned word_offset() const { return static_cast<unsigned>((bits_ - word_origin_) % 16); }
    // Where the words are counted from: the start, or the byte after the last stored block.
    size_t word_origin_bits() const { return word_origin_; }
    // The stream so far, its last byte filled up with zero bits.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void put_bit(unsigned bit) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (bits_ % 8)));
        ++bits_;
    }

    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
    size_t word_origin_ = 0;
};

}  // namespace testkit
