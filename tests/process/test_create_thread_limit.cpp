// zaf-pack create under a real limit on threads: run as an unprivileged user whose process
// limit leaves it no thread, or only some, it must still succeed, write the file that -j 1
// writes and leave no temporary file. Root is not bound by the limit, so the test needs root
// to become that user (CI runs as root), setpriv to do it and bash to lower the limit; it is
// skipped without them.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "piece_stream.h"
#include "process/fixtures.h"
#include "process/harness.h"

namespace {

using proc::bytes;
using proc::run_result;
constexpr size_t P = lzwc::PIECE_SIZE;

std::string found(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (access(p, X_OK) == 0) return p;
    return "";
}

std::string setpriv_path() { return found({"/usr/bin/setpriv", "/bin/setpriv"}); }
std::string bash_path() { return found({"/bin/bash", "/usr/bin/bash"}); }

// The command line under the user nobody with at most `processes` processes (threads count
// as processes): `command` after the shell that lowers the limit.
proc::run_options as_nobody(unsigned processes, const std::vector<std::string>& command, const std::string& cwd) {
    proc::run_options o;
    o.program = setpriv_path();
    // LeakSanitizer stops the process's threads at its end from a thread of its own, which
    // the limit refuses too: the sanitized builds check for leaks elsewhere.
    std::string no_leak_check = FAULT_TESTS_SANITIZED ? "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; " : "";
    o.argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", bash_path(), "-c",
              no_leak_check + "ulimit -u " + std::to_string(processes) + " && exec \"$0\" \"$@\""};
    o.argv.insert(o.argv.end(), command.begin(), command.end());
    o.cwd = cwd;
    o.input = proc::stdin_kind::DEV_NULL;
    o.timeout_seconds = 120;
    return o;
}

void copy_file(const std::string& from, const std::string& to) {
    bytes data = kit::read_file(from);
    ASSERT_FALSE(data.empty()) << from;
    kit::write_file(to, data);
    ASSERT_EQ(chmod(to.c_str(), 0755), 0) << to;
}

class CreateUnderThreadLimit : public testing::TestWithParam<unsigned> {};

TEST_P(CreateUnderThreadLimit, WritesTheOneThreadFileAndNoTemporary) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody: the limit does not bind root itself";
    if (setpriv_path().empty() || bash_path().empty()) GTEST_SKIP() << "no setpriv or no bash";
    const unsigned processes = GetParam();
    kit::scratch_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    // The tool and its stub, where nobody may run them; pieces compressed ahead, handed on
    // (zeros) and a short last one.
    std::string bin = dir.make_dir("bin"), in = dir.make_dir("in"), out = dir.make_dir("out");
    for (const std::string& d : {bin, in, out}) ASSERT_EQ(chmod(d.c_str(), 0777), 0);
    copy_file(ZAF_PACK_PATH, bin + "/zaf-pack");
    copy_file(ZAF_SFX_PATH, bin + "/zaf-sfx");
    bytes data = kit::text_bytes(2 * P + P / 2, 41);
    data.resize(data.size() + 2 * P, 0);
    bytes tail = kit::text_bytes(P + 1000, 42);
    data.insert(data.end(), tail.begin(), tail.end());
    dir.write("in/BIG.TXT", data);
    dir.write("in/SMALL.TXT", kit::text_bytes(5000, 43));

    // The limit binds nobody here: a shell under it cannot start another process (sh, which
    // gives up at once where bash would retry for seconds).
    run_result probe = proc::run(as_nobody(1, {"/bin/sh", "-c", "/bin/true; /bin/true"}, out));
    if (probe.status == 0) GTEST_SKIP() << "the process limit does not bind nobody on this system";

    const std::vector<std::string> files = {in + "/BIG.TXT", in + "/SMALL.TXT"};
    std::vector<std::string> one = {"create", out + "/ONE.EXE", "-j", "1", "--name", "X.EXE"};
    one.insert(one.end(), files.begin(), files.end());
    run_result made = proc::run_pack(one, out);
    ASSERT_EQ(made.status, 0) << made.err;

    std::vector<std::string> limited = {bin + "/zaf-pack", "create", out + "/MANY.EXE", "-j", "8", "--name", "X.EXE"};
    limited.insert(limited.end(), files.begin(), files.end());
    run_result r = proc::run(as_nobody(processes, limited, out));
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.read("out/MANY.EXE") == dir.read("out/ONE.EXE")) << "-j 8 with at most " << processes
                                                                     << " processes differs from -j 1";
    EXPECT_EQ(kit::list_dir(out), (std::vector<std::string>{"MANY.EXE", "ONE.EXE"})) << "a temporary file was left";
}

// No thread at all, one, and three.
INSTANTIATE_TEST_SUITE_P(Processes, CreateUnderThreadLimit, testing::Values(1u, 2u, 4u));

}  // namespace
