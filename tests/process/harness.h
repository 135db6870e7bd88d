// Running the real binaries in tests: a child process with its standard input given and its
// output captured, the same under a pseudo-terminal, and self-extracting files made from the
// built stub. The scratch folders the runs take place in come from the test kit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sfx_writer.h"

namespace proc {

using sfxw::bytes;

enum class stdin_kind { BYTES, DEV_NULL, CLOSED };

struct run_options {
    std::string program;            // the file executed
    std::vector<std::string> argv;  // argv[0] included, chosen freely
    std::string cwd;                // empty: the test's own working directory
    stdin_kind input = stdin_kind::BYTES;
    std::string stdin_bytes;        // written into a pipe, which is then closed
    std::optional<uint64_t> file_size_limit;      // RLIMIT_FSIZE; SIGXFSZ stays at its default
    // SIGXFSZ ignored in the child instead: set for a Windows program under wine, where the
    // limit stands in for a full disk of a system that has no such signal.
    bool ignore_file_size_signal = false;
    // Standard output a pipe whose reader has gone away before the child starts, so that its
    // first write there fails (EPIPE, or SIGPIPE at its default action); nothing is captured.
    bool output_unread = false;
    // SIGPIPE ignored in the child, as a shell that ignores it leaves it to the programs it runs.
    bool ignore_pipe_signal = false;
    std::optional<uint64_t> address_space_limit;  // RLIMIT_AS in bytes, as `ulimit -v` sets it
    // Run as this unprivileged user and group (as setpriv does: the groups cleared, then the
    // group and the user set), with at most this many processes and threads of that user
    // (RLIMIT_NPROC, which does not bind root). Needs the test to run as root.
    struct unprivileged {
        unsigned uid, gid;
        uint64_t process_limit;
    };
    std::optional<unprivileged> as_user;
    std::optional<std::vector<std::string>> env;  // "NAME=value"; default: inherited
    int timeout_seconds = 30;
};

struct run_result {
    std::string out;       // standard output (for run_pty: everything the terminal showed)
    std::string err;       // standard error (empty for run_pty)
    int status = -1;       // exit status when the child exited
    int signal = 0;        // the signal that ended the child, 0 when it exited
    bool timed_out = false;  // the child was killed for running too long
    uint64_t peak_kib = 0;   // the child's largest resident set in KiB (run only; 0 where not known)
};

// Runs a program and waits for it. A child that outlives the timeout is killed.
run_result run(const run_options& opt);

// One step of a terminal session: wait until the output holds wait_for (when given) and,
// when wait_key_mode is set, until the child has switched the terminal to key mode (echo
// and line editing off); then type the keys, or send the signal to the child.
struct pty_step {
    std::string wait_for;
    bool wait_key_mode = false;
    std::string keys;
    int signal = 0;
};

struct pty_result {
    run_result run;
    bool echo_before = false, icanon_before = false;  // the terminal as the child got it
    bool echo_after = false, icanon_after = false;    // the terminal after the child ended
    bool steps_done = false;  // every step's wait was met before the child ended
};

// Runs a program with a fresh pseudo-terminal as its controlling terminal and its standard
// input, output and error. The terminal starts in line mode with echo and signals on and
// with output post-processing off, so that the output arrives byte for byte.
pty_result run_pty(const run_options& opt, const std::vector<pty_step>& steps);

// A child started as run_pty starts it: on a fresh pseudo-terminal set up the same way, which
// is its controlling terminal and its three standard handles. The parent keeps both sides:
// master (non-blocking) to read what the child writes and to type, slave to read the
// terminal's settings after the child has gone. pid is -1, with a failure recorded, when the
// child could not be started. The caller reaps the child and closes both sides.
struct pty_child {
    pid_t pid = -1;
    int master = -1, slave = -1;
    bool echo_before = false, icanon_before = false;
};
pty_child start_on_pty(const run_options& opt);

// Reads what is there from a non-blocking fd into out; false at the end of the stream.
bool drain(int fd, std::string* out);

// The built stub's bytes, read once.
const bytes& stub_image();
// A self-extracting file: the stub with these settings, then the archive laid out by the
// writer (the archive's own stub field is replaced).
bytes make_sfx(const sfxw::archive& a, const sfxw::settings& s);
// The settings the process tests use unless they test the settings themselves.
sfxw::settings test_settings();

// Options for running zaf-pack with these arguments after its name, in cwd, with standard
// input on the null device and room for its longest runs.
run_options pack_options(const std::vector<std::string>& args, const std::string& cwd);
// Runs zaf-pack so.
run_result run_pack(const std::vector<std::string>& args, const std::string& cwd);

// Options for running a self-extracting file that lies at path: started under that path,
// in cwd, with these arguments after argv[0] and these bytes on standard input.
run_options sfx_options(const std::string& path, const std::vector<std::string>& args,
                        const std::string& cwd, const std::string& input);

}  // namespace proc
