// The room set aside for an entry's output: for a compressed entry a few tens of MiB ahead of
// the writes as they go, never the whole bound its packed size gives; for a stored one all of
// it at once; and after the entry, whatever lies beyond the file's end given back, also when
// the system refused a request after setting aside part of it (as ext4 does when it runs out
// of room). The room shows in the blocks a file holds, so these tests run on ext4 only, where
// the program asks for room.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "archive/directory.h"
#include "channel_fixture.h"
#include "extract/extract.h"
#include "kit/data.h"
#include "sfx_writer.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr int64_t MiB = int64_t{1} << 20;

bool on_ext4(const std::string& dir) {
    struct statfs fs;
    return statfs(dir.c_str(), &fs) == 0 && fs.f_type == 0xEF53;
}

// Bytes the file's blocks hold beyond its size.
int64_t held_beyond_size(plat::handle h) {
    struct stat st;
    if (fstat(h, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_blocks) * 512 - static_cast<int64_t>(st.st_size);
}

int64_t held_beyond_size(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_blocks) * 512 - static_cast<int64_t>(st.st_size);
}

TEST(OutputRoom, CompressedEntryIsGivenRoomAheadOfItsWritesOnly) {
    testkit::channel_fixture fx;
    if (!on_ext4(fx.dir)) GTEST_SKIP() << fx.dir << " is not on ext4";
    fx.open_output();
    fx.start_entry(1000);
    // A bound of 1 GiB, as a short stream of a large recorded size gives.
    plan_output_room(1024 * MiB, true);
    EXPECT_LE(held_beyond_size(fx.output_handle), 33 * MiB);
    EXPECT_GE(held_beyond_size(fx.output_handle), 31 * MiB);
    const bytes piece(MiB / 2, 0x61);
    int64_t written = 0;
    while (written < 100 * MiB) {
        ASSERT_TRUE(channel.io.sink.write(channel.io.sink.owner, piece.data(), 32768, piece.data() + 32768, static_cast<uint16_t>(32767)));
        written += 65535;
        // Never much more than a few tens of MiB ahead of the output, and some room ahead.
        int64_t ahead = held_beyond_size(fx.output_handle);
        ASSERT_LE(ahead, 33 * MiB) << "after " << written << " bytes";
        ASSERT_GE(ahead, 15 * MiB) << "after " << written << " bytes";
    }
    plat::release_reserved_space(fx.output_handle);
    EXPECT_LE(held_beyond_size(fx.output_handle), 65536);
}

TEST(OutputRoom, StoredEntryIsGivenAllItsRoomAtOnce) {
    testkit::channel_fixture fx;
    if (!on_ext4(fx.dir)) GTEST_SKIP() << fx.dir << " is not on ext4";
    fx.open_output();
    fx.start_entry(0);
    plan_output_room(48 * MiB, false);
    EXPECT_GE(held_beyond_size(fx.output_handle), 48 * MiB);
    EXPECT_LE(held_beyond_size(fx.output_handle), 49 * MiB);
    plat::release_reserved_space(fx.output_handle);
    EXPECT_LE(held_beyond_size(fx.output_handle), 65536);
}

// A request that fails after setting aside part of its room: no further request, and the
// part is still given back.
TEST(OutputRoom, RefusedRequestIsNotRepeated) {
    testkit::channel_fixture fx;
    if (!on_ext4(fx.dir)) GTEST_SKIP() << fx.dir << " is not on ext4";
    fx.open_output();
    fx.start_entry(1000);
    plat::test_partial_reservation(1, 8 * MiB);
    plan_output_room(1024 * MiB, true);
    const bytes piece(65535, 0x62);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(channel.io.sink.write(channel.io.sink.owner, piece.data(), 65535, nullptr, 0));
    plat::test_partial_reservation(0, 0);
    EXPECT_LE(held_beyond_size(fx.output_handle), 8 * MiB + 65536) << "asked again after a refusal";
    plat::release_reserved_space(fx.output_handle);
    EXPECT_LE(held_beyond_size(fx.output_handle), 65536);
}

// The program's globals that extract_entry reads and the fixture does not keep.
struct entry_scope {
    uint8_t table[MAX_ENTRIES * DIR_ENTRY_SIZE] = {};
    uint8_t* saved_table = directory_table;
    int16_t saved_count = dir_count;
    char saved_temp[13];
    char saved_cwd[4096];
    entry_scope() {
        memcpy(saved_temp, temp_path, sizeof saved_temp);
        if (getcwd(saved_cwd, sizeof saved_cwd) == nullptr) saved_cwd[0] = '\0';
        directory_table = table;
    }
    ~entry_scope() {
        directory_table = saved_table;
        dir_count = saved_count;
        memcpy(temp_path, saved_temp, sizeof saved_temp);
        if (saved_cwd[0] != '\0' && chdir(saved_cwd) != 0) ADD_FAILURE() << "cannot go back to " << saved_cwd;
    }
};

// The whole entry through extract_entry: a compressed entry whose record claims 2 GiB and
// whose stream gives 3 MB, with the first request for room failing part way. The file is
// installed (a size mismatch, with no file there before), and holds no room beyond its size.
TEST(OutputRoom, ExtractionGivesBackPartOfARefusedRequest) {
    testkit::channel_fixture fx;
    if (!on_ext4(fx.dir)) GTEST_SKIP() << fx.dir << " is not on ext4";
    sfxw::entry e = sfxw::lzw_entry("BIG.TXT", kit::text_bytes(3 << 20, 5));
    e.original_size = 0x7FFFFFFF;
    sfxw::archive a;
    a.entries.push_back(e);
    fx.set_archive(sfxw::build(a), {});
    fx.set_buffers(64512);
    std::vector<uint8_t> arena_block(2 * TABLE_SIZE, 0);

    entry_scope scope;
    int64_t end = plat::seek(archive_handle, 0, plat::FROM_END);
    int64_t directory_pos = locate_directory(archive_handle, archive_trailer);
    ASSERT_GE(directory_pos, 0);
    ASSERT_EQ(plat::read(archive_handle, directory_table, DIR_ENTRY_SIZE), unsigned{DIR_ENTRY_SIZE});
    dir_count = 1;
    ASSERT_EQ(chdir(fx.dir.c_str()), 0);
    format_temp_name(4242, temp_path);
    err_stream = fx.messages;

    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "first request refused after 24 MiB" : "every request granted");
        unlink((fx.dir + "/BIG.TXT").c_str());
        if (refused) plat::test_partial_reservation(1, 24 * MiB);
        extract_entry(0, "", end, extract_settings{'y', KEEP_EXISTING, false});
        plat::test_partial_reservation(0, 0);
        std::string installed = fx.dir + "/BIG.TXT";
        struct stat st;
        ASSERT_EQ(stat(installed.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 3 << 20);
        EXPECT_LE(held_beyond_size(installed), 65536);
    }
    unlink((fx.dir + "/BIG.TXT").c_str());
    err_stream = stderr;
}

}  // namespace
