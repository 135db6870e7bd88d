// CRC-16/ARC one byte at a time by the table: the build that has no room for the sixteen
// tables of crc16.cpp (the DOS stub, whose tables and stack share one 64 KiB segment with
// the near heap). The table is built from the rule when the program starts, as crc16.cpp
// builds its own, so that its bytes never hold the settings block's markers.
#include "codec/crc16.h"

namespace {

uint16_t table[256];

bool build_table() {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return true;
}

[[maybe_unused]] const bool table_built = build_table();

}  // namespace

const uint16_t (&crc16_table)[256] = table;

uint16_t crc16_block(uint16_t crc, plat::far_cbytes data, size_t length) {
    for (size_t i = 0; i < length; ++i) crc = crc16_update(crc, data[i]);
    return crc;
}

bool crc16_has(crc16_method method) { return method == CRC16_BY_TABLE; }

uint16_t crc16_block_by(crc16_method, uint16_t crc, const uint8_t* data, size_t length) {
    return crc16_block(crc, data, length);
}
