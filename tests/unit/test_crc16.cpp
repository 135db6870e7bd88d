// CRC-16/ARC: the byte table, the check value and the block form against the byte rule.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/crc16.h"
#include "kit/crc_check.h"

namespace {

// The table entry by its definition: eight steps of shift right, 0xA001 in on a 1 bit out.
uint16_t entry_by_rule(unsigned i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    return static_cast<uint16_t>(crc);
}

uint16_t crc_by_bytes(uint16_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) crc = crc16_update(crc, data[i]);
    return crc;
}

TEST(Crc16, TableEntries) {
    EXPECT_EQ(crc16_table[0], 0x0000);
    EXPECT_EQ(crc16_table[1], 0xC0C1);
    EXPECT_EQ(crc16_table[255], 0x4040);
    for (unsigned i = 0; i < 256; ++i) EXPECT_EQ(crc16_table[i], entry_by_rule(i)) << "entry " << i;
}

TEST(Crc16, CheckValueByByteAndByBlock) {
    const std::string digits = kit::CRC16_CHECK_INPUT;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(digits.data());
    EXPECT_EQ(crc_by_bytes(0, p, digits.size()), kit::CRC16_CHECK_VALUE);
    EXPECT_EQ(crc16_block(0, p, digits.size()), kit::CRC16_CHECK_VALUE);
    // Eighteen copies take the sixteen-byte steps too.
    std::string longer;
    for (int i = 0; i < 18; ++i) longer += digits;
    const uint8_t* q = reinterpret_cast<const uint8_t*>(longer.data());
    EXPECT_EQ(crc16_block(0, q, longer.size()), crc_by_bytes(0, q, longer.size()));
}

TEST(Crc16, UpdateUsesTheLowByteOfCrcXorByte) {
    // crc 0x1234, byte 0x56: table[(0x34 ^ 0x56)] ^ 0x12.
    EXPECT_EQ(crc16_update(0x1234, 0x56), static_cast<uint16_t>(entry_by_rule(0x34 ^ 0x56) ^ 0x12));
}

// Every method crc16_block may choose, each on its own: on a processor with the widest one the
// block form alone would never reach the others past their shortest lengths.
const crc16_method METHODS[] = {CRC16_BY_TABLE, CRC16_FOLD_16, CRC16_FOLD_32};

const char* method_name(crc16_method m) {
    return m == CRC16_BY_TABLE ? "table" : m == CRC16_FOLD_16 ? "fold 16" : "fold 32";
}

TEST(Crc16, MethodsThisProcessorHas) {
    EXPECT_TRUE(crc16_has(CRC16_BY_TABLE));
    // Each method implies the slower ones.
    for (crc16_method m : {CRC16_FOLD_16, CRC16_FOLD_32}) {
        if (crc16_has(m)) {
            EXPECT_TRUE(crc16_has(static_cast<crc16_method>(m - 1))) << method_name(m);
        }
        RecordProperty(method_name(m), crc16_has(m) ? "yes" : "no");
    }
}

TEST(Crc16, BlockEqualsByteRuleAtEveryLengthAndAlignment) {
    std::mt19937 rng(1234);
    std::vector<uint8_t> data(600 + 32);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (crc16_method method : METHODS) {
        for (uint16_t start_crc : {0x0000, 0xFFFF, 0x8005, 0x1D0F}) {
            for (size_t offset = 0; offset < 16; ++offset) {
                // Past 64 bytes the 16-byte folding takes four blocks a step and past 128 the
                // 32-byte one eight; 600 covers every count of blocks left over and every tail
                // length several times.
                for (size_t length = 0; length <= 600; ++length) {
                    const uint8_t* p = data.data() + offset;
                    ASSERT_EQ(crc16_block_by(method, start_crc, p, length), crc_by_bytes(start_crc, p, length))
                        << method_name(method) << ", crc " << start_crc << ", offset " << offset << ", length "
                        << length;
                    if (method == CRC16_BY_TABLE) {
                        ASSERT_EQ(crc16_block(start_crc, p, length), crc_by_bytes(start_crc, p, length))
                            << "fastest, crc " << start_crc << ", offset " << offset << ", length " << length;
                    }
                }
            }
        }
    }
}

TEST(Crc16, BlockEqualsByteRuleOnLargeBlocks) {
    std::mt19937 rng(99);
    std::vector<uint8_t> data(300001);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const size_t lengths[] = {0,    1,    2,    3,    7,     8,     9,     63,    64,    65,    127,   128,
                              129,  4095, 4096, 4097, 45055, 45056, 45057, 64511, 64512, 65535, 300000};
    for (crc16_method method : METHODS) {
        for (size_t length : lengths) {
            for (size_t offset : {size_t{0}, size_t{1}, size_t{3}, size_t{7}}) {
                if (offset + length > data.size()) continue;
                const uint8_t* p = data.data() + offset;
                uint16_t want = crc_by_bytes(0x4B37, p, length);
                EXPECT_EQ(crc16_block_by(method, 0x4B37, p, length), want)
                    << method_name(method) << ", offset " << offset << ", length " << length;
                EXPECT_EQ(crc16_block(0x4B37, p, length), want) << "fastest, offset " << offset << ", length " << length;
            }
        }
        // A block split anywhere gives the same value as in one piece.
        uint16_t whole = crc16_block_by(method, 0, data.data(), 1000);
        EXPECT_EQ(whole, crc_by_bytes(0, data.data(), 1000)) << method_name(method);
        for (size_t cut : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{127}, size_t{128},
                           size_t{129}, size_t{999}, size_t{1000}})
            EXPECT_EQ(crc16_block_by(method, crc16_block_by(method, 0, data.data(), cut), data.data() + cut, 1000 - cut),
                      whole)
                << method_name(method) << ", cut " << cut;
    }
}

}  // namespace
