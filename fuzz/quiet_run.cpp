// In-process runs of the program and of the tool's commands.
#include "quiet_run.h"

#include <cstdint>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include "driver/driver.h"
#include "fuzz_support.h"
#include "scratch_dir.h"

extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace fuzzkit {

namespace {

int g_null = -1;
int g_saved_out = -1, g_saved_err = -1;

// Once: the run hooks, the null device, the real standard output and error kept for putting
// them back, and sanitizer reports sent to the real standard error. These stay open for the
// process, so they are opened before any count of the open descriptors.
void prepare_once() {
    if (g_null >= 0) return;
    install_run_hooks();
    g_null = open("/dev/null", O_WRONLY);
    g_saved_out = dup(1);
    g_saved_err = dup(2);
    if (g_null < 0 || g_saved_out < 0 || g_saved_err < 0) finding("cannot keep the standard streams");
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(g_saved_err)));
}

void discard_output(bool on) {
    fflush(stdout);
    fflush(stderr);
    dup2(on ? g_null : g_saved_out, 1);
    dup2(on ? g_null : g_saved_err, 2);
}

// Runs fn in dir (the start directory when empty) and gives the status fn returned or the
// one the run ended with; then puts the process back as quiet_run.h says.
int run_in_process(const std::function<int()>& fn, const std::string& dir, bool discard) {
    saved_signals signals;
    save_signals(&signals);
    reset_run_state();
    if (discard) discard_output(true);
    int status = 0;
    int ended = run_to_exit([&] {
        if (!dir.empty() && chdir(dir.c_str()) != 0) finding("cannot enter " + dir);
        status = fn();
    });
    if (discard) discard_output(false);
    if (chdir(start_dir().c_str()) != 0) finding("cannot go back to the start directory");
    restore_signals(signals);
    release_startup();
    reset_run_state();
    return ended == RETURNED ? status : ended;
}

}  // namespace

int run_sfx_quiet(const std::string& path, const std::string& dir) {
    prepare_once();
    std::set<int> before = open_descriptors();
    std::string self = path;
    char quiet[] = "!";
    char* argv[] = {&self[0], quiet, nullptr};
    bool returned = false;
    int status = run_in_process(
        [&] {
            zaf_main(2, argv);
            returned = true;
            return 0;
        },
        dir, false);
    if (returned) finding("zaf_main returned");
    std::set<int> after = open_descriptors();
    if (after != before)
        finding("descriptors open before " + std::to_string(before.size()) + ", after " + std::to_string(after.size()));
    return status;
}

int run_quiet(const std::function<int()>& command) {
    prepare_once();
    std::set<int> before = open_descriptors();
    int status = run_in_process(command, "", true);
    for (int fd : open_descriptors())
        if (before.count(fd) == 0) close(fd);
    return status;
}

}  // namespace fuzzkit
