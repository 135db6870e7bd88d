// CRC-16/ARC by table, sixteen bytes per step ("slicing by 16").
//
// slice[0] is the ordinary byte table. slice[k][i] is the CRC contribution of byte value i
// followed by k zero bytes, so sixteen bytes can be folded with sixteen independent lookups
// instead of a chain of sixteen dependent ones.
//
// The tables are built from the rule when the program starts rather than stored in the
// image: their bytes would otherwise contain, by chance, the markers that a writer uses to
// find the settings block, and those must occur only once in the executable.
#include "codec/crc16.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define ZAF_CRC_CLMUL 1
#endif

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

namespace {

uint16_t crc16_sliced(uint16_t crc, const uint8_t* data, size_t length) {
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

#if ZAF_CRC_CLMUL
// Folding with carry-less multiplication. A CRC is the remainder of the message polynomial,
// so any 16-byte block may be replaced by a shorter polynomial of the same remainder and
// added into a block further on: a block X followed by D more bits of message counts as
// X * x^D, and X * x^D is congruent to X_hi * (x^(64+D) mod P) + X_lo * (x^D mod P), products
// of at most 80 bits. Four blocks are folded side by side 512 bits ahead, then into one,
// whose 16 bytes (and the bytes after the last whole block) go through the table. Bytes are
// bit-reflected in this CRC; a carry-less product of two reflected 64-bit values is the
// reflected product times x, hence the exponents one lower than the distances.

// x^e mod P for P = x^16 + x^15 + x^2 + 1, as a plain polynomial.
constexpr uint32_t x_power_mod(unsigned e) {
    uint32_t r = 1;
    for (unsigned i = 0; i < e; ++i) {
        r <<= 1;
        if (r & 0x10000u) r ^= 0x18005u;
    }
    return r;
}

// The reflected 64-bit lane of a polynomial of degree below 16.
constexpr uint64_t reflect64(uint32_t v) {
    uint64_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (v & (1u << i)) r |= 1ull << (63 - i);
    return r;
}

// The pair of constants that folds a block d bits ahead: low lane for X_hi, high for X_lo.
struct fold_constants {
    uint64_t hi, lo;
};
constexpr fold_constants fold_by(unsigned d) { return {reflect64(x_power_mod(64 + d - 1)), reflect64(x_power_mod(d - 1))}; }
constexpr fold_constants FOLD_128 = fold_by(128), FOLD_256 = fold_by(256), FOLD_384 = fold_by(384), FOLD_512 = fold_by(512);

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i block, const fold_constants& k) {
    __m128i konst = _mm_set_epi64x(static_cast<long long>(k.lo), static_cast<long long>(k.hi));
    return _mm_xor_si128(_mm_clmulepi64_si128(block, konst, 0x00), _mm_clmulepi64_si128(block, konst, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) uint16_t crc16_folded(uint16_t crc, const uint8_t* data, size_t length) {
    const size_t whole = length & ~static_cast<size_t>(15);
    auto load = [data](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
    // The running CRC enters as the first two bytes of the message do.
    __m128i first = _mm_xor_si128(load(0), _mm_cvtsi32_si128(crc));
    __m128i r;
    size_t at;
    if (whole >= 64) {
        __m128i a0 = first, a1 = load(16), a2 = load(32), a3 = load(48);
        for (at = 64; at + 64 <= whole; at += 64) {
            a0 = _mm_xor_si128(fold(a0, FOLD_512), load(at));
            a1 = _mm_xor_si128(fold(a1, FOLD_512), load(at + 16));
            a2 = _mm_xor_si128(fold(a2, FOLD_512), load(at + 32));
            a3 = _mm_xor_si128(fold(a3, FOLD_512), load(at + 48));
        }
        r = _mm_xor_si128(_mm_xor_si128(fold(a0, FOLD_384), fold(a1, FOLD_256)), _mm_xor_si128(fold(a2, FOLD_128), a3));
    } else {
        r = first;
        at = 16;
    }
    for (; at < whole; at += 16) r = _mm_xor_si128(fold(r, FOLD_128), load(at));
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), r);
    uint16_t c = crc16_sliced(0, last, 16);
    return crc16_sliced(c, data + whole, length - whole);
}

// Asked of the processor directly: the compiler's own feature test brings a table of every
// processor model into the stub.
bool cpu_has_clmul() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

const bool has_clmul = cpu_has_clmul();
#endif

}  // namespace

uint16_t crc16_block(uint16_t crc, const uint8_t* data, size_t length) {
#if ZAF_CRC_CLMUL
    if (length >= 64 && has_clmul) return crc16_folded(crc, data, length);
#endif
    return crc16_sliced(crc, data, length);
}
