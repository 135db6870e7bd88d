// The bit reader on its own: fields most significant bit first across 16-bit words, a new word
// only when a field needs one, and the rules at the end of the stream.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "code_writer.h"
#include "codec/bit_reader.h"
#include "codec/codec_io.h"

namespace {

using bytes = std::vector<uint8_t>;

// An input over a byte vector that hands out one byte per read and counts the reads: with a
// buffer of one byte and no limit short of the data, every byte the reader takes (and every
// attempt after the end) is one read.
const bytes* source_data = nullptr;
size_t source_pos = 0;
int source_calls = 0;
unsigned counting_read(void*, uint8_t* dst, unsigned count) {
    ++source_calls;
    if (count == 0 || source_pos >= source_data->size()) return 0;
    *dst = (*source_data)[source_pos++];
    return 1;
}

class BitReader : public ::testing::Test {
protected:
    // Starts an entry over data, as lzw_expand does.
    void start(const bytes& data) {
        data_ = data;
        source_data = &data_;
        source_pos = 0;
        source_calls = 0;
        io_ = codec_io{};
        io_.in.buf = &in_byte_;
        io_.in.size = 1;
        io_.source = codec_source{nullptr, counting_read};
        start_entry(io_, UINT32_MAX);
        reader_ = bit_reader{};
        reader_.bit_buffer = 0;
        reader_.bits_used = 16;
        reader_.last_byte = 0x77;  // left from an earlier entry; the first fetch overwrites it
    }
    int32_t read(unsigned width) {
        reader_.code_width = static_cast<uint8_t>(width);
        return read_code(reader_, io_);
    }

    bytes data_;
    uint8_t in_byte_ = 0;
    codec_io io_;
    bit_reader reader_;
    // The reader's fields, under the names the tests use.
    const uint16_t& bit_buffer = reader_.bit_buffer;
    const uint8_t& bits_used = reader_.bits_used;
    const int16_t& last_byte = reader_.last_byte;
};

TEST_F(BitReader, FieldsOfEveryWidthAcrossWords) {
    // Fields of widths 1..15 and again, with values that use their top and bottom bits.
    std::vector<std::pair<unsigned, unsigned>> fields;
    for (unsigned round = 0; round < 3; ++round)
        for (unsigned w = 1; w <= 15; ++w) {
            unsigned value = ((1u << w) - 1u) ^ (round * 0x1555u + w * 37u);
            fields.push_back({value & ((1u << w) - 1u), w});
        }
    testkit::code_writer writer;
    for (auto& f : fields) writer.field(f.first, f.second);
    writer.pad_to_word();
    start(writer.bytes());
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE("field " + std::to_string(i));
        EXPECT_EQ(read(fields[i].second), static_cast<int32_t>(fields[i].first));
    }
    EXPECT_EQ(source_calls, static_cast<int>(writer.bytes().size())) << "each byte fetched exactly once";
}

TEST_F(BitReader, FieldHighBitsComeFromTheEarlierWord) {
    start({0xAB, 0xCD, 0xEF, 0x12});
    EXPECT_EQ(read(12), 0xABC);
    // 4 bits left (0xD) and 8 of the next word (0xEF): 0xDEF.
    EXPECT_EQ(read(12), 0xDEF);
    EXPECT_EQ(bit_buffer, 0xEF12);
    EXPECT_EQ(bits_used, 8);
}

TEST_F(BitReader, NewWordOnlyWhenTheFieldNeedsIt) {
    start({0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(read(9), 0x12 << 1 | 0);  // 0001 0010 0 -> 0x024
    EXPECT_EQ(source_calls, 2);
    EXPECT_EQ(read(7), 0x34);  // exactly the rest of the word: no fetch
    EXPECT_EQ(source_calls, 2);
    EXPECT_EQ(bits_used, 16) << "a field that ends at the end of a word leaves bits_used 16";
    EXPECT_EQ(read(1), 0);  // the next read fetches the next word
    EXPECT_EQ(source_calls, 4);
    EXPECT_EQ(bits_used, 1);
}

TEST_F(BitReader, NoByteLeftEndsTheStream) {
    start({});
    EXPECT_EQ(read(9), END_OF_INPUT);
    EXPECT_EQ(source_calls, 1) << "the second byte of a word is not asked for after -1";
    EXPECT_EQ(last_byte, -1);
}

TEST_F(BitReader, NoByteLeftAfterWholeWords) {
    start({0xFF, 0x80});
    EXPECT_EQ(read(9), 0x1FF);
    EXPECT_EQ(read(7), 0);
    EXPECT_EQ(read(1), END_OF_INPUT);
}

// A lone final byte completes a field that needs at most 8 of its bits; more, and the
// partial field is dropped. Rows: bits consumed of the word before, the width, the result.
struct lone_byte_case {
    unsigned used_before;  // 16: no bits left; else bits consumed of the word 0xFFFF
    unsigned width;
    int32_t result;
};

void PrintTo(const lone_byte_case& c, std::ostream* os) {
    *os << "used " << c.used_before << ", width " << c.width;
}

class LoneFinalByte : public BitReader, public ::testing::WithParamInterface<lone_byte_case> {};

TEST_P(LoneFinalByte, CompletedWithZeroOrDropped) {
    const lone_byte_case& c = GetParam();
    start({0xFF, 0xFF, 0xA5});
    if (c.used_before < 16) {
        ASSERT_EQ(read(c.used_before), static_cast<int32_t>((1u << c.used_before) - 1u));
    } else {
        ASSERT_EQ(read(8), 0xFF);
        ASSERT_EQ(read(8), 0xFF);
    }
    EXPECT_EQ(read(c.width), c.result);
    EXPECT_EQ(last_byte, -1);
    // Once the input has run out, every further read ends, even one of 1 bit that the
    // buffered bits would cover.
    EXPECT_EQ(read(1), END_OF_INPUT);
    EXPECT_EQ(read(1), END_OF_INPUT);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoneFinalByte,
    ::testing::Values(
        lone_byte_case{16, 1, 1},            // top bit of 0xA5
        lone_byte_case{16, 8, 0xA5},         // the whole byte
        lone_byte_case{16, 9, END_OF_INPUT},  // 9 bits of the new word
        lone_byte_case{16, 15, END_OF_INPUT},
        lone_byte_case{10, 14, 0x3F << 8 | 0xA5},   // 6 left + 8 of the lone byte
        lone_byte_case{10, 15, END_OF_INPUT},       // 6 left + 9: dropped
        lone_byte_case{15, 9, 1 << 8 | 0xA5},       // 1 left + 8
        lone_byte_case{15, 10, END_OF_INPUT},       // 1 left + 9
        lone_byte_case{2, 15, 0x3FFF << 1 | 1}));   // 14 left + 1 bit of the lone byte

TEST_F(BitReader, ReadAfterLoneByteEndsEvenWhenBitsAreBuffered) {
    start({0x20, 0x90, 0x80});
    EXPECT_EQ(read(9), 65);
    EXPECT_EQ(read(9), 66);  // 7 bits of the first word, 2 of the lone byte
    EXPECT_EQ(bits_used, 2);  // 14 bits buffered, enough for another 9-bit field
    EXPECT_EQ(read(9), END_OF_INPUT);
}

TEST_F(BitReader, DroppedFieldLeavesBitsUsed) {
    start({0xF0, 0x0F, 0x3C});
    ASSERT_EQ(read(12), 0xF00);
    EXPECT_EQ(read(15), END_OF_INPUT);  // 4 left + 11 of the lone byte: dropped
    EXPECT_EQ(bits_used, 12) << "bits_used changed by a read that ended the stream";
}

}  // namespace
