// The process-test harness: child processes with pipes or a pseudo-terminal, and
// self-extracting files made from the built stub.
#include "process/harness.h"
#include "process/wine_mode.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/files.h"

namespace proc {

namespace {

using clock_type = std::chrono::steady_clock;

// argv and environment as the NULL-terminated arrays that exec wants; built before fork.
struct exec_arrays {
    std::vector<char*> argv;
    std::vector<char*> env;
    explicit exec_arrays(const run_options& opt) {
        for (const std::string& a : opt.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (opt.env) {
            for (const std::string& e : *opt.env) env.push_back(const_cast<char*>(e.c_str()));
            env.push_back(nullptr);
        }
    }
};

// Changes into dir, one component at a time when the whole path is longer than the system
// takes in one call (a test may run a program in a directory whose name cannot be had).
// Runs in the forked child, so it copies each component into a local buffer, never the heap.
bool enter_directory(const std::string& dir) {
    if (chdir(dir.c_str()) == 0) return true;
    if (errno != ENAMETOOLONG) return false;
    const char* p = dir.c_str();
    if (*p == '/') {
        if (chdir("/") != 0) return false;
        ++p;
    }
    while (*p != '\0') {
        const char* end = strchr(p, '/');
        size_t length = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        char component[NAME_MAX + 1];
        if (length > NAME_MAX) return false;
        memcpy(component, p, length);
        component[length] = '\0';
        if (length > 0 && chdir(component) != 0) return false;
        p += length;
        if (*p == '/') ++p;
    }
    return true;
}

// In the child, after the standard handles are in place: directory, limits, signals, exec.
[[noreturn]] void exec_child(const run_options& opt, exec_arrays& arrays) {
    if (!opt.cwd.empty() && !enter_directory(opt.cwd)) {
        const char msg[] = "harness: cannot change to the working directory\n";
        (void)!::write(2, msg, sizeof msg - 1);
        _exit(126);
    }
    if (opt.file_size_limit) {
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(*opt.file_size_limit);
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (opt.address_space_limit) {
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(*opt.address_space_limit);
        setrlimit(RLIMIT_AS, &lim);
    }
    if (opt.as_user) {
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(opt.as_user->process_limit);
        if (setrlimit(RLIMIT_NPROC, &lim) != 0 || setgroups(0, nullptr) != 0 || setgid(opt.as_user->gid) != 0 ||
            setuid(opt.as_user->uid) != 0) {
            const char msg[] = "harness: cannot become the unprivileged user\n";
            (void)!::write(2, msg, sizeof msg - 1);
            _exit(125);
        }
    }
    // The test process ignores SIGPIPE; the child starts with the usual dispositions, so that
    // a program that must ignore SIGXFSZ or SIGPIPE has to do it itself.
    signal(SIGPIPE, opt.ignore_pipe_signal ? SIG_IGN : SIG_DFL);
    signal(SIGXFSZ, opt.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (opt.env)
        execve(opt.program.c_str(), arrays.argv.data(), arrays.env.data());
    else
        execv(opt.program.c_str(), arrays.argv.data());
    const char msg[] = "harness: exec failed\n";
    (void)!::write(2, msg, sizeof msg - 1);
    _exit(127);
}

void ignore_sigpipe() {
    static bool done = false;
    if (!done) {
        signal(SIGPIPE, SIG_IGN);
        done = true;
    }
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void record_status(int wstatus, run_result* r) {
    if (WIFEXITED(wstatus)) r->status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r->signal = WTERMSIG(wstatus);
}

}  // namespace

bool drain(int fd, std::string* out) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out->append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // end of the stream, or EIO from a terminal whose other side closed
    }
}

// ---- a child with pipes ----

namespace {

run_result run_once(const run_options& given, bool* under_wine) {
    ignore_sigpipe();
    run_options opt = given;
    bool windows = wine::adapt(&opt);
    *under_wine = windows;
    if (windows) opt.ignore_file_size_signal = true;
    run_result r;
    int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
        (opt.input == stdin_kind::BYTES && pipe2(in_pipe, O_CLOEXEC) != 0)) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return r;
    }
    // The pipe whose reader is gone: its reading end closed before the child starts.
    int unread_pipe[2] = {-1, -1};
    if (opt.output_unread) {
        if (pipe2(unread_pipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << strerror(errno);
            return r;
        }
        ::close(unread_pipe[0]);
    }
    exec_arrays arrays(opt);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        return r;
    }
    if (pid == 0) {
        dup2(opt.output_unread ? unread_pipe[1] : out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        if (opt.input == stdin_kind::BYTES) {
            dup2(in_pipe[0], 0);
        } else if (opt.input == stdin_kind::DEV_NULL) {
            int fd = ::open("/dev/null", O_RDONLY);
            dup2(fd, 0);
            if (fd != 0) ::close(fd);
        } else {
            ::close(0);
        }
        exec_child(opt, arrays);
    }

    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (opt.output_unread) ::close(unread_pipe[1]);
    int in_fd = -1;
    if (opt.input == stdin_kind::BYTES) {
        ::close(in_pipe[0]);
        in_fd = in_pipe[1];
        set_nonblocking(in_fd);
    }
    set_nonblocking(out_pipe[0]);
    set_nonblocking(err_pipe[0]);

    size_t in_done = 0;
    if (in_fd >= 0 && opt.stdin_bytes.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    auto deadline = clock_type::now() + std::chrono::seconds(opt.timeout_seconds);
    while (out_open || err_open) {
        if (clock_type::now() >= deadline && !r.timed_out) {
            r.timed_out = true;
            kill(pid, SIGKILL);
        }
        struct pollfd fds[3];
        int n = 0;
        int out_idx = -1, err_idx = -1, in_idx = -1;
        if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_idx = n++; }
        if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_idx = n++; }
        if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_idx = n++; }
        int ready = poll(fds, static_cast<nfds_t>(n), 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (out_idx >= 0 && fds[out_idx].revents) out_open = drain(out_pipe[0], &r.out);
        if (err_idx >= 0 && fds[err_idx].revents) err_open = drain(err_pipe[0], &r.err);
        if (in_idx >= 0 && fds[in_idx].revents) {
            ssize_t put = ::write(in_fd, opt.stdin_bytes.data() + in_done, opt.stdin_bytes.size() - in_done);
            if (put > 0) in_done += static_cast<size_t>(put);
            // A child that has closed its input takes nothing more.
            if (in_done == opt.stdin_bytes.size() || (put < 0 && errno == EPIPE)) {
                ::close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) ::close(in_fd);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);

    int wstatus = 0;
    struct rusage usage {};
    while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
    record_status(wstatus, &r);
    r.peak_kib = static_cast<uint64_t>(usage.ru_maxrss);
    if (windows) {
        r.out = wine::from_windows_text(r.out, "standard output");
        r.err = wine::from_windows_text(r.err, "standard error");
    }
    return r;
}

}  // namespace

// Wine now and then ends a program at its start with status 1 before the program has printed
// anything (seen once in CI, a run of a few milliseconds among thousands). Such a run is made
// again once, and said so on the test's output; a program that really ends so ends so again.
run_result run(const run_options& opt) {
    bool under_wine = false;
    run_result r = run_once(opt, &under_wine);
    if (under_wine && r.status == 1 && r.signal == 0 && !r.timed_out && r.out.empty() && r.err.empty()) {
        std::fprintf(stderr, "[ wine     ] %s ended with status 1 and printed nothing: run again\n",
                     opt.program.c_str());
        r = run_once(opt, &under_wine);
    }
    return r;
}

// ---- a child on a pseudo-terminal ----

pty_child start_on_pty(const run_options& opt) {
    pty_child c;
    if (openpty(&c.master, &c.slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty: " << strerror(errno);
        return c;
    }
    struct termios t;
    tcgetattr(c.slave, &t);
    t.c_lflag |= ECHO | ICANON | ISIG;
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cc[VINTR] = 0x03;
    tcsetattr(c.slave, TCSANOW, &t);
    tcgetattr(c.slave, &t);
    c.echo_before = (t.c_lflag & ECHO) != 0;
    c.icanon_before = (t.c_lflag & ICANON) != 0;

    exec_arrays arrays(opt);
    c.pid = fork();
    if (c.pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        ::close(c.master);
        ::close(c.slave);
        c.master = c.slave = -1;
        return c;
    }
    if (c.pid == 0) {
        setsid();
        ioctl(c.slave, TIOCSCTTY, 0);
        dup2(c.slave, 0);
        dup2(c.slave, 1);
        dup2(c.slave, 2);
        if (c.slave > 2) ::close(c.slave);
        ::close(c.master);
        exec_child(opt, arrays);
    }
    // The parent keeps the terminal side open, so that its settings can be read after the
    // child has gone and reading the master never fails while output is still buffered.
    set_nonblocking(c.master);
    return c;
}

pty_result run_pty(const run_options& given, const std::vector<pty_step>& steps) {
    ignore_sigpipe();
    run_options opt = given;
    bool windows = wine::adapt(&opt);
    pty_result res;
    pty_child child = start_on_pty(opt);
    if (child.pid < 0) return res;
    const pid_t pid = child.pid;
    const int master = child.master, slave = child.slave;
    res.echo_before = child.echo_before;
    res.icanon_before = child.icanon_before;
    std::string& out = res.run.out;
    size_t step = 0, searched_to = 0;
    auto deadline = clock_type::now() + std::chrono::seconds(opt.timeout_seconds);
    int wstatus = 0;
    bool ended = false;
    while (!ended) {
        if (clock_type::now() >= deadline && !res.run.timed_out) {
            res.run.timed_out = true;
            kill(pid, SIGKILL);
        }
        struct pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) drain(master, &out);

        while (step < steps.size()) {
            const pty_step& s = steps[step];
            size_t at = s.wait_for.empty() ? searched_to : out.find(s.wait_for, searched_to);
            if (at == std::string::npos) break;
            if (s.wait_key_mode) {
                struct termios now;
                tcgetattr(slave, &now);
                if ((now.c_lflag & (ECHO | ICANON)) != 0) break;
            }
            searched_to = at + s.wait_for.size();
            if (!s.keys.empty()) (void)!::write(master, s.keys.data(), s.keys.size());
            if (s.signal != 0) kill(pid, s.signal);
            ++step;
        }

        pid_t got = waitpid(pid, &wstatus, WNOHANG);
        if (got == pid) ended = true;
    }
    record_status(wstatus, &res.run);
    if (windows) res.run.out = wine::from_windows_text(res.run.out, "the terminal");
    res.steps_done = step == steps.size();

    struct termios t;
    tcgetattr(slave, &t);
    res.echo_after = (t.c_lflag & ECHO) != 0;
    res.icanon_after = (t.c_lflag & ICANON) != 0;
    // Whatever the child wrote before it ended may still be on its way through the terminal.
    // With the terminal side closed, the master delivers all of it and then reports the end.
    ::close(slave);
    for (;;) {
        struct pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 2000) <= 0) break;
        if (!drain(master, &out)) break;
    }
    ::close(master);
    return res;
}

// ---- self-extracting files ----

const bytes& stub_image() {
    static const bytes image = kit::read_file(wine::stub_path());
    return image;
}

bytes make_sfx(const sfxw::archive& a, const sfxw::settings& s) {
    sfxw::archive copy = a;
    copy.stub = stub_image();
    std::string error;
    if (!sfxw::patch_settings(copy.stub, s, &error)) ADD_FAILURE() << "patch_settings: " << error;
    return sfxw::build(copy);
}

sfxw::settings test_settings() {
    sfxw::settings s;
    s.extract_option = 'y';
    s.banner = "Test archive.\nSecond line.\n";
    s.stored_name = "ZAF-A501.EXE";
    return s;
}

run_options pack_options(const std::vector<std::string>& args, const std::string& cwd) {
    run_options o;
    o.program = ZAF_PACK_PATH;
    o.argv = {"zaf-pack"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    o.input = stdin_kind::DEV_NULL;
    o.timeout_seconds = 120;
    return o;
}

run_result run_pack(const std::vector<std::string>& args, const std::string& cwd) {
    return run(pack_options(args, cwd));
}

run_options sfx_options(const std::string& path, const std::vector<std::string>& args,
                        const std::string& cwd, const std::string& input) {
    run_options o;
    o.program = path;
    o.argv.push_back(path);
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    o.input = stdin_kind::BYTES;
    o.stdin_bytes = input;
    return o;
}

}  // namespace proc
