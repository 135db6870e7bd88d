// Fuzz target: zaf-pack list, test and extract on an arbitrary file, in the process. The
// input is the file; bit 0 of its first byte chooses extract's --force. The commands' own
// output is sent to the null device while they run (sanitizer reports still reach the real
// standard error).
//
// After every run: statuses the tool documents, the scratch directory checks of the whole
// self-extracting run (with --force a corrupted file may replace an existing one, but no file
// may be lost), and the tool's descriptors, which the tool leaves to the end of its process,
// closed here for the next run.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "archive_model.h"
#include "commands.h"
#include "control/report.h"
#include "fuzz_support.h"
#include "scratch_dir.h"
#include "tool_status.h"

extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

int g_file = -1;
int g_null = -1;
int g_saved_out = -1, g_saved_err = -1;

void quiet_output(bool on) {
    fflush(stdout);
    fflush(stderr);
    dup2(on ? g_null : g_saved_out, 1);
    dup2(on ? g_null : g_saved_err, 2);
}

// Runs one command with its output discarded and gives its status (the status it returned,
// or the one it ended the run with); the tool's descriptors are closed afterwards.
int run_command(const std::function<int()>& command) {
    std::set<int> before = fuzzkit::open_descriptors();
    fuzzkit::saved_signals signals;
    fuzzkit::save_signals(&signals);
    quiet_output(true);
    int status = 0;
    int ended = fuzzkit::run_to_exit([&] { status = command(); });
    quiet_output(false);
    if (chdir(fuzzkit::scratch_dirs().home.c_str()) != 0) fuzzkit::finding("cannot go back home");
    fuzzkit::restore_signals(signals);
    for (int fd : fuzzkit::open_descriptors())
        if (before.count(fd) == 0) close(fd);
    fuzzkit::release_startup();
    fuzzkit::reset_run_state();
    return ended == fuzzkit::RETURNED ? status : ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzkit::scratch& dirs = fuzzkit::scratch_dirs();
    if (g_file < 0) {
        fuzzkit::install_run_hooks();
        g_file = fuzzkit::memory_file("zaf-pack");
        g_null = open("/dev/null", O_WRONLY);
        g_saved_out = dup(1);
        g_saved_err = dup(2);
        if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(g_saved_err)));
    }
    fuzzkit::set_contents(g_file, data, size);
    std::string path = fuzzkit::path_of(g_file);
    fuzzkit::directory_model m = fuzzkit::model_directory(data, size);

    int listed = run_command([&] { return run_list(path); });
    if (listed != TOOL_OK && listed != TOOL_DAMAGED && listed != TOOL_UNUSABLE)
        fuzzkit::finding("list: status " + std::to_string(listed));
    if ((listed == TOOL_UNUSABLE) != (m.status != 0))
        fuzzkit::finding("list: status " + std::to_string(listed) + " where the directory gives " + std::to_string(m.status));

    int tested = run_command([&] { return run_test(path); });
    if (tested != TOOL_OK && tested != TOOL_DAMAGED && tested != TOOL_UNUSABLE && tested != STATUS_NO_MEMORY)
        fuzzkit::finding("test: status " + std::to_string(tested));
    if ((tested == TOOL_UNUSABLE) != (listed == TOOL_UNUSABLE))
        fuzzkit::finding("list and test disagree on whether the file can be read");

    fuzzkit::prepare_work_dir();
    extract_options opt;
    opt.sfx = path;
    opt.directory = dirs.work;
    opt.force = size > 0 && (data[0] & 1) != 0;
    int extracted = run_command([&] { return run_extract(opt); });
    if (extracted != TOOL_OK && extracted != TOOL_DAMAGED && extracted != TOOL_UNUSABLE &&
        extracted != STATUS_NO_MEMORY)
        fuzzkit::finding("extract: status " + std::to_string(extracted));
    if ((extracted == TOOL_UNUSABLE) != (listed == TOOL_UNUSABLE))
        fuzzkit::finding("list and extract disagree on whether the file can be read");
    // test decodes every entry that extract writes (and those extraction passes over): damage
    // that extract finds, test finds too.
    if (extracted == TOOL_DAMAGED && tested == TOOL_OK)
        fuzzkit::finding("test gives " + std::to_string(tested) + ", extract " + std::to_string(extracted));
    fuzzkit::check_scratch(fuzzkit::entry_names(m), opt.force);
    return 0;
}
