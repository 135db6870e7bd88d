// CRC-16/ARC by table, sixteen bytes per step ("slicing by 16").
//
// slice[0] is the ordinary byte table. slice[k][i] is the CRC contribution of byte value i
// followed by k zero bytes, so sixteen bytes can be folded with sixteen independent lookups
// instead of a chain of sixteen dependent ones.
//
// The tables are built from the rule when the program starts rather than stored in the
// image: their bytes would otherwise contain, by chance, the markers that a writer uses to
// find the settings block, and those must occur only once in the executable.
#include "extract/crc16.h"

namespace {

uint16_t slices[16][256];

bool build_tables() {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        slices[0][i] = static_cast<uint16_t>(crc);
    }
    for (int k = 1; k < 16; ++k)
        for (unsigned i = 0; i < 256; ++i) {
            unsigned prev = slices[k - 1][i];
            slices[k][i] = static_cast<uint16_t>(slices[0][prev & 0xFF] ^ (prev >> 8));
        }
    return true;
}

[[maybe_unused]] const bool tables_built = build_tables();

}  // namespace

const uint16_t (&crc16_table)[256] = slices[0];
uint16_t running_crc = 0;

uint16_t crc16_block(uint16_t crc, const uint8_t* data, size_t length) {
    const auto& s = slices;
    unsigned c = crc;
    while (length >= 16) {
        // The running CRC meets the first two bytes; the other fourteen enter on their own.
        unsigned b0 = data[0] ^ (c & 0xFF);
        unsigned b1 = data[1] ^ (c >> 8);
        c = s[15][b0] ^ s[14][b1] ^ s[13][data[2]] ^ s[12][data[3]] ^ s[11][data[4]] ^
            s[10][data[5]] ^ s[9][data[6]] ^ s[8][data[7]] ^ s[7][data[8]] ^ s[6][data[9]] ^
            s[5][data[10]] ^ s[4][data[11]] ^ s[3][data[12]] ^ s[2][data[13]] ^ s[1][data[14]] ^
            s[0][data[15]];
        data += 16;
        length -= 16;
    }
    while (length-- > 0) c = s[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return static_cast<uint16_t>(c);
}
