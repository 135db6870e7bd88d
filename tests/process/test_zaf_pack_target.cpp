// zaf-pack create --target: the stub of the system asked for, found beside the tool as the
// host's is; the warning when a DOS program's name is one DOS could not run; and list saying
// for which system a file's stub was built.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/zaf_pack_run.h"

namespace {

using proc::bytes;
using kit::scratch_dir;
using zp::contains;

namespace fs = std::filesystem;

// The DOS stub the build put beside zaf-pack, where the system's g++ could make it.
std::string dos_stub() { return fs::path(ZAF_PACK_PATH).parent_path().string() + "/zaf-sfx-dos.exe"; }

#define SKIP_UNLESS_DOS_STUB() \
    if (!fs::exists(dos_stub())) GTEST_SKIP() << "no DOS stub in the build (g++-multilib missing)"

bool starts_with(const bytes& file, const bytes& prefix) {
    return file.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), file.begin());
}

TEST(ZafPackTarget, DosTakesTheDosStubAndListSaysSo) {
    SKIP_UNLESS_DOS_STUB();
    scratch_dir dir;
    dir.write("A.TXT", zp::text(3000));
    proc::run_result made = zp::pack({"create", "--target", "dos", "SETUP.EXE", "A.TXT"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "") << "an 8.3 name ending in .EXE takes no warning";
    bytes head = kit::read_file(dos_stub());
    head.resize(64);
    EXPECT_TRUE(starts_with(dir.read("SETUP.EXE"), head)) << "the DOS stub";

    proc::run_result listed = zp::pack({"list", "SETUP.EXE"}, dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(contains(listed.out, "\nStub for: MS-DOS (real-mode MZ)\n")) << listed.out;
    // test and extract read it like any other.
    EXPECT_EQ(zp::pack({"test", "SETUP.EXE"}, dir.path()).status, 0);
    EXPECT_EQ(zp::entry_names("SETUP.EXE", dir.path()), std::vector<std::string>{"A.TXT"});
}

TEST(ZafPackTarget, ListNamesTheHostStub) {
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100));
    ASSERT_EQ(zp::pack({"create", "--name", "SAME.EXE", "OUT.EXE", "A.TXT"}, dir.path()).status, 0);
    proc::run_result listed = zp::pack({"list", "OUT.EXE"}, dir.path());
    EXPECT_TRUE(contains(listed.out, "\nStub for: Linux (ELF)\n")) << listed.out;
    // --target linux on Linux is the default stub.
    ASSERT_EQ(zp::pack({"create", "--target", "linux", "--name", "SAME.EXE", "TWO.EXE", "A.TXT"}, dir.path()).status, 0);
    EXPECT_TRUE(dir.read("TWO.EXE") == dir.read("OUT.EXE"));
}

// Names DOS cannot run a program under: the file is written, with a warning.
class ZafPackDosName : public ::testing::TestWithParam<const char*> {};

TEST_P(ZafPackDosName, WarnsWhenDosCouldNotRunIt) {
    SKIP_UNLESS_DOS_STUB();
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100));
    std::string out = GetParam();
    proc::run_result made = zp::pack({"create", "--target", "dos", out, "A.TXT"}, dir.path());
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "WARNING: " + out + ": DOS runs a program only under an 8.3 name ending in .EXE (such as SETUP.EXE)\n");
    EXPECT_TRUE(dir.exists(out));
}

INSTANTIATE_TEST_SUITE_P(Names, ZafPackDosName,
                         ::testing::Values("setup", "SETUP.COM", "TOOLONGNAME.EXE", "my setup.exe", "SETUP.EXE.BAK"));

TEST(ZafPackTarget, LowerCaseExeIsADosName) {
    SKIP_UNLESS_DOS_STUB();
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100));
    proc::run_result made = zp::pack({"create", "--target", "dos", "setup.exe", "A.TXT"}, dir.path());
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.err, "");
}

TEST(ZafPackTarget, StubNotAtHandIsRefused) {
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100));
    dir.make_dir("bin");
    std::string tool = dir.file("bin/zaf-pack");
    fs::copy_file(ZAF_PACK_PATH, tool);
    proc::run_options o;
    o.program = tool;
    o.argv = {tool, "create", "--target", "windows", "OUT.EXE", "A.TXT"};
    o.cwd = dir.path();
    o.input = proc::stdin_kind::DEV_NULL;
    proc::run_result r = proc::run(o);
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(contains(r.err, "ERROR: stub " + dir.file("bin") + "/zaf-sfx.exe: no such file, nor in ../lib/zaf/ from there; give --stub PATH\n")) << r.err;
    EXPECT_FALSE(dir.exists("OUT.EXE"));
}

TEST(ZafPackTarget, TargetAndStubExcludeEachOther) {
    scratch_dir dir;
    dir.write("A.TXT", zp::text(100));
    proc::run_result r = zp::pack({"create", "--target", "dos", "--stub", ZAF_SFX_PATH, "OUT.EXE", "A.TXT"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.exists("OUT.EXE"));
    proc::run_result bad = zp::pack({"create", "--target", "os2", "OUT.EXE", "A.TXT"}, dir.path());
    EXPECT_EQ(bad.status, 1);
}

}  // namespace
