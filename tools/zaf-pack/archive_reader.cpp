// Reading a self-extracting file's directory with the extraction program's own search and
// reading loop (locate_directory, read_directory_records), collecting its warnings as text.
#include "archive_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/directory.h"
#include "archive/read_directory.h"
#include "base/shown_text.h"
#include "sfx_writer.h"
#include "tool_words.h"

namespace {

// The settings block lies in the stub, in front of the first entry's data. Reading at most
// this much keeps a damaged directory from making the reader swallow a huge file.
constexpr int64_t MAX_STUB_BYTES = 64 * 1024 * 1024;
// The bytes at the end of the file in which the trailer search looks for the magic.
constexpr int64_t TRAILER_SEARCH_SIZE = 2515;

// The tool's report of what the directory reading meets: records kept, warnings as lines.
void keep_record(void* context, const uint8_t* record) {
    dir_record kept;
    memcpy(kept.data(), record, DIR_ENTRY_SIZE);
    static_cast<sfx_reader*>(context)->records.push_back(kept);
}

// A warning or an error about the file: "KIND: PATH: " and the reason.
std::string about_file(const char* kind, const sfx_reader& sfx, const std::string& reason) {
    return std::string(kind) + ": " + printable(sfx.path) + ": " + reason + "\n";
}

void note_rejected(void* context, int record_number, const uint8_t* record) {
    sfx_reader& sfx = *static_cast<sfx_reader*>(context);
    std::string name(reinterpret_cast<const char*>(record));
    sfx.warnings.push_back(
        about_file("WARNING", sfx, words_format(words::RECORD_REJECTED, record_number, printable(name).c_str())));
}

void note_cut_short(void* context, int records_read, int32_t entry_count) {
    sfx_reader& sfx = *static_cast<sfx_reader*>(context);
    sfx.warnings.push_back(
        about_file("WARNING", sfx, words_format(words::SHORT_DIRECTORY, records_read, static_cast<int>(entry_count))));
}

// Reads from the handle's position until buf is full or the file ends; returns the count.
size_t read_fully(plat::handle h, sfxw::bytes* buf) {
    size_t got = 0;
    while (got < buf->size()) {
        unsigned want = static_cast<unsigned>(std::min<size_t>(buf->size() - got, 65535));
        unsigned n = plat::read(h, buf->data() + got, want);
        if (n == 0) break;
        got += n;
    }
    return got;
}

std::string text_field(const uint8_t* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// Reads the stub part of the file and takes the settings from its one settings block.
void read_settings(sfx_reader* sfx) {
    int64_t stub_end = sfx->directory_pos;
    for (const dir_record& r : sfx->records) {
        int32_t offset = entry_data_offset(r.data());
        if (offset > 0) stub_end = std::min<int64_t>(stub_end, offset);
    }
    stub_end = std::min(stub_end, MAX_STUB_BYTES);
    sfxw::bytes image(static_cast<size_t>(stub_end));
    plat::seek(sfx->handle, 0, plat::FROM_START);
    image.resize(read_fully(sfx->handle, &image));
    long pos = sfxw::find_settings_block(image);
    if (pos < 0) return;
    const uint8_t* block = image.data() + pos;
    sfx->settings_found = true;
    sfx->extract_option = block[EXTRACT_OPTION_OFFSET];
    sfx->banner = text_field(block + BANNER_OFFSET, BANNER_FIELD_SIZE - 1);
    sfx->stored_name = text_field(block + STORED_NAME_OFFSET, STORED_NAME_SIZE - 1);
}

// Whether a file without a trailer was probably cut short: the trailer search found no magic
// at all in the bytes it looks at (a magic with an impossible entry count is damage of
// another kind), and the file holds a stub's settings block.
bool looks_cut_short(plat::handle h, int64_t size) {
    int64_t tail = std::min<int64_t>(size, TRAILER_SEARCH_SIZE);
    sfxw::bytes end(static_cast<size_t>(tail));
    if (plat::seek(h, size - tail, plat::FROM_START) < 0 || read_fully(h, &end) != end.size()) return false;
    for (size_t i = 0; i + 3 <= end.size(); ++i)
        if (end[i] == 'Z' && end[i + 1] == 'A' && end[i + 2] == 'F') return false;
    sfxw::bytes image(static_cast<size_t>(std::min(size, MAX_STUB_BYTES)));
    if (plat::seek(h, 0, plat::FROM_START) < 0) return false;
    image.resize(read_fully(h, &image));
    return sfxw::find_settings_block(image) >= 0;
}

}  // namespace

reader_result open_sfx(const std::string& path, sfx_reader* sfx, std::string* message) {
    sfx->path = path;
    std::string shown = printable(path);
    plat::file_facts facts;
    if (!plat::file_info(path.c_str(), &facts)) {
        *message = "ERROR: " + shown + ": no such file\n";
        return READER_CANT_OPEN;
    }
    if (!facts.regular) {
        *message = "ERROR: " + shown + ": not a regular file\n";
        return READER_CANT_OPEN;
    }
    sfx->handle = plat::open_read(path.c_str());
    if (sfx->handle < 0) {
        *message = "ERROR: " + shown + ": cannot be opened for reading\n";
        return READER_CANT_OPEN;
    }

    int64_t d = locate_directory(sfx->handle, sfx->trailer);
    if (d == LOCATE_NOT_AN_ARCHIVE) {
        // The search fills the trailer only when it found the magic, whose entry count is then
        // out of range.
        const uint8_t* magic = sfx->trailer + MAGIC_OFFSET;
        if (magic[0] == MAGIC_0 && magic[1] == MAGIC_1 && magic[2] == MAGIC_2) {
            *message = about_file("ERROR", *sfx, words_format(words::ENTRY_COUNT_OUT_OF_RANGE,
                                                        static_cast<long>(trailer_entry_count(sfx->trailer))));
        } else {
            bool stub_there = looks_cut_short(sfx->handle, facts.size);
            *message = about_file("ERROR", *sfx, stub_there ? words::NO_TRAILER_BUT_STUB : words::NO_TRAILER);
        }
        return READER_NOT_AN_ARCHIVE;
    }
    if (d == LOCATE_NEGATIVE_DIRECTORY) {
        *message = about_file("ERROR", *sfx, words::DIRECTORY_BEFORE_FILE);
        return READER_DIRECTORY_CORRUPTED;
    }
    sfx->directory_pos = d;
    sfx->entry_count = trailer_entry_count(sfx->trailer);
    read_directory_records(sfx->handle, d, sfx->trailer, directory_visitor{sfx, keep_record, note_rejected, note_cut_short});
    if (sfx->records.empty() && sfx->entry_count != 0) {
        *message = about_file("ERROR", *sfx, words_format(words::NO_USABLE_RECORD, static_cast<int>(sfx->entry_count)));
        return READER_TOO_CORRUPTED;
    }
    read_settings(sfx);
    return READER_OK;
}

bool record_chosen(const sfx_reader& sfx, const dir_record& record) {
    return entry_data_offset(record.data()) > 0 || (sfx.settings_found && sfx.extract_option == 'y');
}

std::string printable(const std::string& text, bool keep_line_feeds) {
    std::string out(shown_text_room(text.size()), '\0');
    shown_text(text.data(), text.size(), &out[0], out.size(), keep_line_feeds);
    out.resize(strlen(out.c_str()));
    return out;
}

std::string record_name(const dir_record& record) {
    char name[ENTRY_NAME_SIZE + 1];
    entry_name(record.data(), name);
    return name;
}

// Prints the reader's warnings, and one for a missing settings block; returns their number.
bool open_sfx_or_report(const std::string& path, sfx_reader* sfx) {
    std::string error;
    if (open_sfx(path, sfx, &error) == READER_OK) return true;
    for (const std::string& w : sfx->warnings) fputs(w.c_str(), stderr);
    fputs(error.c_str(), stderr);
    return false;
}

int print_reader_warnings(const sfx_reader& sfx) {
    for (const std::string& w : sfx.warnings) fputs(w.c_str(), stderr);
    int count = static_cast<int>(sfx.warnings.size());
    if (!sfx.settings_found) {
        fprintf(stderr, "WARNING: %s %s\n", printable(sfx.path).c_str(), words::NO_SETTINGS_BLOCK);
        ++count;
    }
    return count;
}
