// Where zaf-pack finds its stub: beside itself first (a build folder), then where an install
// puts it, by the path from its own folder that the build's layout gives (ZAF_STUB_FROM_BINDIR,
// ../lib/zaf by default).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/data.h"
#include "kit/scratch.h"
#include "process/zaf_pack_run.h"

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

}  // namespace
