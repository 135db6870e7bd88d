// Files, names and directories on MS-DOS, through int 21h.
//
// Handles are DOS's own. Reads and writes take far buffers (the I/O buffers lie in the
// arena): DS:DX points at them for the call. Positions are 32-bit on DOS; a seek that would
// land before the start of the file fails here, as it does on the hosts, rather than leave
// the position where DOS puts it.
#include <cstring>

#include "platform/dos_calls.h"
#include "platform/dos_names.h"
#include "platform/dos_time.h"
#include "platform/platform.h"

namespace plat {

namespace {

using dos::registers;

registers function(uint16_t ax) {
    registers r;
    r.ax = ax;
    return r;
}

registers with_path(uint16_t ax, const char* path) {
    registers r = function(ax);
    r.dx = dos::offset_of(path);
    return r;
}

constexpr uint16_t ERROR_FILE_EXISTS = 0x50;

constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_HIDDEN = 0x02;
constexpr uint16_t ATTRIBUTE_SYSTEM = 0x04;
constexpr uint16_t ATTRIBUTE_DIRECTORY = 0x10;

// 0 for a file, 1 for a device; -1 when the handle is not open.
int device_information(handle h, uint16_t* info) {
    registers r = function(0x4400);
    r.bx = static_cast<uint16_t>(h);
    r = dos::call(r);
    if (r.carry()) return -1;
    *info = r.dx;
    return (r.dx & 0x80) != 0 ? 1 : 0;
}

int64_t seek_raw(handle h, uint32_t offset, uint8_t how) {
    registers r = function(static_cast<uint16_t>(0x4200 | how));
    r.bx = static_cast<uint16_t>(h);
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset);
    r = dos::call(r);
    if (r.carry()) return -1;
    return static_cast<int64_t>(uint32_t{r.dx} << 16 | r.ax);
}

}  // namespace

handle open_read(const char* path) {
    registers r = dos::call(with_path(0x3D00, path));  // read only, compatibility sharing
    return r.carry() ? -1 : r.ax;
}

create_result create_exclusive(const char* path, handle* out) {
    registers r = with_path(0x5B00, path);  // create a new file, refused when the name is taken
    r.cx = 0;                               // an ordinary file
    r = dos::call(r);
    if (!r.carry()) {
        *out = r.ax;
        return CREATED;
    }
    return r.ax == ERROR_FILE_EXISTS ? NAME_TAKEN : CREATE_FAILED;
}

unsigned read(handle h, far_bytes buf, unsigned count) {
    if (count > 65535) count = 65535;
    if (count == 0) return 0;
    registers r = function(0x3F00);
    r.bx = static_cast<uint16_t>(h);
    r.cx = static_cast<uint16_t>(count);
    r.ds = buf.segment();
    r.dx = buf.offset();
    r = dos::call(r);
    return r.carry() ? 0 : r.ax;
}

unsigned write(handle h, far_cbytes buf, unsigned count) {
    if (count > 65535) count = 65535;
    // A write of no bytes would cut the file at its position.
    if (count == 0) return 0;
    registers r = function(0x4000);
    r.bx = static_cast<uint16_t>(h);
    r.cx = static_cast<uint16_t>(count);
    r.ds = buf.segment();
    r.dx = buf.offset();
    r = dos::call(r);
    return r.carry() ? 0 : r.ax;
}

unsigned write_two(handle h, far_cbytes a, unsigned count_a, far_cbytes b, unsigned count_b) {
    if (count_a + count_b > 65535) return 0;
    unsigned stored = write(h, a, count_a);
    if (stored < count_a) return stored;
    return stored + write(h, b, count_b);
}

unsigned read(handle h, void* buf, unsigned count) { return read(h, far_bytes(static_cast<uint8_t*>(buf)), count); }

unsigned write(handle h, const void* buf, unsigned count) {
    return write(h, far_cbytes(static_cast<const uint8_t*>(buf)), count);
}

unsigned write_two(handle h, const void* a, unsigned count_a, const void* b, unsigned count_b) {
    return write_two(h, far_cbytes(static_cast<const uint8_t*>(a)), count_a, far_cbytes(static_cast<const uint8_t*>(b)),
                     count_b);
}

int64_t seek(handle h, int64_t offset, seek_origin origin) {
    int64_t target = offset;
    if (origin != FROM_START) {
        int64_t base = seek_raw(h, 0, origin == FROM_CURRENT ? 1 : 2);
        if (base < 0) return -1;
        target = base + offset;
    }
    if (target < 0 || target > 0xFFFFFFFFll) return -1;
    return seek_raw(h, static_cast<uint32_t>(target), 0);
}

void close(handle h) {
    registers r = function(0x3E00);
    r.bx = static_cast<uint16_t>(h);
    dos::call(r);
}

void remove_file(const char* path) { dos::call(with_path(0x4100, path)); }

bool replace_file(const char* from, const char* to) {
    // DOS renames only to a name that is free: the file there goes first.
    dos::call(with_path(0x4100, to));
    registers r = with_path(0x5600, from);
    r.di = dos::offset_of(to);
    return !dos::call(r).carry();
}

bool reserve_space(handle, uint64_t, uint64_t) { return false; }
void release_reserved_space(handle) {}

void set_file_time(handle h, int32_t mod_time) {
    char tz[64];
    bool has_tz = dos::environment_value("TZ", tz, sizeof tz);
    dos::file_stamp stamp = dos::file_stamp_of(mod_time, has_tz ? tz : nullptr);
    // A time DOS cannot hold leaves the file with the time it was written at.
    if (!stamp.valid) return;
    registers r = function(0x5701);
    r.bx = static_cast<uint16_t>(h);
    r.cx = stamp.time;
    r.dx = stamp.date;
    dos::call(r);
}

void current_directory(char* out) {
    out[0] = '\0';
    registers drive = dos::call(function(0x1900));
    char path[64];
    registers r = function(0x4700);
    r.dx = 0;  // the current drive
    r.si = dos::offset_of(path);
    r = dos::call(r);
    if (r.carry()) return;
    path[sizeof path - 1] = '\0';
    size_t length = strlen(path);
    if (3 + length + 1 + 12 >= PATH_ROOM) return;
    out[0] = static_cast<char>('A' + (drive.ax & 0xFF));
    out[1] = ':';
    out[2] = '\\';
    memcpy(out + 3, path, length + 1);
    if (length > 0) {
        out[3 + length] = '\\';
        out[4 + length] = '\0';
    }
}

int drive_of(handle h) {
    uint16_t info = 0;
    if (device_information(h, &info) == 0) return info & 0x3F;
    return dos::call(function(0x1900)).ax & 0xFF;
}

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

bool is_safe_file_name(const char* name) {
    if (name[0] == '\0') return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (!dos::is_file_name_char(*p)) return false;
    return !dos::is_device_name(name);
}

name_facts probe_name(const char* path) {
    registers attributes = dos::call(with_path(0x4300, path));
    uint16_t attrs = attributes.carry() ? 0 : attributes.cx;
    // A directory cannot be opened as a file, so the existence test does not see it; it
    // cannot be replaced all the same.
    if (!attributes.carry() && (attrs & ATTRIBUTE_DIRECTORY) != 0) return {false, false, true};
    handle h = open_read(path);
    if (h < 0) return {false, true, false};
    uint16_t info = 0;
    bool device = device_information(h, &info) == 1;
    close(h);
    // A device under the name (a driver's), a read-only file, or a file that hides itself or
    // belongs to the system is never replaced.
    bool replaceable = !device && (attrs & (ATTRIBUTE_READ_ONLY | ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM)) == 0;
    return {true, replaceable, false};
}

void close_safe(handle h) { close(h); }
void remove_file_safe(const char* path) { remove_file(path); }

}  // namespace plat
