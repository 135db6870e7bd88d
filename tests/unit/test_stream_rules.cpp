// The stream's rules, one row per next_code or field, with every expectation a literal worked
// out from the format by hand: a fault in the rules header shows here even where the decoders,
// the scan and the test streams (which have rules of their own) would all follow it.
#include <gtest/gtest.h>

#include "codec/bit_cursor.h"
#include "codec/stream_rules.h"

namespace {

struct code_row {
    unsigned next_code;
    bool checkpoint;       // a checkpoint follows the code that left next_code so
    bool progress;         // and it shows the percentage
    unsigned width;        // of a code read while next_code is so
    unsigned after;        // the width after a checkpoint there that goes on; 0: reset
    unsigned to_checkpoint;  // codes from here to the one the next checkpoint follows
};

void PrintTo(const code_row& r, std::ostream* os) { *os << "next_code " << r.next_code; }

class StreamRulesByCode : public ::testing::TestWithParam<code_row> {};

TEST_P(StreamRulesByCode, CheckpointProgressAndWidth) {
    const code_row& r = GetParam();
    EXPECT_EQ(lzw_rules::is_checkpoint(r.next_code), r.checkpoint);
    EXPECT_EQ(lzw_rules::shows_progress(r.next_code), r.progress);
    EXPECT_EQ(lzw_rules::code_width(r.next_code), r.width);
    if (r.checkpoint) {
        EXPECT_EQ(lzw_rules::width_after_checkpoint(r.next_code), r.after);
    }
    EXPECT_EQ(lzw_rules::codes_to_checkpoint(r.next_code), r.to_checkpoint);
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamRulesByCode,
                         ::testing::Values(
                             // A generation's first code and the codes up to its first checkpoint.
                             code_row{256, false, false, 9, 0, 255}, code_row{257, false, false, 9, 0, 254},
                             code_row{510, false, false, 9, 0, 1},
                             // The first checkpoint widens to 10 bits.
                             code_row{511, true, false, 10, 10, 512}, code_row{512, false, false, 10, 0, 511},
                             code_row{1022, false, false, 10, 0, 1}, code_row{1023, true, false, 11, 11, 512},
                             code_row{1535, true, false, 11, 11, 512}, code_row{2046, false, false, 11, 0, 1},
                             // The first percentage, at 2047, with the width 12.
                             code_row{2047, true, true, 12, 12, 512}, code_row{2559, true, false, 12, 12, 512},
                             code_row{4095, true, true, 13, 13, 512}, code_row{6143, true, true, 13, 13, 512},
                             code_row{8191, true, true, 14, 14, 512}, code_row{16383, true, true, 15, 15, 512},
                             code_row{20479, true, true, 15, 15, 512}, code_row{22015, true, false, 15, 15, 512},
                             code_row{22526, false, false, 15, 0, 1},
                             // The full dictionary: a reset follows whatever the control bits say.
                             code_row{22527, true, true, 15, 0, 512}));

TEST(StreamRules, TheDictionaryIsFullOnlyPastItsLastEntry) {
    EXPECT_FALSE(lzw_rules::dictionary_full(22526));
    EXPECT_TRUE(lzw_rules::dictionary_full(22527));
    EXPECT_EQ(lzw_rules::TABLE_SIZE, 22528u);
    EXPECT_EQ(lzw_rules::FIRST_CODE, 256u);
}

struct lone_byte_row {
    unsigned bits_used, width;
    bool completes;  // from a lone final byte
};

class LoneFinalByteRule : public ::testing::TestWithParam<lone_byte_row> {};

TEST_P(LoneFinalByteRule, CompletesAFieldOfAtMostEightOfItsBits) {
    const lone_byte_row& r = GetParam();
    EXPECT_EQ(lzw_rules::lone_byte_completes(r.bits_used, r.width), r.completes);
    bit_cursor c{0, r.bits_used};
    EXPECT_EQ(fetch_outcome(c, r.width, 1), r.completes ? FETCH_LAST_BYTE : FETCH_END);
    EXPECT_EQ(fetch_outcome(c, r.width, 0), FETCH_END);
    EXPECT_EQ(fetch_outcome(c, r.width, 2), FETCH_WORD);
}

INSTANTIATE_TEST_SUITE_P(Rows, LoneFinalByteRule,
                         ::testing::Values(lone_byte_row{16, 8, true},    // a field wholly in the byte
                                           lone_byte_row{16, 9, false},   // one bit of the missing byte
                                           lone_byte_row{9, 9, true},     // 7 bits left, 2 of the byte
                                           lone_byte_row{9, 15, true},    // 7 left, all 8 of the byte
                                           lone_byte_row{10, 15, false},  // 6 left, 9 of the new word
                                           lone_byte_row{15, 1, true},    // a flag after 15 bits used
                                           lone_byte_row{1, 15, true}));

struct percent_row {
    uint32_t consumed, packed;
    int percent;
};

class ProgressPercent : public ::testing::TestWithParam<percent_row> {};

TEST_P(ProgressPercent, TruncatedShareOfTheStoredBytes) {
    const percent_row& r = GetParam();
    EXPECT_EQ(lzw_rules::progress_percent(r.consumed, r.packed), r.percent);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgressPercent,
                         ::testing::Values(percent_row{0, 1000, 0}, percent_row{9, 1000, 0}, percent_row{10, 1000, 1},
                                           percent_row{999, 1000, 99}, percent_row{1000, 1000, 100},
                                           percent_row{42949672, 42949672, 100},
                                           // Past 42,949,672 bytes: 64 bits, never a wrapped figure.
                                           percent_row{93000000, 186000000, 50},
                                           percent_row{185999999, 186000000, 99},
                                           // More consumed than packed (a damaged entry): shown as is.
                                           percent_row{3000, 1000, 300}));

// The cursor's consume step on hand-made words: fields within a word, across two, and the
// fetch that makes the next word current.
TEST(BitCursor, FieldsWithinAndAcrossWords) {
    bit_cursor c{0x2090, 0};  // 0010 0000 1001 0000
    EXPECT_FALSE(needs_next_word(c, 9));
    EXPECT_EQ(consume_field(c, 0x8000, 9), 65u);  // 0010 0000 1
    EXPECT_EQ(c.bits_used, 9u);
    EXPECT_TRUE(needs_next_word(c, 9));
    EXPECT_EQ(consume_field(c, 0x8000, 9), 66u);  // 001 0000 + 10
    EXPECT_EQ(c.word, 0x8000u);
    EXPECT_EQ(c.bits_used, 2u);
    bit_cursor used_up{0x1234, 16};
    EXPECT_EQ(consume_field(used_up, 0xFFFF, 15), 0x7FFFu);
    EXPECT_EQ(used_up.bits_used, 15u);
}

TEST(BitCursor, PositionFormAgreesWithTheWordForm) {
    const uint8_t in[] = {0x20, 0x90, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(field_at(in, 0, 9), 65u);
    EXPECT_EQ(field_at(in, 9, 9), 66u);
    // A cursor that has used 9 bits of the word before in[2] stands at bit 9.
    bit_cursor c{0x2090, 9};
    EXPECT_EQ(position_of(c, 2), 9u);
    // Moving to bit 18 takes the next word: in_pos 4, 2 of its bits used.
    unsigned in_pos = 2;
    EXPECT_TRUE(cursor_to_position(c, in_pos, in, 18));
    EXPECT_EQ(in_pos, 4u);
    EXPECT_EQ(c.word, 0x8000u);
    EXPECT_EQ(c.bits_used, 2u);
    // Within the same word nothing is fetched.
    EXPECT_FALSE(cursor_to_position(c, in_pos, in, 30));
    EXPECT_EQ(c.bits_used, 14u);
}

}  // namespace
