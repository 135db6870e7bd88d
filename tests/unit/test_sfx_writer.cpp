// The archive writer: finding and patching the settings block, and the layout it writes.
#include <gtest/gtest.h>

#include <string>

#include "archive/records.h"
#include "archive/stub_settings.h"
#include "kit/crc_check.h"
#include "kit/data.h"
#include "sfx_writer.h"

namespace {

using sfxw::bytes;

// An image of `size` bytes of 0x90 with a settings block at each of the given offsets.
bytes image_with_blocks(size_t size, std::initializer_list<size_t> at) {
    // The filler differs from both marker characters, so the only candidates are the ones placed
    // below.
    bytes image(size, 0x90);
    for (size_t pos : at) {
        // A block is known by two marks at a fixed distance: three tildes at its start and three
        // grave accents NAME_MARKER_OFFSET bytes later. The rest of the block keeps the filler.
        for (int i = 0; i < 3; ++i) {
            image[pos + i] = '~';
            image[pos + NAME_MARKER_OFFSET + i] = '`';
        }
    }
    return image;
}

// Covers both ends of the search: a block that is the whole 276-byte image, and one at 724 whose
// last byte is the last of the image.
TEST(FindSettingsBlock, OneBlockIsFoundWhereItLies) {
    EXPECT_EQ(sfxw::find_settings_block(image_with_blocks(1000, {123})), 123);
    EXPECT_EQ(sfxw::find_settings_block(image_with_blocks(276, {0})), 0);
    EXPECT_EQ(sfxw::find_settings_block(image_with_blocks(1000, {1000 - 276})), 1000 - 276);
}

TEST(FindSettingsBlock, NoBlockGivesMinus1) {
    EXPECT_EQ(sfxw::find_settings_block(bytes()), -1);
    EXPECT_EQ(sfxw::find_settings_block(bytes(1000, 0x90)), -1);
    // Markers 259 and 261 bytes apart, and a block cut off by the end of the image.
    bytes image(1000, 0x90);
    // The grave accents start 259 bytes after the tildes, one short of the distance a block needs.
    image[10] = image[11] = image[12] = '~';
    image[269] = image[270] = image[271] = '`';
    image[500] = image[501] = image[502] = '~';
    image[762] = image[763] = image[764] = '`';
    // The second marker of this one would start at 1160, past the 1000 bytes of the image, so the
    // search has to check the end before it compares.
    image[900] = image[901] = image[902] = '~';
    EXPECT_EQ(sfxw::find_settings_block(image), -1);
    // Both markers survive the cut, at 800 and 1060, but only 275 of the block's 276 bytes remain.
    // Finding the markers is not enough; the whole block must lie inside the image.
    bytes cut = image_with_blocks(1100, {800});
    cut.resize(800 + 275);
    EXPECT_EQ(sfxw::find_settings_block(cut), -1);
}

// A second candidate gets its own result, so a caller can tell an ambiguous image from one without
// a block. Both results are negative and neither may be used as an offset.
TEST(FindSettingsBlock, TwoCandidatesGiveMinus2) {
    EXPECT_EQ(sfxw::find_settings_block(image_with_blocks(2000, {100, 900})), -2);
    // Four tildes and four grave accents make two overlapping candidates.
    bytes image = image_with_blocks(1000, {100});
    // Tildes now fill 100 to 103 and grave accents 360 to 363, so the pattern matches at 100 and
    // again at 101. The search must step on by one byte after a match; skipping the length of a
    // block would miss this.
    image[103] = '~';
    image[363] = '`';
    EXPECT_EQ(sfxw::find_settings_block(image), -2);
}

TEST(PatchSettings, WritesTheFieldsAndClearsTheirRest) {
    bytes image = image_with_blocks(1000, {200});
    sfxw::settings s;
    s.extract_option = 'n';
    s.banner = "Hello\n";
    s.stored_name = "SETUP.EXE";
    std::string error;
    ASSERT_TRUE(sfxw::patch_settings(image, s, &error)) << error;
    const uint8_t* block = image.data() + 200;
    EXPECT_EQ(block[EXTRACT_OPTION_OFFSET], 'n');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + BANNER_OFFSET)), "Hello\n");
    // "Hello\n" takes bytes 0 to 5. The field held 0x90 before, so zeros from 6 on prove that the
    // patch clears what the text does not cover.
    for (int i = 6; i < BANNER_FIELD_SIZE; ++i) ASSERT_EQ(block[BANNER_OFFSET + i], 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + STORED_NAME_OFFSET)), "SETUP.EXE");
    for (int i = 9; i < STORED_NAME_SIZE; ++i) ASSERT_EQ(block[STORED_NAME_OFFSET + i], 0) << i;
    // The markers and everything outside the block stay.
    EXPECT_EQ(block[0], '~');
    EXPECT_EQ(block[NAME_MARKER_OFFSET], '`');
    // The block covers 200 to 475; these two checks look at the bytes just before and just after
    // it.
    EXPECT_EQ(image[199], 0x90);
    EXPECT_EQ(image[200 + STUB_SETTINGS_SIZE], 0x90);
}

// Both fields need room for a terminating zero: 255 banner bytes plus one, and the 12 characters
// of an 8.3 name plus one.
TEST(PatchSettings, LongestFieldsFit) {
    bytes image = image_with_blocks(1000, {0});
    sfxw::settings s;
    s.banner = std::string(255, 'b');
    s.stored_name = "ABCDEFGH.EXE";
    std::string error;
    ASSERT_TRUE(sfxw::patch_settings(image, s, &error)) << error;
    EXPECT_EQ(image[BANNER_OFFSET + 254], 'b');
    EXPECT_EQ(image[BANNER_OFFSET + 255], 0);
    EXPECT_EQ(image[STORED_NAME_OFFSET + 11], 'E');
    EXPECT_EQ(image[STORED_NAME_OFFSET + 12], 0);
}

// The first two cases are one character over the longest banner and name, the third has no block
// and the fourth has two. Everything has to be checked before the first byte is written, since the
// image is patched in place.
TEST(PatchSettings, RefusesWhatDoesNotFit) {
    struct refusal {
        bytes image;
        std::string banner, name;
    };
    const refusal cases[] = {
        {image_with_blocks(1000, {0}), std::string(256, 'b'), "A.EXE"},
        {image_with_blocks(1000, {0}), "ok", "ABCDEFGHI.EXE"},
        {bytes(1000, 0x90), "ok", "A.EXE"},
        {image_with_blocks(2000, {0, 1000}), "ok", "A.EXE"},
    };
    for (const refusal& c : cases) {
        bytes image = c.image;
        sfxw::settings s;
        s.banner = c.banner;
        s.stored_name = c.name;
        std::string error;
        EXPECT_FALSE(sfxw::patch_settings(image, s, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(image, c.image) << "a refused patch changes nothing";
    }
}

TEST(Crc, KnownValues) {
    EXPECT_EQ(sfxw::crc_of(kit::bytes_of(kit::CRC16_CHECK_INPUT)), kit::CRC16_CHECK_VALUE);
    EXPECT_EQ(sfxw::crc_of(bytes()), 0);
}

TEST(StoredEntry, FillsSizesMethodAndCrc) {
    sfxw::entry e = sfxw::stored_entry("A.TXT", {'a', 'b', 'c'}, 1234);
    EXPECT_EQ(e.name, "A.TXT");
    EXPECT_EQ(e.original_size, 3);
    EXPECT_EQ(e.mod_time, 1234);
    EXPECT_EQ(e.method, METHOD_STORED);
    EXPECT_EQ(e.crc, sfxw::crc_of({'a', 'b', 'c'}));
    // Unset means that build works the value out from the data and its position; a set value is
    // written as given.
    EXPECT_FALSE(e.packed_size.has_value());
    EXPECT_FALSE(e.data_offset.has_value());
}

// The parts follow each other without gaps: stub 0 to 99, data 100 to 104, two records of 34 bytes
// from 105, and the trailer from 173 to 199.
TEST(Build, LaysOutDataDirectoryAndTrailer) {
    sfxw::archive a;
    a.stub = bytes(100, 0x90);
    a.entries.push_back(sfxw::stored_entry("A.TXT", {'a', 'b', 'c'}, 77));
    a.entries.push_back(sfxw::stored_entry("LONGNAME1.TXT", {'d', 'e'}));
    a.entries[1].unused[0] = 0x11;
    a.trailer_unused = bytes(17, 0x5E);
    bytes f = sfxw::build(a);
    ASSERT_EQ(f.size(), 100u + 5 + 2 * 34 + 27);
    EXPECT_EQ(bytes(f.begin(), f.begin() + 100), a.stub);
    EXPECT_EQ(f[100], 'a');
    EXPECT_EQ(f[103], 'd');

    const uint8_t* r0 = f.data() + 105;
    // A name of 13 characters fills its field and leaves no zero in the record, so the reader's
    // buffer needs one byte more.
    char name[ENTRY_NAME_SIZE + 1];
    entry_name(r0, name);
    EXPECT_STREQ(name, "A.TXT");
    EXPECT_EQ(entry_original_size(r0), 3);
    EXPECT_EQ(entry_mod_time(r0), 77);
    EXPECT_EQ(entry_packed_size(r0), 3);
    EXPECT_EQ(entry_data_offset(r0), 100);
    EXPECT_EQ(entry_method(r0), METHOD_STORED);
    EXPECT_EQ(entry_crc(r0), sfxw::crc_of({'a', 'b', 'c'}));

    const uint8_t* r1 = r0 + 34;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r1), 13), "LONGNAME1.TXT") << "13 bytes, no NUL";
    EXPECT_EQ(entry_data_offset(r1), 103);
    EXPECT_EQ(entry_packed_size(r1), 2);
    EXPECT_EQ(r1[ENTRY_UNUSED_OFFSET], 0x11);

    // The trailer is reached from the end of the file, as its start depends on the data and the
    // number of records.
    const uint8_t* t = f.data() + f.size() - 27;
    EXPECT_EQ(trailer_size(t), 27);
    EXPECT_EQ(trailer_entry_size(t), 34);
    EXPECT_EQ(trailer_entry_count(t), 2);
    EXPECT_EQ(t[TRAILER_UNUSED_OFFSET], 0x5E);
    EXPECT_EQ(t[TRAILER_UNUSED_OFFSET + 16], 0x5E);
    EXPECT_EQ(t[MAGIC_OFFSET], MAGIC_0);
    EXPECT_EQ(t[MAGIC_OFFSET + 1], MAGIC_1);
    EXPECT_EQ(t[MAGIC_OFFSET + 2], MAGIC_2);
}

// Records grow at their end, with zeros after the 34 known bytes. The trailer grows at its front:
// 3 filler bytes at 92 to 94, then the usual 27 bytes from 95, which state a size of 30.
TEST(Build, WiderRecordsFillerAndBytesAfter) {
    sfxw::archive a;
    a.stub = bytes(10, 0x90);
    a.entries.push_back(sfxw::stored_entry("A", {'x'}));
    a.entries.push_back(sfxw::stored_entry("B", {'y'}));
    a.entry_size = 40;
    a.trailer_size = 30;
    a.after_trailer = {'t', 'a', 'i', 'l'};
    bytes f = sfxw::build(a);
    ASSERT_EQ(f.size(), 10u + 2 + 2 * 40 + 30 + 4);
    EXPECT_EQ(f[12], 'A');
    EXPECT_EQ(f[12 + 40], 'B');
    for (int i = 34; i < 40; ++i) EXPECT_EQ(f[12 + i], 0) << "record padding " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f[12 + 80 + i], 0) << "filler " << i;
    const uint8_t* t = f.data() + 12 + 80 + 3;
    EXPECT_EQ(trailer_size(t), 30);
    EXPECT_EQ(trailer_entry_size(t), 40);
    EXPECT_EQ(bytes(f.end() - 4, f.end()), a.after_trailer);
}

// Set values are written unchecked, which lets tests make damaged archives. entry_count changes
// only the number in the trailer and directory_records only how many records are written, while
// the data of both entries stays: 10 + 3 + 34 + 27 bytes.
TEST(Build, OverridesAndCutDirectory) {
    sfxw::archive a;
    a.stub = bytes(10, 0x90);
    a.entries.push_back(sfxw::stored_entry("A", {'x', 'y'}));
    a.entries.push_back(sfxw::stored_entry("B", {'z'}));
    a.entries[0].packed_size = -5;
    a.entries[0].data_offset = 999;
    a.entries[0].method = 0x21;
    a.entry_count = 7;
    a.directory_records = 1;
    bytes f = sfxw::build(a);
    ASSERT_EQ(f.size(), 10u + 3 + 34 + 27);
    const uint8_t* r0 = f.data() + 13;
    EXPECT_EQ(entry_packed_size(r0), -5);
    EXPECT_EQ(entry_data_offset(r0), 999);
    EXPECT_EQ(r0[METHOD_OFFSET], 0x21);
    EXPECT_EQ(trailer_entry_count(f.data() + f.size() - 27), 7);
}

// With neither stub nor data the directory starts at 0, and each record is cut to its first 4
// bytes, here the start of the name.
TEST(Build, NarrowRecordsKeepTheirFirstBytes) {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("ABCDEFGHIJ", {}));
    a.entries.push_back(sfxw::stored_entry("KLMNOPQRST", {}));
    a.entry_size = 4;
    bytes f = sfxw::build(a);
    ASSERT_EQ(f.size(), 8u + 27);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 8), "ABCDKLMN");
}

}  // namespace

namespace {

TEST(LzwEntry, HoldsTheCodeStreamAndItsCrc) {
    sfxw::bytes text;
    // Repeated text, so that the codes come out shorter than the 200 bytes they stand for.
    for (int i = 0; i < 50; ++i) text.insert(text.end(), {'a', 'b', 'c', 'd'});
    sfxw::entry e = sfxw::lzw_entry("C.TXT", text, 42);
    EXPECT_EQ(e.method, METHOD_LZW);
    EXPECT_EQ(e.original_size, 200);
    EXPECT_EQ(e.mod_time, 42);
    EXPECT_FALSE(e.data.empty());
    EXPECT_LT(e.data.size(), text.size());
    // The CRC covers the bytes the reader takes from the archive: the code stream.
    EXPECT_EQ(e.crc, sfxw::crc_of(e.data));
}

}  // namespace
