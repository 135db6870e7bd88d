// The stub for DOS, run under DOSBox: a table of cases, laid out together and run in one
// DOSBox start through the runner, each then checked on its own. Where the Linux stub has a
// twin result, the case runs on Linux too, and the two must agree but for line ends (CR LF on
// DOS), the program's path and the temporary file's digits; the results only DOS gives
// (device names, a read-only file, the memory boundary, the full floppy, Ctrl-C through int
// 23h, an older processor, the checked build's bounds) are stated in the table.
//
// Environment (scripts/test-dos.sh sets it; without it every case is skipped):
//   ZAF_DOS_STUB      the DOS stub (zaf-sfx-dos.exe), checked build or not
//   ZAF_DOS_PROGRAMS  the DOS build's folder, with run.exe, oldcpu.exe and farcheck.exe
//   ZAF_DOS_CHECKED   1 when the stub is the checked build
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "dos/dosbox.h"
#include "kit/data.h"
#include "kit/files.h"
#include "kit/scratch.h"
#include "process/harness.h"
#include "sfx_writer.h"

namespace {

namespace fs = std::filesystem;
using kit::bytes;
using kit::bytes_of;

const int32_t T1 = 1262304000;  // 2010-01-01 00:00:00 UTC

// Where a case runs: a folder of drive C (the mounted scratch folder), a folder of the small
// floppy in drive A that fills up, or a folder of the FAT floppy in drive B.
enum class drive { C, A_SMALL, B_FAT };

struct stubs {
    bytes dos, dos_old_processor, posix;
};

// What a case lays out in its folder before the run.
struct layout {
    // The self-extracting file T.EXE, made from the stub given (the DOS one, or the Linux one
    // for the twin run); empty when the case runs another program.
    sfxw::archive archive;
    bool bare_stub = false;       // T.EXE is the stub itself
    size_t cut = 0;               // bytes cut from the end of T.EXE
    bool old_processor = false;   // made from the stub that takes the older processor's branch
    std::string program;          // another DOS program to run instead (from ZAF_DOS_PROGRAMS)
    std::vector<std::pair<std::string, bytes>> files;  // files in the folder before the run
    std::vector<std::string> read_only;                // of those, the read-only ones (drive B)
    std::vector<std::string> folders;                  // folders in it
    std::vector<std::string> args;                     // after the program's path
    std::string input;                                 // standard input
    bool console = false;                              // standard input is the console
    std::string keep;                                  // paragraphs left free (runner's KEEP)
    std::string ctrl_c = "-";                          // runner's CTRLC
    drive where = drive::C;
};

// What a run left: its outputs, as text with line feeds, its status, and the files of its
// folder (the self-extracting file left out).
struct outcome {
    std::string status;
    std::string out, err;
    std::map<std::string, bytes> files;
    std::vector<std::string> folders;
};

// What the Linux stub's run of the same case must give alike.
enum twin_kind {
    DOS_ONLY,       // no twin: the result is stated in the table
    TWIN,           // the same status, outputs and files
    TWIN_OUTPUTS,   // the same status and outputs (the files hold bytes of the stub's size)
};

struct dos_case {
    const char* name;
    layout (*make)();
    twin_kind twin;
    const char* status;
    // Checks of the DOS result beyond the status (and beyond the twin's), or nullptr.
    void (*check)(const outcome& dos, const layout& l);
};

sfxw::settings settings() {
    sfxw::settings s;
    s.extract_option = 'y';
    s.banner = "Test archive.\nSecond line.\n";
    s.stored_name = "ZAF-A501.EXE";
    return s;
}

bytes build_sfx(const layout& l, const bytes& stub) {
    if (l.bare_stub) return stub;
    sfxw::archive a = l.archive;
    a.stub = stub;
    std::string error;
    if (!sfxw::patch_settings(a.stub, settings(), &error)) ADD_FAILURE() << "patch_settings: " << error;
    bytes file = sfxw::build(a);
    if (l.cut != 0) file.resize(file.size() - l.cut);
    return file;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

void read_folder(const std::string& dir, outcome* o, const std::string& program) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = upper(entry.path().filename().string());
        if (name == upper(program)) continue;
        if (entry.is_directory())
            o->folders.push_back(name);
        else
            o->files[name] = kit::read_file(entry.path().string());
    }
    std::sort(o->folders.begin(), o->folders.end());
}

// The text a DOS program wrote, with each CR LF made a line feed; a bare line feed fails the
// test (text mode writes none).
std::string from_dos_text(const std::string& text, const char* what) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ADD_FAILURE() << what << ": a bare line feed at " << i;
        out += text[i];
    }
    return out;
}

// The temporary file's digits and the program's own path, which differ between runs.
std::string comparable(std::string text, const std::string& self) {
    for (size_t at; !self.empty() && (at = text.find(self)) != std::string::npos;) text.replace(at, self.size(), "<self>");
    return std::regex_replace(text, std::regex("\\$[0-9]{7}\\.ZAF"), "$NNNNNNN.ZAF");
}

std::map<std::string, bytes> comparable_files(const std::map<std::string, bytes>& files) {
    std::map<std::string, bytes> out;
    for (const auto& [name, data] : files) out[comparable(name, "")] = data;
    return out;
}

// ---- the cases ----

sfxw::archive spine_archive() {
    sfxw::archive a;
    a.entries.push_back(sfxw::stored_entry("A.TXT", bytes_of("alpha\nbeta\n"), T1));
    a.entries.push_back(sfxw::lzw_entry("TWELVECH.TXT", kit::text_bytes(6000, 1), T1));
    return a;
}

layout spine(const char* input) {
    layout l;
    l.archive = spine_archive();
    l.input = input;
    return l;
}

// An entry whose stored bytes do not match its CRC.
sfxw::entry corrupted(const std::string& name, const bytes& data) {
    sfxw::entry e = sfxw::lzw_entry(name, data, T1);
    e.crc = static_cast<uint16_t>(e.crc ^ 0x1234);
    return e;
}

layout corrupted_over_existing(const char* input) {
    layout l;
    l.archive.entries.push_back(corrupted("OLD.TXT", kit::text_bytes(3000, 2)));
    l.files.push_back({"OLD.TXT", bytes_of("the file that was there\n")});
    l.input = input;
    return l;
}

// Every name the temporary file can start from: seconds x 256 + hundredths.
std::vector<std::string> every_temp_name() {
    std::vector<std::string> names;
    for (unsigned s = 0; s < 60; ++s)
        for (unsigned h = 0; h < 100; ++h) {
            char name[16];
            snprintf(name, sizeof name, "$%07u.ZAF", s * 256 + h);
            names.push_back(name);
        }
    return names;
}

// A compressed entry and a stored one after a small stored entry, too large for the floppy.
layout full_floppy(bool compressed) {
    layout l;
    l.where = drive::A_SMALL;
    l.archive.entries.push_back(sfxw::stored_entry("SMALL.TXT", bytes_of("fits\n"), T1));
    bytes big = compressed ? kit::text_bytes(420000, 3) : kit::random_bytes(420000, 3);
    l.archive.entries.push_back(compressed ? sfxw::lzw_entry("BIG.DAT", big, T1) : sfxw::stored_entry("BIG.DAT", big, T1));
    l.input = "y";
    return l;
}

// The memory the runner leaves free when the stub first asks for a block (the directory
// table, 10200 bytes: 638 paragraphs and the header of its block) so that the arena can be
// n pages of 4096 bytes and not one paragraph more.
std::string keep_for_arena_pages(unsigned n, int less) { return std::to_string(638 + 1 + 256 * n - less); }

layout memory_boundary(unsigned pages, int less) {
    layout l;
    l.archive.entries.push_back(sfxw::lzw_entry("TEXT.TXT", kit::prose_bytes(60000, 4), T1));
    l.args = {"!"};
    l.keep = keep_for_arena_pages(pages, less);
    return l;
}

// No temporary file is left behind, but those planted before the run and the one an error
// names as holding an entry's data (outputs show the temporary name as $NNNNNNN.ZAF).
void expect_no_temp_file_left(const outcome& o, const layout& l) {
    int may_keep = o.err.find("its data are left in $NNNNNNN.ZAF") != std::string::npos ? 1 : 0;
    for (const auto& [name, data] : o.files) {
        if (name.find(".ZAF") == std::string::npos) continue;
        bool planted = std::any_of(l.files.begin(), l.files.end(), [&](const auto& f) { return f.first == name; });
        if (planted) continue;
        EXPECT_GT(may_keep--, 0) << name << " left behind";
    }
}

// The one temporary file the run left, which is not one planted before it.
const bytes* kept_temp_file(const outcome& o, const layout& l) {
    for (const auto& [name, data] : o.files) {
        bool planted = std::any_of(l.files.begin(), l.files.end(), [&](const auto& f) { return f.first == name; });
        if (name.find(".ZAF") != std::string::npos && !planted) return &data;
    }
    return nullptr;
}

void expect_file(const outcome& o, const std::string& name, const bytes& data) {
    auto it = o.files.find(name);
    ASSERT_NE(it, o.files.end()) << name << " missing";
    EXPECT_TRUE(it->second == data) << name << " differs";
}

const std::string BANNER_AND_QUESTION =
    "Test archive.\nSecond line.\n\nThis program self-extracts to the current directory ...\n\nContinue (y,N) ? ";

const dos_case CASES[] = {
    {"C01", [] { return spine("y"); }, TWIN, "0", nullptr},
    {"C02", [] { return spine("n"); }, TWIN, "0", nullptr},
    {"C03", [] { return spine("Y"); }, TWIN, "0", nullptr},
    // Quiet mode: nothing shown, no key read; "!" as the second argument is normal mode.
    {"C04", [] { layout l = spine(""); l.args = {"!"}; return l; }, TWIN, "0",
     [](const outcome& o, const layout&) {
         EXPECT_EQ(o.out, "");
         EXPECT_EQ(o.err, "");
         EXPECT_EQ(o.files.size(), 2u);
     }},
    {"C05", [] { layout l = spine("n"); l.args = {"x", "!"}; return l; }, TWIN, "0", nullptr},
    // Stored entries: text, binary of more than one copy buffer, an empty file.
    {"C06", [] {
         layout l;
         l.archive.entries.push_back(sfxw::stored_entry("TEXT.TXT", kit::text_bytes(5000, 5), T1));
         l.archive.entries.push_back(sfxw::stored_entry("DATA.BIN", kit::random_bytes(100000, 5), T1));
         l.archive.entries.push_back(sfxw::stored_entry("EMPTY", bytes(), T1));
         l.input = "y";
         return l;
     }, TWIN, "0", nullptr},
    // Compressed entries: several generations of prose (percentages shown), a program image,
    // random bytes coded as stored blocks inside the stream.
    {"C07", [] {
         layout l;
         l.archive.entries.push_back(sfxw::lzw_entry("PROSE.TXT", kit::prose_bytes(400000, 6), T1));
         l.archive.entries.push_back(sfxw::lzw_entry("PROG.EXE", kit::program_bytes(120000, 6), T1));
         l.archive.entries.push_back(sfxw::lzw_entry("NOISE.BIN", kit::random_bytes(50000, 6), T1));
         l.input = "y";
         return l;
     }, TWIN, "0",
     [](const outcome& o, const layout&) { EXPECT_NE(o.out.find("%\b\b\b\bVerified."), std::string::npos) << o.out; }},
    // A corrupted entry over an existing file: "y" replaces it, "n" keeps it; with no file
    // of its name it is installed.
    {"C08", [] { return corrupted_over_existing("yy"); }, TWIN, "43", nullptr},
    {"C09", [] { return corrupted_over_existing("yn"); }, TWIN, "43",
     [](const outcome& o, const layout&) { expect_file(o, "OLD.TXT", bytes_of("the file that was there\n")); }},
    {"C10", [] {
         layout l;
         l.archive.entries.push_back(corrupted("NEW.TXT", kit::text_bytes(3000, 7)));
         l.input = "y";
         return l;
     }, TWIN, "43", nullptr},
    // Unsafe names are skipped on both systems.
    {"C11", [] {
         layout l;
         for (const char* name : {".", "..", "A\\B.TXT", "C:X.TXT", "D/E.TXT"})
             l.archive.entries.push_back(sfxw::stored_entry(name, bytes_of("x\n"), T1));
         l.archive.entries.push_back(sfxw::stored_entry("OK.TXT", bytes_of("ok\n"), T1));
         l.input = "y";
         return l;
     }, TWIN, "2", nullptr},
    // Device names, with any extension and in any case, are unsafe names on DOS; names that
    // only resemble them are files.
    {"C12", [] {
         layout l;
         for (const char* name : {"CON", "nul.txt", "LPT1", "COM3.DAT", "CLOCK$", "AUX.X", "prn"})
             l.archive.entries.push_back(sfxw::stored_entry(name, bytes_of("device?\n"), T1));
         for (const char* name : {"COM0.TXT", "CONX", "LPT10"})
             l.archive.entries.push_back(sfxw::stored_entry(name, bytes_of("a file\n"), T1));
         l.input = "y";
         return l;
     }, DOS_ONLY, "2",
     [](const outcome& o, const layout&) {
         std::string expected = BANNER_AND_QUESTION + "\n\n";
         for (const char* name : {"CON", "nul.txt", "LPT1", "COM3.DAT", "CLOCK$", "AUX.X", "prn"})
             expected += std::string("ERROR: Unsafe file name ") + name + " ... Skipping\n";
         for (const char* name : {"COM0.TXT", "CONX", "LPT10"}) {
             std::string padded = name;
             padded.resize(12, ' ');
             expected += "Extracting: " + padded + "  -      \b\b\b\bVerified.\n";
         }
         EXPECT_EQ(o.out, expected);
         EXPECT_EQ(o.err, "");
         EXPECT_EQ(o.files.size(), 3u);
         for (const char* name : {"COM0.TXT", "CONX", "LPT10"}) expect_file(o, name, bytes_of("a file\n"));
     }},
    // Every name the temporary file starts from is taken: the next free one of the pattern
    // is used, and the planted files stay as they were.
    {"C13", [] {
         layout l;
         l.archive.entries.push_back(sfxw::stored_entry("A.TXT", bytes_of("alpha\n"), T1));
         for (const std::string& name : every_temp_name()) l.files.push_back({name, bytes_of("planted\n")});
         l.input = "y";
         return l;
     }, TWIN, "0",
     [](const outcome& o, const layout& l) {
         EXPECT_EQ(o.files.size(), l.files.size() + 1);
         for (const auto& [name, data] : l.files) expect_file(o, name, data);
     }},
    // No archive: the bare stub, and a self-extracting file cut short.
    {"C14", [] { layout l; l.bare_stub = true; return l; }, TWIN, "44", nullptr},
    {"C15", [] { layout l = spine("y"); l.cut = 10; return l; }, TWIN, "44", nullptr},
    // A stored entry whose data the archive does not hold to the end.
    // (The bytes copied past the entry's data hold the directory, whose offsets depend on
    // the stub's size: the outputs are compared, the files not.)
    {"C16", [] {
         layout l;
         sfxw::entry e = sfxw::stored_entry("SHORT.TXT", bytes_of("only this\n"), T1);
         e.original_size = 100000;
         l.archive.entries.push_back(e);
         l.input = "y";
         return l;
     }, TWIN_OUTPUTS, "43",
     [](const outcome& o, const layout&) {
         auto it = o.files.find("SHORT.TXT");
         ASSERT_NE(it, o.files.end());
         EXPECT_LT(it->second.size(), 100000u);
     }},
    // A read-only file under an entry's name is never replaced: the data stay in the
    // temporary file (DOS only: POSIX replaces a read-only file by renaming over it).
    {"C17", [] {
         layout l;
         l.where = drive::B_FAT;
         l.archive.entries.push_back(sfxw::stored_entry("RO.TXT", bytes_of("new data\n"), T1));
         l.files.push_back({"RO.TXT", bytes_of("read-only file\n")});
         l.read_only = {"RO.TXT"};
         l.input = "y";
         return l;
     }, DOS_ONLY, "43",
     [](const outcome& o, const layout& l) {
         expect_file(o, "RO.TXT", bytes_of("read-only file\n"));
         EXPECT_EQ(o.err, "ERROR: Can't replace RO.TXT, its data are left in $NNNNNNN.ZAF\n");
         const bytes* kept = kept_temp_file(o, l);
         ASSERT_NE(kept, nullptr);
         EXPECT_TRUE(*kept == bytes_of("new data\n"));
         EXPECT_EQ(o.files.size(), 2u);
     }},
    // A folder under an entry's name is never replaced either.
    {"C18", [] {
         layout l;
         l.archive.entries.push_back(sfxw::stored_entry("SUB.TXT", bytes_of("data\n"), T1));
         l.folders = {"SUB.TXT"};
         l.input = "y";
         return l;
     }, TWIN, "43", nullptr},
    // A full floppy: status 25, the message naming drive A, no temporary file left, the
    // file extracted before kept (DOS only: the drive letter, and where the disk fills).
    {"C19", [] { return full_floppy(false); }, DOS_ONLY, "25",
     [](const outcome& o, const layout&) {
         EXPECT_EQ(o.err, "ERROR: Out of disk space on drive A:, giving up.\n");
         expect_file(o, "SMALL.TXT", bytes_of("fits\n"));
         EXPECT_EQ(o.files.size(), 1u);
     }},
    {"C20", [] { return full_floppy(true); }, DOS_ONLY, "25",
     [](const outcome& o, const layout&) {
         EXPECT_EQ(o.err, "ERROR: Out of disk space on drive A:, giving up.\n");
         expect_file(o, "SMALL.TXT", bytes_of("fits\n"));
         EXPECT_EQ(o.files.size(), 1u);
     }},
    // The arena at its boundary: 13 pages of 4096 bytes give I/O buffers of 3072 bytes and
    // room for the decoder's tables; one paragraph less leaves 12 pages, too few.
    {"C21", [] { return memory_boundary(13, 0); }, DOS_ONLY, "0",
     [](const outcome& o, const layout& l) { expect_file(o, "TEXT.TXT", kit::prose_bytes(60000, 4)); (void)l; }},
    {"C22", [] { return memory_boundary(13, 1); }, DOS_ONLY, "20",
     [](const outcome& o, const layout&) {
         EXPECT_EQ(o.files.size(), 0u);
     }},
    {"C23", [] { layout l = memory_boundary(12, 0); l.args = {}; l.input = "y"; return l; }, DOS_ONLY, "20",
     [](const outcome& o, const layout&) {
         EXPECT_EQ(o.out, "");
         EXPECT_EQ(o.err, "ERROR: Out of memory\n");
         EXPECT_EQ(o.files.size(), 0u);
     }},
    // Ctrl-C at the question, from the keyboard (DOSBox hands it over as a character) and as
    // int 23h during the key's call: status 1, nothing extracted.
    {"C24", [] { layout l = spine(""); l.console = true; l.ctrl_c = "K2E03"; return l; }, DOS_ONLY, "1",
     [](const outcome& o, const layout&) {
         EXPECT_EQ(o.out, BANNER_AND_QUESTION);
         EXPECT_EQ(o.files.size(), 0u);
     }},
    {"C25", [] { layout l = spine(""); l.console = true; l.ctrl_c = "F08:1"; return l; }, DOS_ONLY, "1",
     [](const outcome& o, const layout&) {
         EXPECT_EQ(o.out, BANNER_AND_QUESTION);
         EXPECT_EQ(o.files.size(), 0u);
     }},
    // Ctrl-C at the overwrite question: the temporary file is deleted, the existing file
    // stays.
    {"C26", [] { layout l = corrupted_over_existing(""); l.console = true; l.ctrl_c = "K1579,2E03"; return l; }, DOS_ONLY, "1",
     [](const outcome& o, const layout&) {
         expect_file(o, "OLD.TXT", bytes_of("the file that was there\n"));
         EXPECT_EQ(o.files.size(), 1u);
         EXPECT_NE(o.err.find("Should corrupted file overwrite existing file (y/N) ? "), std::string::npos) << o.err;
     }},
    // Ctrl-C while an entry is written (int 23h at the tenth write): the temporary file is
    // deleted, the entry extracted before stays.
    {"C27", [] {
         layout l;
         l.archive.entries.push_back(sfxw::stored_entry("FIRST.TXT", bytes_of("first\n"), T1));
         l.archive.entries.push_back(sfxw::lzw_entry("BIG.TXT", kit::text_bytes(300000, 8), T1));
         l.input = "y";
         l.ctrl_c = "F40:10";
         return l;
     }, DOS_ONLY, "1",
     [](const outcome& o, const layout&) {
         expect_file(o, "FIRST.TXT", bytes_of("first\n"));
         EXPECT_EQ(o.files.size(), 1u);
     }},
    // Ctrl-C while the temporary file is created and not yet registered for clean-up: held
    // until it is, then the file is deleted all the same.
    {"C28", [] { layout l = spine("y"); l.ctrl_c = "F5B:1"; return l; }, DOS_ONLY, "1",
     [](const outcome& o, const layout&) { EXPECT_EQ(o.files.size(), 0u); }},
    // An older processor: one line and status 20 (the start-up code's branch for it, taken
    // by a build of the stub for this test).
    {"C29", [] { layout l = spine("y"); l.old_processor = true; return l; }, DOS_ONLY, "20",
     [](const outcome& o, const layout&) {
         EXPECT_EQ(o.out, "This program needs an 80386 or later processor.\n");
         EXPECT_EQ(o.err, "");
         EXPECT_EQ(o.files.size(), 0u);
     }},
    // An unknown method and a record that fails its checks: two warnings.
    {"C30", [] {
         layout l;
         sfxw::entry odd = sfxw::stored_entry("ODD.TXT", bytes_of("odd\n"), T1);
         odd.method = 3;
         l.archive.entries.push_back(odd);
         sfxw::entry bad = sfxw::stored_entry("BAD.TXT", bytes_of("bad\n"), T1);
         bad.data_offset = -5;
         l.archive.entries.push_back(bad);
         l.archive.entries.push_back(sfxw::stored_entry("GOOD.TXT", bytes_of("good\n"), T1));
         l.input = "y";
         return l;
     }, TWIN, "3", nullptr},
    // Two entries of one name: the second replaces the first.
    {"C31", [] {
         layout l;
         l.archive.entries.push_back(sfxw::stored_entry("TWICE.TXT", bytes_of("first\n"), T1));
         l.archive.entries.push_back(sfxw::lzw_entry("TWICE.TXT", kit::text_bytes(2000, 9), T1));
         l.input = "y";
         return l;
     }, TWIN, "0", nullptr},
    // The checked build's bounds: an access one byte past a block ends the run.
    {"C32", [] { layout l; l.program = "FARCHECK.EXE"; return l; }, DOS_ONLY, nullptr,
     [](const outcome& o, const layout&) {
         const char* checked = getenv("ZAF_DOS_CHECKED");
         if (checked != nullptr && std::string(checked) == "1") {
             EXPECT_EQ(o.status, "99");
             EXPECT_NE(o.err.find("far access"), std::string::npos) << o.err;
         } else {
             EXPECT_EQ(o.status, "7");
         }
     }},
};

std::string env_or_empty(const char* name) {
    const char* v = getenv(name);
    return v == nullptr ? "" : v;
}

// The DOS path of a case's folder, and the host path it lies at (for drive C) or its path in
// the floppy image.
std::string dos_folder(const dos_case& c, const layout& l) {
    switch (l.where) {
        case drive::A_SMALL: return std::string("A:\\") + c.name;
        case drive::B_FAT: return std::string("B:\\") + c.name;
        default: return std::string("C:\\W\\") + c.name;
    }
}

// Lays out and runs every case once, under DOSBox and (for the twins) on Linux.
class dos_table {
public:
    static dos_table& get() {
        static dos_table table;
        return table;
    }
    bool ready() const { return ready_; }
    const std::string& skip_reason() const { return skip_; }
    const outcome& dos(size_t i) const { return dos_[i]; }
    const outcome& twin(size_t i) const { return twin_[i]; }
    const layout& layout_of(size_t i) const { return layouts_[i]; }

private:
    dos_table() {
        std::string stub_path = env_or_empty("ZAF_DOS_STUB");
        programs_ = env_or_empty("ZAF_DOS_PROGRAMS");
        if (stub_path.empty() || programs_.empty()) {
            skip_ = "runs only with ZAF_DOS_STUB and ZAF_DOS_PROGRAMS (scripts/test-dos.sh)";
            return;
        }
        if (!dosbox::available()) {
            skip_ = "dosbox, mtools or dosfstools missing";
            return;
        }
        stubs_.dos = kit::read_file(stub_path);
        stubs_.dos_old_processor = kit::read_file(programs_ + "/oldcpu.exe");
        stubs_.posix = kit::read_file(ZAF_SFX_PATH);
        root_ = scratch_.make_dir("dos");
        lay_out_and_run();
    }

    void lay_out_and_run() {
        std::string image_a = root_ + "/FLOPPY_A.IMG", image_b = root_ + "/FLOPPY_B.IMG";
        bool images = dosbox::make_floppy(image_a, 360) && dosbox::make_floppy(image_b, 1440);
        EXPECT_TRUE(images) << "mkfs.fat";
        std::vector<dosbox::script_case> script;
        for (const dos_case& c : CASES) {
            layout l = c.make();
            layouts_.push_back(l);
            std::string program_name = l.program.empty() ? "T.EXE" : l.program;
            bytes program = l.program.empty()
                                ? build_sfx(l, l.old_processor ? stubs_.dos_old_processor : stubs_.dos)
                                : kit::read_file(programs_ + "/" + upper_to_lower(l.program));
            std::string dir = dos_folder(c, l);
            if (l.where == drive::C) {
                std::string host = root_ + "/W/" + c.name;
                fs::create_directories(host);
                kit::write_file(host + "/" + program_name, program);
                for (const auto& [name, data] : l.files) kit::write_file(host + "/" + name, data);
                for (const std::string& f : l.folders) fs::create_directories(host + "/" + f);
            } else {
                // The program lies on drive C; the folder it runs in on the floppy.
                std::string image = l.where == drive::A_SMALL ? image_a : image_b;
                std::string host = root_ + "/W/" + c.name;
                fs::create_directories(host);
                kit::write_file(host + "/" + program_name, program);
                EXPECT_TRUE(dosbox::floppy_mkdir(image, c.name));
                for (const auto& [name, data] : l.files) EXPECT_TRUE(dosbox::floppy_put(image, std::string(c.name) + "/" + name, data));
                for (const std::string& f : l.read_only) EXPECT_TRUE(dosbox::floppy_read_only(image, std::string(c.name) + "/" + f));
                for (const std::string& f : l.folders) EXPECT_TRUE(dosbox::floppy_mkdir(image, std::string(c.name) + "/" + f));
            }
            dosbox::script_case s;
            s.name = c.name;
            s.dir = dir;
            s.console = l.console;
            s.input = l.input;
            s.keep = l.keep;
            s.ctrl_c = l.ctrl_c;
            s.program = std::string("C:\\W\\") + c.name + "\\" + program_name;
            for (const std::string& a : l.args) s.tail += (s.tail.empty() ? "" : " ") + a;
            script.push_back(s);
        }
        std::vector<dosbox::case_result> results;
        if (!dosbox::run(root_, programs_ + "/run.exe", script, image_a, image_b, &results, 600)) {
            ADD_FAILURE() << "DOSBox did not end within 600 s (" << root_ << ")";
            return;
        }
        for (size_t i = 0; i < std::size(CASES); ++i) {
            const dos_case& c = CASES[i];
            const layout& l = layouts_[i];
            outcome o;
            o.status = results[i].status;
            o.out = from_dos_text(results[i].out, "standard output");
            o.err = from_dos_text(results[i].err, "standard error");
            std::string self = std::string("C:\\W\\") + c.name + "\\" + (l.program.empty() ? "T.EXE" : l.program);
            o.out = comparable(o.out, self);
            o.err = comparable(o.err, self);
            std::string host = root_ + "/W/" + c.name;
            if (l.where != drive::C) {
                host = root_ + "/FLOPPY/" + c.name;
                EXPECT_TRUE(dosbox::floppy_get_folder(l.where == drive::A_SMALL ? image_a : image_b, c.name, host));
                for (const std::string& f : l.read_only)
                    EXPECT_NE(dosbox::floppy_attributes(image_b, std::string(c.name) + "/" + f).find('R'), std::string::npos)
                        << f << " is no longer read-only";
            }
            read_folder(host, &o, l.program.empty() ? "T.EXE" : l.program);
            dos_.push_back(o);
            twin_.push_back(c.twin != DOS_ONLY ? run_twin(c, l) : outcome{});
        }
        ready_ = true;
    }

    static std::string upper_to_lower(std::string s) {
        for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        return s;
    }

    outcome run_twin(const dos_case& c, const layout& l) {
        std::string dir = scratch_.make_dir(std::string("linux/") + c.name);
        std::string self = dir + "/T.EXE";
        kit::write_file(self, build_sfx(l, stubs_.posix), true);
        for (const auto& [name, data] : l.files) kit::write_file(dir + "/" + name, data);
        for (const std::string& f : l.folders) fs::create_directories(dir + "/" + f);
        proc::run_result r = proc::run(proc::sfx_options(self, l.args, dir, l.input));
        outcome o;
        o.status = std::to_string(r.status);
        o.out = comparable(r.out, self);
        o.err = comparable(r.err, self);
        read_folder(dir, &o, "T.EXE");
        return o;
    }

    kit::scratch_dir scratch_;
    std::string root_, programs_, skip_;
    stubs stubs_;
    bool ready_ = false;
    std::vector<layout> layouts_;
    std::vector<outcome> dos_, twin_;
};

class DosStub : public ::testing::TestWithParam<size_t> {};

TEST_P(DosStub, Case) {
    dos_table& table = dos_table::get();
    if (!table.skip_reason().empty()) GTEST_SKIP() << table.skip_reason();
    ASSERT_TRUE(table.ready());
    size_t i = GetParam();
    const dos_case& c = CASES[i];
    const outcome& dos = table.dos(i);
    if (c.status != nullptr) {
        EXPECT_EQ(dos.status, c.status) << "out:\n" << dos.out << "\nerr:\n" << dos.err;
    }
    if (c.twin != DOS_ONLY) {
        const outcome& twin = table.twin(i);
        EXPECT_EQ(twin.status, dos.status) << "the Linux stub's status";
        EXPECT_EQ(dos.out, twin.out);
        EXPECT_EQ(dos.err, twin.err);
        if (c.twin == TWIN) {
            EXPECT_EQ(comparable_files(dos.files), comparable_files(twin.files)) << "the files extracted";
            EXPECT_EQ(dos.folders, twin.folders);
        }
    }
    if (c.check != nullptr) c.check(dos, table.layout_of(i));
    expect_no_temp_file_left(dos, table.layout_of(i));
}

INSTANTIATE_TEST_SUITE_P(Table, DosStub, ::testing::Range<size_t>(0, std::size(CASES)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(CASES[info.param].name); });

}  // namespace
