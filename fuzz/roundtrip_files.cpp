// Files from a recipe, written out and compared.
#include "roundtrip_files.h"

#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

#include "archive/stub_settings.h"
#include "dos_name.h"
#include "scratch_dir.h"

namespace fuzzkit {

namespace {

constexpr size_t MAX_TOTAL = 128 * 1024;

struct recipe {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    // Past the end it gives 0 without moving pos, so a recipe of any length decodes: an empty one
    // yields a single empty file with a one-character name and time 0.
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint32_t le16() { return byte() | static_cast<uint32_t>(byte()) << 8; }
    uint32_t le32() { return le16() | le16() << 16; }
};

// The characters that may stand in an entry name, as the tool decides it, in byte order.
const std::string& name_chars() {
    // Built on first use and then shared. NUL is left out by starting at 1.
    static const std::string chars = [] {
        std::string all;
        for (int c = 1; c < 256; ++c)
            if (is_dos_name(std::string(1, static_cast<char>(c)))) all += static_cast<char>(c);
        return all;
    }();
    return chars;
}

// A usable byte maps to itself, so names in an input stay readable; the rest wrap round by
// remainder, so no byte is rejected.
char name_char(uint8_t b) {
    const std::string& chars = name_chars();
    if (b != 0 && chars.find(static_cast<char>(b)) != std::string::npos) return static_cast<char>(b);
    return chars[b % chars.size()];
}

std::string name_from(recipe& r, const std::vector<plain_file>& earlier) {
    uint8_t shape = r.byte();
    // Shape 26, for example, gives 1 + 26 % 8 = 3 characters and an extension of (26 / 8) % 4 = 3.
    int base = 1 + shape % 8, ext = (shape / 8) % 4;
    std::string name;
    for (int i = 0; i < base; ++i) name += name_char(r.byte());
    if (ext > 0) name += '.';
    for (int i = 0; i < ext; ++i) name += name_char(r.byte());
    const std::string& chars = name_chars();
    // A device's name (CON.TXT) would be stored under another name: it is taken too.
    for (bool taken = true; taken;) {
        // Both tests run again after each change, since moving the first character on can run into
        // another earlier name. The find always succeeds because that character came from
        // name_char, and the remainder wraps the last one to the first.
        taken = !is_file_name_everywhere(name);
        for (const plain_file& f : earlier) taken = taken || same_dos_name(f.name, name);
        if (taken) name[0] = chars[(chars.find(name[0]) + 1) % chars.size()];
    }
    return name;
}

void add_stretch(recipe& r, std::vector<uint8_t>* out) {
    uint8_t kind = r.byte() % 4;
    uint8_t arg = r.byte();
    // A literal is at most 256 bytes, the other kinds up to 65536.
    size_t n = kind == 0 ? 1u + arg : 1u + r.le16();
    if (kind == 0) {
        // Stops where the recipe ends, so literals are not padded with the zeros that byte() would
        // give.
        for (size_t i = 0; i < n && r.pos < r.size; ++i) out->push_back(r.byte());
    } else if (kind == 1) {
        out->insert(out->end(), n, arg);
    } else if (kind == 2) {
        size_t period = 1u + arg % 64;
        // On an empty file this makes the period 0; the test in the loop then uses arg itself and
        // keeps i % period from dividing by zero.
        if (period > out->size()) period = out->size();
        size_t from = out->size() - period;
        for (size_t i = 0; i < n; ++i) {
            // Indexing afresh each time stays valid when push_back moves the storage. With "abc"
            // so far and arg 1, the period is 2 and from is 1, so n = 5 appends "bcbcb".
            uint8_t b = period == 0 ? arg : (*out)[from + i % period];
            out->push_back(b);
        }
    } else {
        // Xorshift would stay at zero for ever if started there. No arg does that: only 0x9E could
        // cancel the top byte, and its product is 0x9E00F8BA.
        uint32_t x = 0x9E3779B9u ^ (static_cast<uint32_t>(arg) * 0x01000193u);
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            out->push_back(static_cast<uint8_t>(x >> 24));
        }
    }
}

}  // namespace

std::vector<plain_file> files_from_recipe(const uint8_t* data, size_t size) {
    recipe r{data, size};
    std::vector<plain_file> files;
    int count = 1 + (r.byte() & 3);
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        plain_file f;
        f.name = name_from(r, files);
        f.mod_time = static_cast<int32_t>(r.le32());
        int stretches = r.byte() % 5;
        for (int s = 0; s < stretches; ++s) add_stretch(r, &f.data);
        // Trimming before adding keeps total within MAX_TOTAL, so the subtraction cannot wrap.
        // After a 100 KiB file, one of 40 KiB is cut to 28 KiB; once the room is used up, later
        // files are still listed, but empty.
        if (f.data.size() > MAX_TOTAL - total) f.data.resize(MAX_TOTAL - total);
        total += f.data.size();
        files.push_back(std::move(f));
    }
    return files;
}

std::string write_stub(const std::string& dir) {
    uint8_t block[STUB_SETTINGS_SIZE];
    // Reading through volatile takes the bytes from memory as they are at run time, not from
    // values the compiler may already know.
    const volatile uint8_t* own = reinterpret_cast<const volatile uint8_t*>(&stub_settings);
    for (int i = 0; i < STUB_SETTINGS_SIZE; ++i) block[i] = own[i];
    std::string path = dir + "/STUB.EXE";
    write_file(path, block, sizeof block);
    return path;
}

void write_files(const std::string& dir, const std::vector<plain_file>& files) {
    for (const plain_file& f : files) {
        std::string path = dir + "/" + f.name;
        write_file(path, f.data.data(), f.data.size());
        struct timespec times[2];
        // The access time is left alone. The times are set after write_file, because writing would
        // update the modification time again.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = f.mod_time;
        times[1].tv_nsec = 0;
        if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) finding("cannot set the time of " + path);
    }
}

void expect_files(const std::string& dir, const std::vector<plain_file>& files, const std::string& what) {
    std::set<std::string> wanted;
    for (const plain_file& f : files) wanted.insert(f.name);
    for (const std::string& name : names_in(dir))
        if (wanted.count(name) == 0) finding(what + ": a file that is not an input: " + name);
    for (const plain_file& f : files) {
        std::string path = dir + "/" + f.name;
        struct stat st;
        // finding does not return, so st is filled in below. lstat does not follow a symbolic
        // link, which therefore fails the regular file test.
        if (lstat(path.c_str(), &st) != 0) finding(what + ": " + f.name + " is missing");
        if (!S_ISREG(st.st_mode)) finding(what + ": " + f.name + " is not a regular file");
        std::string got = read_whole(path);
        // One comparison of the whole: a byte loop, every step instrumented for coverage,
        // took about a third of the target's time.
        bool same = got.size() == f.data.size() && (got.empty() || memcmp(got.data(), f.data.data(), got.size()) == 0);
        // Scans only after a mismatch. When one content is a prefix of the other, at ends at the
        // shorter length: "abc" against "abcd" reports offset 3.
        size_t at = 0;
        while (!same && at < got.size() && at < f.data.size() && static_cast<uint8_t>(got[at]) == f.data[at]) ++at;
        if (!same)
            finding(what + ": " + f.name + " differs from the input at offset " + std::to_string(at) + " (" +
                    std::to_string(got.size()) + " bytes, the input " + std::to_string(f.data.size()) + ")");
        if (st.st_mtime != f.mod_time)
            finding(what + ": " + f.name + " has the time " + std::to_string(st.st_mtime) + ", the input " +
                    std::to_string(f.mod_time));
    }
}

}  // namespace fuzzkit
