// The message streams and the keyboard on MS-DOS.
//
// A stream is a DOS handle: standard output (1), standard error (2), or the device NUL.
// There is no C library, so the streams the core names through stdio (stdout, stderr, FILE,
// fflush and fwrite) are these, seen through the C library's declarations. Text goes out in
// text mode: every "\n" as CR LF. Nothing is kept back: each message is written in pieces
// of a small buffer before the call returns, so there is never output pending when the run
// ends or is interrupted.
#include <cstdarg>
#include <cstdio>

#include "platform/dos_calls.h"
#include "platform/dos_format.h"
#include "platform/platform.h"

namespace plat {

namespace {

struct dos_stream {
    uint16_t handle;
};

dos_stream standard_output{1};
dos_stream standard_error{2};
dos_stream null_device{0};

// What a message is gathered in before it is written.
struct text_out {
    explicit text_out(FILE* stream) : handle(reinterpret_cast<dos_stream*>(stream)->handle) {}
    uint16_t handle;
    unsigned used = 0;
    char buf[96];
};

void flush(text_out& t) {
    if (t.used == 0) return;
    write(t.handle, t.buf, t.used);
    t.used = 0;
}

void put_char(void* context, char c) {
    text_out& t = *static_cast<text_out*>(context);
    if (t.used + 2 > sizeof t.buf) flush(t);
    if (c == '\n') t.buf[t.used++] = '\r';
    t.buf[t.used++] = c;
}

}  // namespace

FILE* open_null_stream() {
    dos::registers r;
    r.ax = 0x3D01;  // open for writing
    static const char name[] = "NUL";
    r.dx = dos::offset_of(name);
    r = dos::call(r);
    if (r.carry()) return nullptr;
    null_device.handle = r.ax;
    return reinterpret_cast<FILE*>(&null_device);
}

void write_text(FILE* stream, const char* text) {
    text_out t(stream);
    for (; *text != '\0'; ++text) put_char(&t, *text);
    flush(t);
}

void write_formatted(FILE* stream, const char* format, va_list args) {
    text_out t(stream);
    dos::format_text(put_char, &t, format, args);
    flush(t);
}

void ensure_standard_handles() {
    // DOS opens the standard handles for every program; none can be closed at the start.
}

void start_path(const char* argv0, char* out) {
    // DOS gives the full path of the program.
    if (argv0 == nullptr || !copy_path(out, PATH_ROOM, argv0)) out[0] = '\0';
}

constexpr uint8_t CTRL_C = 0x03;

int read_key() {
    dos::registers info;
    info.ax = 0x4400;  // the device information of standard input
    info.bx = 0;
    info = dos::call(info);
    bool console = !info.carry() && (info.dx & 0x80) != 0;
    if (!console) {
        // A file: the key is its next byte; the end of the file is a key with no character.
        uint8_t c;
        return read(0, &c, 1) == 1 ? c : -1;
    }
    dos::registers r;
    r.ax = 0x0800;  // one key without echo, with the check for Ctrl-C
    r = dos::call(r);
    uint8_t c = static_cast<uint8_t>(r.ax);
    // DOS raises int 23h for Ctrl-C here; a DOS that hands it over as a character instead
    // (DOSBox) gets the same interrupt.
    if (c == CTRL_C) dos::interrupt_now();
    if (c != 0) return c;
    // A key that yields no character (a function key, an arrow) comes as 0 and then its
    // scan code.
    r.ax = 0x0800;
    dos::call(r);
    return -1;
}

}  // namespace plat

// The C library's names of the streams, for the core, which writes through them.
extern "C" {

FILE* stdout = reinterpret_cast<FILE*>(&plat::standard_output);
FILE* stderr = reinterpret_cast<FILE*>(&plat::standard_error);

int fflush(FILE*) { return 0; }

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    plat::text_out t(stream);
    const char* text = static_cast<const char*>(data);
    for (size_t i = 0; i < size * count; ++i) plat::put_char(&t, text[i]);
    plat::flush(t);
    return count;
}

}  // extern "C"
