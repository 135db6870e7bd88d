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
// The same folding two blocks per instruction, in 32-byte registers. Left out of Windows
// builds: GCC there keeps the stack aligned to 16 bytes only, so a 32-byte value it spills
// would fault.
#if !defined(_WIN32)
#define ZAF_CRC_CLMUL_WIDE 1
#endif
#endif

namespace {

uint16_t slices[16][256];

// Runs once, at start: built for size (the loop vectorised took a kilobyte of the stub).
__attribute__((cold)) bool build_tables() {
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

#if ZAF_CRC_CLMUL_WIDE
// Both 16-byte lanes of a 32-byte register folded the same distance at once.
__attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1"))) inline __m256i fold_wide(__m256i pair, const fold_constants& k) {
    __m256i konst = _mm256_set_epi64x(static_cast<long long>(k.lo), static_cast<long long>(k.hi),
                                      static_cast<long long>(k.lo), static_cast<long long>(k.hi));
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(pair, konst, 0x00), _mm256_clmulepi64_epi128(pair, konst, 0x11));
}

constexpr fold_constants FOLD_768 = fold_by(768), FOLD_1024 = fold_by(1024);

// At least 128 bytes. Four registers hold eight blocks and are folded 1024 bits ahead; at the
// end the first three are folded onto the fourth, lane by lane, and its low lane onto its
// high one. The whole blocks left over and the last bytes go on as in crc16_folded.
__attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1"))) uint16_t crc16_folded_wide(uint16_t crc, const uint8_t* data,
                                                                                     size_t length) {
    const size_t whole = length & ~static_cast<size_t>(15);
    const __m256i* blocks = reinterpret_cast<const __m256i*>(data);
    __m256i a0 = _mm256_xor_si256(_mm256_loadu_si256(blocks), _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
    __m256i a1 = _mm256_loadu_si256(blocks + 1), a2 = _mm256_loadu_si256(blocks + 2), a3 = _mm256_loadu_si256(blocks + 3);
    size_t at = 128;
    for (; at + 128 <= whole; at += 128) {
        blocks = reinterpret_cast<const __m256i*>(data + at);
        a0 = _mm256_xor_si256(fold_wide(a0, FOLD_1024), _mm256_loadu_si256(blocks));
        a1 = _mm256_xor_si256(fold_wide(a1, FOLD_1024), _mm256_loadu_si256(blocks + 1));
        a2 = _mm256_xor_si256(fold_wide(a2, FOLD_1024), _mm256_loadu_si256(blocks + 2));
        a3 = _mm256_xor_si256(fold_wide(a3, FOLD_1024), _mm256_loadu_si256(blocks + 3));
    }
    __m256i pair = _mm256_xor_si256(_mm256_xor_si256(fold_wide(a0, FOLD_768), fold_wide(a1, FOLD_512)),
                                    _mm256_xor_si256(fold_wide(a2, FOLD_256), a3));
    __m128i r = _mm_xor_si128(fold(_mm256_castsi256_si128(pair), FOLD_128), _mm256_extracti128_si256(pair, 1));
    for (; at < whole; at += 16)
        r = _mm_xor_si128(fold(r, FOLD_128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)));
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), r);
    uint16_t c = crc16_sliced(0, last, 16);
    return crc16_sliced(c, data + whole, length - whole);
}
#endif

// Asked of the processor directly: the compiler's own feature test brings a table of every
// processor model into the stub.
crc16_method fastest_method() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return CRC16_BY_TABLE;
    if ((ecx & bit_PCLMUL) == 0 || (ecx & bit_SSE4_1) == 0) return CRC16_BY_TABLE;
#if ZAF_CRC_CLMUL_WIDE
    // The 32-byte registers also need the system to save them (xgetbv: bits 1 and 2).
    if ((ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0) {
        unsigned xcr0_low, xcr0_high;
        __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
        if ((xcr0_low & 6) == 6 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0 &&
            (ecx & bit_VPCLMULQDQ) != 0)
            return CRC16_FOLD_32;
    }
#endif
    return CRC16_FOLD_16;
}
#else
crc16_method fastest_method() { return CRC16_BY_TABLE; }
#endif

const crc16_method fastest = fastest_method();

}  // namespace

bool crc16_has(crc16_method method) { return method <= fastest; }

uint16_t crc16_block_by(crc16_method method, uint16_t crc, const uint8_t* data, size_t length) {
    if (method > fastest) method = fastest;
#if ZAF_CRC_CLMUL_WIDE
    if (method == CRC16_FOLD_32 && length >= 128) return crc16_folded_wide(crc, data, length);
#endif
#if ZAF_CRC_CLMUL
    if (method >= CRC16_FOLD_16 && length >= 64) return crc16_folded(crc, data, length);
#endif
    return crc16_sliced(crc, data, length);
}

uint16_t crc16_block(uint16_t crc, plat::far_cbytes data, size_t length) { return crc16_block_by(fastest, crc, data, length); }
