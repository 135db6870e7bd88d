// Runs under the limits that take the decoder's threads and memory away: an address space too
// small for the threads' stacks and blocks (`ulimit -v`), and an unprivileged user at its limit
// of processes (`ulimit -u`), where no thread can start, or only the first. Each run of the
// stub, of zaf-pack test and of zaf-pack extract must end exactly as the same run on one
// thread without any limit: the same status, messages and files. The unprivileged user is an
// id of no account, as `setpriv --reuid` can give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/harness.h"
#include "process/wine_mode.h"

extern char** environ;

namespace {

using proc::bytes;
using proc::run_options;
using proc::run_result;
using kit::scratch_dir;

struct limit_case {
    const char* name;
    uint64_t address_space_kib;  // 0: none
    uint64_t process_limit;      // 0: none; else as the user nobody
};

void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

// The environment of the test without ZAF_THREADS, then the thread count asked for.
std::vector<std::string> environment_with_threads(unsigned threads) {
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
        std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) asan = v + ":";
        else if (v.rfind("ZAF_THREADS=", 0) != 0) env.push_back(v);
    }
    env.push_back("ZAF_THREADS=" + std::to_string(threads));
    // The leak check at the end of a sanitized run needs a thread of its own, which a user at
    // its process limit cannot have.
    if (FAULT_TESTS_SANITIZED) env.push_back(asan + "detect_leaks=0");
    else if (asan != "ASAN_OPTIONS=") env.push_back(asan.substr(0, asan.size() - 1));
    return env;
}

// An archive whose compressed entries are long enough for the threads (1 MiB packed or
// more), with a stored entry between them.
const bytes& archive() {
    static const bytes sfx = [] {
        sfxw::archive a;
        sfxw::entry text = sfxw::lzw_entry("TEXT.TXT", kit::text_bytes(12u << 20, 3), 1000000000);
        sfxw::entry prog = sfxw::lzw_entry("PROG.BIN", kit::program_bytes(6u << 20, 4), 1000000001);
        a.entries.push_back(text);
        a.entries.push_back(sfxw::stored_entry("NOTE.TXT", kit::bytes_of("a note\n"), 1000000002));
        a.entries.push_back(prog);
        return proc::make_sfx(a, proc::test_settings());
    }();
    return sfx;
}

// A user and group id that no account and no other run has: the limit counts every process
// of the user, so runs side by side (other cases, other test processes) must not share one.
unsigned spare_id(uint64_t case_number) {
    return 1900000000u + static_cast<unsigned>(getpid() % 50000) * 8u + static_cast<unsigned>(case_number % 8);
}

struct way {
    const char* label;
    run_options (*options)(const scratch_dir& d);
};

const way WAYS[] = {
    {"stub", [](const scratch_dir& d) { return proc::sfx_options(d.file("test.exe"), {}, d.path(), "y"); }},
    {"stub, quiet", [](const scratch_dir& d) { return proc::sfx_options(d.file("test.exe"), {"!"}, d.path(), ""); }},
    {"zaf-pack test", [](const scratch_dir& d) { return proc::pack_options({"test", "test.exe"}, d.path()); }},
    {"zaf-pack extract", [](const scratch_dir& d) { return proc::pack_options({"extract", "test.exe"}, d.path()); }},
};

struct outcome {
    run_result run;
    std::vector<std::string> names;
    std::vector<bytes> files;
};

outcome run_in_fresh_folder(const way& w, const limit_case* limit) {
    scratch_dir dir;
    dir.write("test.exe", archive(), true);
    run_options opt = w.options(dir);
    opt.timeout_seconds = 120;
    opt.env = environment_with_threads(limit != nullptr ? 4 : 1);
    if (limit != nullptr && limit->address_space_kib != 0) opt.address_space_limit = limit->address_space_kib << 10;
    if (limit != nullptr && limit->process_limit != 0) {
        opt.as_user = run_options::unprivileged{spare_id(limit->process_limit), spare_id(limit->process_limit),
                                                limit->process_limit};
        // The user must be able to work in the folder and run the file.
        chmod(dir.path().c_str(), 0777);
    }
    outcome o;
    o.run = proc::run(opt);
    for (const std::string& n : dir.list()) {
        o.names.push_back(n);
        o.files.push_back(dir.read(n));
    }
    return o;
}

class UnderLimits : public ::testing::TestWithParam<limit_case> {};

TEST_P(UnderLimits, EachRunEndsAsOnOneThread) {
    const limit_case& c = GetParam();
    if (proc::wine::active()) GTEST_SKIP() << "POSIX limits: the POSIX build only";
    if (c.address_space_kib != 0 && FAULT_TESTS_SANITIZED)
        GTEST_SKIP() << "the sanitizers reserve far more address space than any such limit leaves";
    if (c.process_limit != 0 && geteuid() != 0)
        GTEST_SKIP() << "the process limit binds an unprivileged user only: needs root to become one";
    for (const way& w : WAYS) {
        SCOPED_TRACE(w.label);
        outcome want = run_in_fresh_folder(w, nullptr);
        outcome got = run_in_fresh_folder(w, &c);
        ASSERT_FALSE(got.run.timed_out);
        EXPECT_EQ(got.run.signal, 0);
        EXPECT_EQ(got.run.status, want.run.status) << got.run.err;
        EXPECT_EQ(got.run.out, want.run.out);
        EXPECT_EQ(got.run.err, want.run.err);
        EXPECT_EQ(got.names, want.names);
        ASSERT_EQ(got.files.size(), want.files.size());
        for (size_t i = 0; i < got.files.size(); ++i)
            EXPECT_TRUE(got.files[i] == want.files[i]) << got.names[i] << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, UnderLimits,
    ::testing::Values(limit_case{"AddressSpace20MiB", 20480, 0}, limit_case{"AddressSpace30MiB", 30720, 0},
                      limit_case{"NoThreadForTheUser", 0, 1}, limit_case{"OneThreadForTheUser", 0, 2}),
    [](const ::testing::TestParamInfo<limit_case>& info) { return std::string(info.param.name); });

}  // namespace
