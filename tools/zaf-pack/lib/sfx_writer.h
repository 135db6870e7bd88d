// Writing self-extracting files: a copy of the stub with its settings block patched, then the
// entries' stored bytes, the directory and the trailer. Every field of the layout is under
// the caller's control, so that tests can also write damaged layouts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sfxw {

using bytes = std::vector<uint8_t>;

// Where the settings block lies in an executable image: its offset, or -1 when no block is
// found, or -2 when more than one place looks like one. The block is found by its two
// three-byte markers, 260 bytes apart.
long find_settings_block(const bytes& image);

struct settings {
    uint8_t extract_option = 'y';
    std::string banner;       // at most 255 bytes
    std::string stored_name;  // at most 12 bytes
};

// Patches the block in place. Returns false with a message when the image does not hold
// exactly one block or a field does not fit.
bool patch_settings(bytes& image, const settings& s, std::string* error);

// One directory record and the stored bytes it points at.
struct entry {
    std::string name;              // written raw into the 13-byte field (13 bytes: no NUL)
    bytes data;                    // the stored bytes written into the entry data region
    int32_t original_size = 0;
    int32_t mod_time = 0;
    uint8_t method = 2;            // 1 = LZW, 2 = stored; any byte for tests
    uint16_t crc = 0;
    std::optional<int32_t> packed_size;  // default: data.size()
    std::optional<int32_t> data_offset;  // default: where data was written
    uint8_t unused[2] = {0, 0};
};

struct archive {
    bytes stub;                          // the executable image (patched already, or not)
    std::vector<entry> entries;
    uint8_t entry_size = 34;             // bytes per directory record; above 34 pads with zeros
    uint16_t trailer_size = 27;          // above 27 puts trailer_size - 27 filler bytes before the trailer
    std::optional<int32_t> entry_count;  // default: entries.size()
    bytes trailer_unused = bytes(17, 0); // the 17 bytes the reader never reads
    bytes after_trailer;                 // bytes appended after the magic
    std::optional<size_t> directory_records;  // write only this many records (a cut directory)
};

// Lays the archive out after the stub and returns the whole file.
bytes build(const archive& a);

// CRC-16/ARC of a byte string.
uint16_t crc_of(const bytes& data);

// A stored entry of these bytes, with its CRC and sizes filled in.
entry stored_entry(const std::string& name, const bytes& data, int32_t mod_time = 0);
// A compressed entry of these bytes (the real compressor), with CRC and sizes filled in.
entry lzw_entry(const std::string& name, const bytes& data, int32_t mod_time = 0);

}  // namespace sfxw
