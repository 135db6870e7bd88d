// The services the program asks of the operating system, in the program's own terms.
// Everything that touches the host system lives behind this header; nothing else in the
// program includes an operating-system header.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/far_memory.h"

namespace plat {

// A file handle. 0 never names a file the program opened itself: the three standard
// handles are always open, so 0 serves as "no handle".
using handle = int;

enum seek_origin { FROM_START, FROM_CURRENT, FROM_END };

// The room for a path the layer gives back, its terminating zero included. A path longer than
// that is one the system cannot tell: each function below says what it gives instead. (DOS
// keeps a path within 80 bytes, and the program's data segment has no room to spare.)
#if ZAF_DOS
constexpr size_t PATH_ROOM = 128;
#else
constexpr size_t PATH_ROOM = 4096;
#endif

// Copies text into out, which holds room bytes, when it fits with its terminating zero;
// otherwise leaves out empty and returns false.
bool copy_path(char* out, size_t room, const char* text);

// Start-of-run preparation: any closed standard handle is opened on the null device, so that
// a file the program opens can never take the place of standard input, output or error.
void ensure_standard_handles();
// Whether the standard handle h (0 input, 1 output, 2 error) is closed. Asked before
// ensure_standard_handles by the archive tool, for which a closed standard output that is to
// carry data is an error, not a null device.
bool standard_handle_closed(handle h);

// The path under which the program was started, the way DOS reported it: argv[0] as given,
// or, when it has no directory part, the file a PATH search finds (argv[0] unchanged if none).
// Written to out (PATH_ROOM bytes); empty when the path does not fit, as no file can be opened
// under such a name.
void start_path(const char* argv0, char* out);

// Message streams.
FILE* open_null_stream();  // the null device, opened for appending; nullptr on failure
void write_text(FILE* stream, const char* text);  // written and flushed at once
// Formats as vfprintf does, with the system's C library (the program's conversions: %s, %d, %c
// with widths and flags); the caller flushes.
void write_formatted(FILE* stream, const char* format, va_list args);

// Files. A read or write moves at most 65535 bytes; their result is the count moved, and a
// failing read counts as 0 bytes (the end of the file).
handle open_read(const char* path);  // -1 on failure
enum create_result { CREATED, NAME_TAKEN, CREATE_FAILED };
// Creates a new file exclusively, never through an existing file or a symbolic link.
create_result create_exclusive(const char* path, handle* out);
unsigned read(handle h, void* buf, unsigned count);
// Returns the count stored; fewer than asked (a failure included) means the disk is full.
unsigned write(handle h, const void* buf, unsigned count);
// Writes count_a bytes from a followed by count_b bytes from b, as one piece where the system
// can; the result is as for write, for the whole piece (at most 65535 bytes in all).
unsigned write_two(handle h, const void* a, unsigned count_a, const void* b, unsigned count_b);
#if ZAF_LARGE_WRITES
// Reads and writes without the 65535-byte bound, for the builds that gather their output into
// large writes. A large read gives fewer bytes than asked only at the end of the file (a
// failing read counts as the end); a large write returns the count stored, fewer than asked
// only when the system refused the rest (the disk is full).
size_t read_large(handle h, void* buf, size_t count);
size_t write_large(handle h, const void* buf, size_t count);
#endif
#if ZAF_DOS
// The same for far memory (on the hosts a far block is an ordinary pointer).
unsigned read(handle h, far_bytes buf, unsigned count);
unsigned write(handle h, far_cbytes buf, unsigned count);
unsigned write_two(handle h, far_cbytes a, unsigned count_a, far_cbytes b, unsigned count_b);
#endif
// Returns the new position, or -1 when the position cannot be reached.
int64_t seek(handle h, int64_t offset, seek_origin origin);
void close(handle h);
void remove_file(const char* path);
// Installs the file from under the name to, replacing a file of that name. Where the system
// can, the replacement is a single step, so that no interruption leaves neither file.
// Returns false when the file could not be installed (it then stays under from).
bool replace_file(const char* from, const char* to);
// Asks the system to set aside room for the bytes [from, from + length) of a file being
// written, ahead of the writes, without changing its size, so that the writes need not find
// room piece by piece. Only a hint, and only on file systems where it was measured to help
// (elsewhere, on tmpfs say, it would only tie up memory): returns whether the room was set
// aside. A request that fails may still have set aside part of it, so release_reserved_space
// must follow whatever it returned. A full disk is still found by the writes.
bool reserve_space(handle h, uint64_t from, uint64_t length);
// Gives back the room set aside beyond the end of the file, before it is closed; harmless
// when none was.
void release_reserved_space(handle h);
// Sets the modification time (seconds since 1970-01-01 UTC) of an open file.
void set_file_time(handle h, int32_t mod_time);
// The current directory as an absolute path ending in the directory separator, or an empty
// text when the system cannot tell it (a path too long, an ancestor that cannot be read), so
// that names are then taken relative to the current directory and never to the root.
// Written to out (PATH_ROOM bytes); a path that does not fit with a file name after it is
// one too long.
void current_directory(char* out);
// The drive number (0 for A) of the drive that holds an open file.
int drive_of(handle h);

// Whether c separates the parts of a path here.
bool is_path_separator(char c);

// Whether an entry name may be used as a file name here: a plain name, no directory part.
bool is_safe_file_name(const char* name);
// Whether Windows takes the name for a device (CON, NUL, COM1, CONIN$ and the like, with any
// extension and with the spaces and dots it strips). The Windows layer refuses such names;
// the rule is the same on every system, so that it can be tested anywhere.
bool is_windows_device_name(const char* name);

// The errno value that a POSIX call would have left for a Windows error code (EIO for a code
// of no closer meaning); the Windows layer's file calls set errno so when they fail. The codes
// it knows, by Windows' names and numbers:
constexpr unsigned long WIN_ERROR_FILE_NOT_FOUND = 2, WIN_ERROR_PATH_NOT_FOUND = 3, WIN_ERROR_TOO_MANY_OPEN_FILES = 4,
                        WIN_ERROR_ACCESS_DENIED = 5, WIN_ERROR_INVALID_HANDLE = 6, WIN_ERROR_NOT_ENOUGH_MEMORY = 8,
                        WIN_ERROR_OUTOFMEMORY = 14, WIN_ERROR_INVALID_DRIVE = 15, WIN_ERROR_WRITE_PROTECT = 19,
                        WIN_ERROR_SHARING_VIOLATION = 32, WIN_ERROR_LOCK_VIOLATION = 33,
                        WIN_ERROR_HANDLE_DISK_FULL = 39, WIN_ERROR_FILE_EXISTS = 80, WIN_ERROR_BROKEN_PIPE = 109,
                        WIN_ERROR_DISK_FULL = 112, WIN_ERROR_INVALID_NAME = 123, WIN_ERROR_BAD_PATHNAME = 161,
                        WIN_ERROR_ALREADY_EXISTS = 183, WIN_ERROR_FILENAME_EXCED_RANGE = 206,
                        WIN_ERROR_FILE_TOO_LARGE = 223, WIN_ERROR_NO_DATA = 232, WIN_ERROR_DIRECTORY = 267;
int errno_for_windows_error(unsigned long code);

// What holds an entry's name before extraction, found without opening anything but a
// regular file, so that a pipe or a device under the name can neither block nor be touched.
struct name_facts {
    bool exists;       // extraction's existence test finds something under the name
    bool replaceable;  // a file may be installed under the name: nothing, or a regular file
    bool directory;    // a directory holds the name
};
name_facts probe_name(const char* path);

// One key without echo, honouring Ctrl-C. Returns the character, or -1 for a key that
// yields no character (a function key, an arrow, the end of standard input).
int read_key();

// Interrupts: the handler runs for Ctrl-C and for every other signal that would end the
// process (termination, hang-up, quit, the user and timer signals), and never returns. It may
// use only the functions marked async-signal-safe below. A closed output pipe and a file-size
// limit are ignored, so that they only make writes fail.
void install_interrupt(void (*handler)());

// Holds off the interrupt handler while a step that must not be cut in two runs (a temporary
// file being created and registered for clean-up); an interrupt that arrives meanwhile is
// handled at release.
void hold_interrupts();
void release_interrupts();

// Time of day: seconds 0..59 and hundredths 0..99.
void time_of_day(unsigned* seconds, unsigned* hundredths);

// Async-signal-safe: close a handle and delete a file without touching the stdio streams.
void close_safe(handle h);
void remove_file_safe(const char* path);
// Ends the process. exit_process writes pending stream output first; exit_from_interrupt is
// async-signal-safe and also puts back the terminal settings that a key read changed.
[[noreturn]] void exit_process(int status);
[[noreturn]] void exit_from_interrupt(int status);

// Memory. The near heap stands for the data segment's heap, far blocks for memory outside it,
// huge blocks for zero-filled blocks larger than 64 KB.
size_t near_available();  // what the near heap can give in all
void* near_alloc(size_t size);
void near_free(void* block);
far_bytes far_alloc(size_t size);
far_bytes huge_alloc_zeroed(size_t size);
// Working memory beyond the memory plan's blocks, for the work that only the host systems do
// (the decoder on several threads); nullptr when it cannot be had. The far cap applies. The
// last large block given back (of size bytes, as taken) is kept for the next request it can
// serve rather than given back to the system, and otherwise only at the process's end: in a
// process with threads, unmapping the decoder's 16 MiB took about 1.5 ms of a 17 ms run, and
// the next entry gets its pages without faulting them in again.
void* work_alloc(size_t size);
void work_free(void* block, size_t size);
// Counts one request for memory that the program serves from a block it took earlier (the
// arena): false when the test seam refuses it, as it may refuse any request.
bool memory_request_granted();

// For the archive tool: facts about a file by name or by open handle, the executable bit, the
// program's own path, and whether standard output or standard error is a terminal.
struct file_facts {
    bool regular;
    int64_t size;
    int64_t mod_time;  // seconds since 1970-01-01 UTC
    uint64_t device, inode;  // together they tell one file from another (volume and file index)
    // The modification and change times to the system's finest step (nanoseconds, 100
    // nanoseconds on Windows), only for comparing: a file rewritten within a second moves them,
    // and the change time moves with every write and every change of the file's facts, and no
    // program can set it back. 0 where the system does not tell.
    uint64_t mod_stamp, change_stamp;
};
bool file_info(const char* path, file_facts* out);  // false when it cannot be examined
bool handle_info(handle h, file_facts* out);        // the same for an open file
// What a path names itself, a symbolic link not followed.
enum path_kind { PATH_ABSENT, PATH_REGULAR, PATH_DIRECTORY, PATH_LINK, PATH_OTHER };
path_kind kind_of_path(const char* path);
// Whether two paths name the same file (both must exist).
bool same_file(const char* a, const char* b);
bool make_executable(const char* path);
// The program's own path, written to out (PATH_ROOM bytes); false, with out empty, when the
// system does not tell it or it does not fit.
bool own_executable_path(char* out);
bool stdout_is_terminal();
bool stderr_is_terminal();
bool is_directory(const char* path);
bool change_directory(const char* path);
// A handle on the null device, open for writing: output written to it is discarded.
handle open_null_output();
// Copies count bytes from position from_pos of the file from to position to_pos of the file
// to within the system, where it can do so without the bytes passing through the program.
// Returns how many it copied: all of them, or fewer (none where the system cannot copy
// between these two files so), which the caller then copies itself. The files' positions do
// not move.
int64_t copy_range(handle from, int64_t from_pos, handle to, int64_t to_pos, int64_t count);
// Whether a write to h that just failed failed because its reader has gone away (a pipe or a
// socket whose other end is closed: EPIPE).
bool output_reader_gone(handle h);
// Ends the process as a process whose output pipe lost its reader is ended by the system
// (on POSIX the default action of SIGPIPE, restored and raised), without a word.
[[noreturn]] void end_for_lost_reader();
// For the archive tool: has the system begin to write bytes [offset, offset + length) of a file
// open for writing out to its disk, without waiting for it. Where a file renamed over another
// one is written out at the rename (ext4 does so), all of it waits there at the end; begun as
// the bytes go out, that writing goes on beside the compression. Nothing where the system
// has no such request.
void begin_write_out(handle h, int64_t offset, int64_t length);
// For the archive tool, once at its start: every block of 256 KiB or more taken from the
// system on its own and given back to it when freed. The compressor's threads take and give
// back buffers of 2.125 MiB and outputs of a few hundred KiB in turn; where the C library
// would serve them from the heaps of whichever thread took them first and keep what is freed
// there (glibc, after the first such block is freed), 128 MiB of text at -j 7 took 43 to 47
// MiB, 27 MiB with this.
void map_large_blocks();

// Test seam: caps on what the layer gives, so that every out-of-memory path can be tried.
// 0 means no cap. near_cap limits a single near block and the near heap's total;
// far_cap limits a single far or huge block.
void test_set_memory_caps(size_t near_cap, size_t far_cap);
// Test seam: the k-th request for memory from now on (k = 1 for the next one; near, far, huge,
// work and arena blocks alike) is refused, and with every_later so is each one after it; k = 0
// refuses none. Resets the count of requests.
void test_fail_allocation(unsigned k, bool every_later = false);
// The requests for memory made since the last test_fail_allocation.
unsigned test_allocations_asked();
// Test seam: the k-th reservation from now on sets aside at most part bytes of the room asked
// for and then reports that there is no room, as a file system that runs out part way through
// does; k = 0 for none.
void test_partial_reservation(unsigned k, uint64_t part);
// Test seam: the writes to files store `bytes` more in all (the write that reaches the limit
// stores what fits and reports the rest refused, as a disk that is full), and none beyond;
// UINT64_MAX for no limit. The POSIX layer only.
void test_set_disk_room(uint64_t bytes);
// Test seam: make the null device fail to open.
void test_fail_null_device(bool fail);
// Test seam: when set, exit_process calls this instead of ending the process (after writing
// out pending stream output). The hook must not return: in-process tests and fuzz targets
// throw from it to get back control.
void test_set_exit_hook(void (*hook)(int status));
// Test seam: when set, install_interrupt leaves the timer signal (SIGALRM) to the handler it
// had, for a fuzzer in the same process that checks its time limit on that signal.
void test_leave_timer_signal(bool leave);

}  // namespace plat
