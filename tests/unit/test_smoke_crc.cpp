/*
 * Chains crc16_update over nine digits from zero, pinning its final value.
 */
#include <gtest/gtest.h>
#include "codec/crc16.h"
TEST(Crc16, CheckValue) {
    const char* s = "123456789";
    uint16_t c = 0;
    for (int i = 0; i < 9; ++i) c = crc16_update(c, static_cast<uint8_t>(s[i]));
    EXPECT_EQ(c, 0xBB3D);
}
