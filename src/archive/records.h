// The on-disk records of a self-extracting file, read from byte arrays at named offsets.
// All integers are little-endian, with no gaps and no alignment.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int MAX_ENTRIES = 300;

// dir_entry: one directory record.
constexpr int ENTRY_NAME_OFFSET = 0;
constexpr int ENTRY_NAME_SIZE = 13;
constexpr int ORIGINAL_SIZE_OFFSET = 13;
constexpr int MOD_TIME_OFFSET = 17;
constexpr int PACKED_SIZE_OFFSET = 21;
constexpr int DATA_OFFSET_OFFSET = 25;
constexpr int METHOD_OFFSET = 29;
constexpr int ENTRY_UNUSED_OFFSET = 30;
constexpr int ENTRY_UNUSED_SIZE = 2;
constexpr int ENTRY_CRC_OFFSET = 32;
constexpr int DIR_ENTRY_SIZE = 34;
static_assert(ENTRY_NAME_SIZE + 4 + 4 + 4 + 4 + 1 + ENTRY_UNUSED_SIZE + 2 == DIR_ENTRY_SIZE,
              "dir_entry fields add up to 34 bytes");
static_assert(ENTRY_CRC_OFFSET + 2 == DIR_ENTRY_SIZE, "entry_crc ends the record");

// archive_trailer: the 27 bytes that end with the magic.
constexpr int TRAILER_SIZE_OFFSET = 0;
constexpr int ENTRY_SIZE_OFFSET = 2;
constexpr int TRAILER_UNUSED_OFFSET = 3;
constexpr int TRAILER_UNUSED_SIZE = 17;
constexpr int ENTRY_COUNT_OFFSET = 20;
constexpr int MAGIC_OFFSET = 24;
constexpr int MAGIC_SIZE = 3;
constexpr int ARCHIVE_TRAILER_SIZE = 27;
static_assert(2 + 1 + TRAILER_UNUSED_SIZE + 4 + MAGIC_SIZE == ARCHIVE_TRAILER_SIZE,
              "archive_trailer fields add up to 27 bytes");

// The magic, spelled out byte by byte so that the three letters never stand together in
// the program's own image.
constexpr unsigned char MAGIC_0 = 0x5A, MAGIC_1 = 0x41, MAGIC_2 = 0x46;

constexpr uint8_t METHOD_LZW = 1;
constexpr uint8_t METHOD_STORED = 2;

inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int32_t load_le32(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}
inline void store_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_le32(uint8_t* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Field readers for a dir_entry held in its on-disk form.
inline int32_t entry_original_size(const uint8_t* e) { return load_le32(e + ORIGINAL_SIZE_OFFSET); }
inline int32_t entry_mod_time(const uint8_t* e) { return load_le32(e + MOD_TIME_OFFSET); }
inline int32_t entry_packed_size(const uint8_t* e) { return load_le32(e + PACKED_SIZE_OFFSET); }
inline int32_t entry_data_offset(const uint8_t* e) { return load_le32(e + DATA_OFFSET_OFFSET); }
inline uint8_t entry_method(const uint8_t* e) { return e[METHOD_OFFSET] & 0x0F; }
inline uint16_t entry_crc(const uint8_t* e) { return load_le16(e + ENTRY_CRC_OFFSET); }
// The name up to its NUL and never beyond its 13 bytes; out has room for 14.
inline void entry_name(const uint8_t* e, char out[ENTRY_NAME_SIZE + 1]) {
    memcpy(out, e + ENTRY_NAME_OFFSET, ENTRY_NAME_SIZE);
    out[ENTRY_NAME_SIZE] = '\0';
}

// Field readers for the archive_trailer.
inline uint16_t trailer_size(const uint8_t* t) { return load_le16(t + TRAILER_SIZE_OFFSET); }
inline uint8_t trailer_entry_size(const uint8_t* t) { return t[ENTRY_SIZE_OFFSET]; }
inline int32_t trailer_entry_count(const uint8_t* t) { return load_le32(t + ENTRY_COUNT_OFFSET); }
