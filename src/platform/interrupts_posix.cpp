// The POSIX layer's keyboard and interrupts: one key without echo, the handler that every
// signal ending the run reaches, holding it off, and the two ways the process ends.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_retry.h"
#include "platform/seams.h"

namespace plat {

namespace {

// Terminal settings saved by read_key while it has the terminal in key mode, so that an
// interrupt arriving during the read can put them back.
struct termios g_saved_termios;
volatile sig_atomic_t g_termios_changed = 0;

void (*g_interrupt_handler)() = nullptr;

extern "C" void on_signal(int) {
    if (g_interrupt_handler) g_interrupt_handler();
    exit_from_interrupt(1);
}

}  // namespace

int read_key() {
    unsigned char c;
    if (!isatty(STDIN_FILENO)) {
        ssize_t got = retry_interrupted([&] { return ::read(STDIN_FILENO, &c, 1); });
        return got == 1 ? c : -1;
    }
    struct termios raw;
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return -1;
    raw = g_saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_termios_changed = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    ssize_t got = retry_interrupted([&] { return ::read(STDIN_FILENO, &c, 1); });
    int key = got == 1 ? c : -1;
    if (key == 0x1B) {
        // An escape sequence (arrow, function key) is one key that yields no character. A
        // lone Escape is a character; tell the two apart by whether more bytes follow at once.
        struct termios probe = raw;
        probe.c_cc[VMIN] = 0;
        probe.c_cc[VTIME] = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &probe);
        unsigned char next;
        if (::read(STDIN_FILENO, &next, 1) == 1) {
            key = -1;
            tcflush(STDIN_FILENO, TCIFLUSH);
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_termios_changed = 0;
    return key;
}

namespace {

// The signals whose default action ends the process and that a program may catch, the
// faults of the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS)
// excepted. Each ends the run as Ctrl-C does, so that no temporary file is left.
const int ENDING_SIGNALS[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

sigset_t interrupt_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS) sigaddset(&set, sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
    return set;
}

}  // namespace

void install_interrupt(void (*handler)()) {
    g_interrupt_handler = handler;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sa.sa_mask = interrupt_signals();
    for (int sig : ENDING_SIGNALS)
        if (sig != SIGALRM || !seam::leave_timer_signal) sigaction(sig, &sa, nullptr);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &sa, nullptr);
#endif
    // A closed output pipe only loses messages, and a file-size limit makes the write fail
    // (a full disk) instead of killing the run with its temporary file left behind.
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

// The calling thread's mask, which is what sigprocmask would change in a process of one thread
// (in one with threads its effect is unspecified). The platform's own threads block every
// signal, so that none of them takes an interrupt meanwhile.
void hold_interrupts() {
    sigset_t set = interrupt_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void release_interrupts() {
    sigset_t set = interrupt_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void exit_process(int status) {
    fflush(nullptr);
    if (seam::exit_hook) seam::exit_hook(status);
    exit(status & 0xFF);
}

void exit_from_interrupt(int status) {
    if (g_termios_changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    _exit(status & 0xFF);
}

}  // namespace plat
