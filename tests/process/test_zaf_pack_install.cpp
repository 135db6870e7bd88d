// Where zaf-pack finds its stub: beside itself first (a build folder), then where an install
// puts it, by the path from its own folder that the build's layout gives (ZAF_STUB_FROM_BINDIR,
// ../lib/zaf by default).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/stub_settings.h"
#include "kit/data.h"
#include "kit/scratch.h"
#include "process/wine_mode.h"
#include "process/zaf_pack_run.h"
#include "sfx_writer.h"

namespace {

using proc::bytes;
using kit::scratch_dir;
using zp::contains;

namespace fs = std::filesystem;

// A stand-in stub: only a settings block, told apart from the real one by its first bytes.
bytes tiny_stub() {
    std::string block = "~~~y" + std::string("Tiny.\n") + std::string(250, '\0') + "```" + "TINY.EXE" +
                        std::string(5, '\0');
    return kit::bytes_of("MZtiny" + block);
}

proc::run_result run_copy(const scratch_dir& dir, const std::string& tool) {
    proc::run_options o;
    o.program = tool;
    o.argv = {tool, "create", "OUT.EXE", "A.TXT"};
    o.cwd = dir.path();
    o.input = proc::stdin_kind::DEV_NULL;
    return proc::run(o);
}

bool starts_with(const bytes& file, const bytes& prefix) {
    return file.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), file.begin());
}

TEST(ZafPackInstall, StubFoundBesideTheToolThenInItsInstallFolder) {
    const std::string stub_folder = "prefix/bin/" ZAF_STUB_FROM_BINDIR;
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100));
    dir.make_dir("prefix/bin");
    dir.make_dir(stub_folder);
    std::string tool = dir.file("prefix/bin/zaf-pack");
    fs::copy_file(ZAF_PACK_PATH, tool);

    proc::run_result none = run_copy(dir, tool);
    EXPECT_EQ(none.status, 4);
    EXPECT_TRUE(contains(none.err, "ERROR: stub " + dir.file("prefix/bin") + "/zaf-sfx: no such file, nor in " +
                                       ZAF_STUB_FROM_BINDIR "/ from there; give --stub PATH\n"))
        << none.err;

    fs::copy_file(ZAF_SFX_PATH, dir.file(stub_folder + "/zaf-sfx"));
    proc::run_result installed = run_copy(dir, tool);
    ASSERT_EQ(installed.status, 0) << installed.err;
    // The stub's first bytes, which lie before its settings block: create patches the block.
    bytes stub = dir.read(stub_folder + "/zaf-sfx");
    stub.resize(64);
    EXPECT_TRUE(starts_with(dir.read("OUT.EXE"), stub)) << "the installed stub";
    EXPECT_EQ(zp::entry_names("OUT.EXE", dir.path()), std::vector<std::string>{"A.TXT"});

    dir.write("prefix/bin/zaf-sfx", tiny_stub(), true);
    proc::run_result beside = run_copy(dir, tool);
    ASSERT_EQ(beside.status, 0) << beside.err;
    EXPECT_TRUE(starts_with(dir.read("OUT.EXE"), kit::bytes_of("MZtiny"))) << "the stub beside the tool comes first";
}

// The tool in the build folder copies the stub that the tests run, the stripped copy the build
// makes beside it, byte for byte but for the settings block it patches.
TEST(ZafPackInstall, BuildToolCopiesTheStubsStrippedCopy) {
    if (proc::wine::active()) GTEST_SKIP() << "the tool of this system copies the stub of this system";
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100));
    proc::run_result made = proc::run_pack({"create", "OUT.EXE", "A.TXT"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    const bytes& stub = proc::stub_image();
    bytes image = dir.read("OUT.EXE");
    ASSERT_GT(image.size(), stub.size());
    long block = sfxw::find_settings_block(stub);
    ASSERT_GE(block, 0);
    const size_t block_end = static_cast<size_t>(block) + STUB_SETTINGS_SIZE;
    EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + block, image.begin())) << "before the settings block";
    EXPECT_TRUE(std::equal(stub.begin() + static_cast<long>(block_end), stub.end(),
                           image.begin() + static_cast<long>(block_end)))
        << "after the settings block";
}

}  // namespace
