// Writing self-extracting files: the stub's settings block patched in a copy of the image,
// then the entries' stored bytes, the directory, the filler and the trailer.
#include "sfx_writer.h"

#include <algorithm>
#include <cstring>

#include "archive/records.h"
#include "archive/stub_settings.h"
#include "codec/crc16.h"
#include "lzw_compress.h"

namespace sfxw {

namespace {

bool marker_at(const bytes& image, size_t pos, uint8_t c) {
    return image[pos] == c && image[pos + 1] == c && image[pos + 2] == c;
}

void append_le16(bytes& out, uint16_t v) {
    uint8_t b[2];
    store_le16(b, v);
    out.insert(out.end(), b, b + 2);
}

void append_le32(bytes& out, int32_t v) {
    uint8_t b[4];
    store_le32(b, v);
    out.insert(out.end(), b, b + 4);
}

// The 34 bytes of one dir_entry, with data_offset resolved by the caller.
void fill_dir_entry(uint8_t* rec, const entry& e, int32_t data_offset) {
    memset(rec, 0, DIR_ENTRY_SIZE);
    memcpy(rec + ENTRY_NAME_OFFSET, e.name.data(), std::min<size_t>(e.name.size(), ENTRY_NAME_SIZE));
    store_le32(rec + ORIGINAL_SIZE_OFFSET, e.original_size);
    store_le32(rec + MOD_TIME_OFFSET, e.mod_time);
    store_le32(rec + PACKED_SIZE_OFFSET, e.packed_size ? *e.packed_size : static_cast<int32_t>(e.data.size()));
    store_le32(rec + DATA_OFFSET_OFFSET, data_offset);
    rec[METHOD_OFFSET] = e.method;
    rec[ENTRY_UNUSED_OFFSET] = e.unused[0];
    rec[ENTRY_UNUSED_OFFSET + 1] = e.unused[1];
    store_le16(rec + ENTRY_CRC_OFFSET, e.crc);
}

}  // namespace

long find_settings_block(const bytes& image) {
    if (image.size() < static_cast<size_t>(STUB_SETTINGS_SIZE)) return -1;
    long found = -1;
    for (size_t pos = 0; pos + STUB_SETTINGS_SIZE <= image.size(); ++pos) {
        if (!marker_at(image, pos, '~') || !marker_at(image, pos + NAME_MARKER_OFFSET, '`')) continue;
        if (found >= 0) return -2;
        found = static_cast<long>(pos);
    }
    return found;
}

bool patch_settings(bytes& image, const settings& s, std::string* error) {
    auto fail = [error](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    long pos = find_settings_block(image);
    if (pos == -1) return fail("no settings block found in the stub");
    if (pos == -2) return fail("more than one place in the stub looks like a settings block");
    if (s.banner.size() > static_cast<size_t>(BANNER_FIELD_SIZE - 1))
        return fail("banner text longer than 255 bytes");
    if (s.stored_name.size() > static_cast<size_t>(STORED_NAME_SIZE - 1))
        return fail("stored name longer than 12 bytes");
    if (s.stored_name.find('\0') != std::string::npos) return fail("stored name holds a NUL byte");

    uint8_t* block = image.data() + pos;
    block[EXTRACT_OPTION_OFFSET] = s.extract_option;
    memset(block + BANNER_OFFSET, 0, BANNER_FIELD_SIZE);
    memcpy(block + BANNER_OFFSET, s.banner.data(), s.banner.size());
    memset(block + STORED_NAME_OFFSET, 0, STORED_NAME_SIZE);
    memcpy(block + STORED_NAME_OFFSET, s.stored_name.data(), s.stored_name.size());
    return true;
}

bytes build(const archive& a) {
    bytes out = a.stub;

    // Entry data, each entry's bytes where its default data_offset will point.
    std::vector<int32_t> offsets;
    offsets.reserve(a.entries.size());
    for (const entry& e : a.entries) {
        offsets.push_back(e.data_offset ? *e.data_offset : static_cast<int32_t>(out.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }

    // The directory: records of entry_size bytes. Above 34 the rest of a record is zeros;
    // below 34 only the first entry_size bytes of each dir_entry are written, which is what
    // a writer with such a record size would lay down.
    size_t records = a.entries.size();
    if (a.directory_records) records = std::min(records, *a.directory_records);
    for (size_t i = 0; i < records; ++i) {
        uint8_t rec[DIR_ENTRY_SIZE];
        fill_dir_entry(rec, a.entries[i], offsets[i]);
        size_t from_entry = std::min<size_t>(a.entry_size, DIR_ENTRY_SIZE);
        out.insert(out.end(), rec, rec + from_entry);
        out.insert(out.end(), a.entry_size - from_entry, 0);
    }

    // The trailer area: filler up to trailer_size, then the 27-byte archive_trailer.
    if (a.trailer_size > ARCHIVE_TRAILER_SIZE) out.insert(out.end(), a.trailer_size - ARCHIVE_TRAILER_SIZE, 0);
    append_le16(out, a.trailer_size);
    out.push_back(a.entry_size);
    bytes unused = a.trailer_unused;
    unused.resize(TRAILER_UNUSED_SIZE, 0);
    out.insert(out.end(), unused.begin(), unused.end());
    append_le32(out, a.entry_count ? *a.entry_count : static_cast<int32_t>(a.entries.size()));
    out.push_back(MAGIC_0);
    out.push_back(MAGIC_1);
    out.push_back(MAGIC_2);

    out.insert(out.end(), a.after_trailer.begin(), a.after_trailer.end());
    return out;
}

uint16_t crc_of(const bytes& data) { return crc16_block(0, data.data(), data.size()); }

entry stored_entry(const std::string& name, const bytes& data, int32_t mod_time) {
    entry e;
    e.name = name;
    e.data = data;
    e.original_size = static_cast<int32_t>(data.size());
    e.mod_time = mod_time;
    e.method = METHOD_STORED;
    e.crc = crc_of(data);
    return e;
}

entry lzw_entry(const std::string& name, const bytes& data, int32_t mod_time) {
    entry e;
    e.name = name;
    e.data = lzwc::compress(data);
    e.original_size = static_cast<int32_t>(data.size());
    e.mod_time = mod_time;
    e.method = METHOD_LZW;
    // The CRC covers the bytes read from the archive: the code stream, not the expanded file.
    e.crc = crc_of(e.data);
    return e;
}

}  // namespace sfxw
