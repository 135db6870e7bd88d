// The scratch directory and the checks made after every extracting run.
#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fuzzkit {

namespace {

const char* const EXISTING_NAMES[2] = {"KEEP.TXT", "OLD.DAT"};
const char* const EXISTING_TEXT = "this file was here before the run\n";
const char* const CANARY_TEXT = "nothing may touch this file\n";

scratch g_scratch;

void write_text_file(const std::string& path, const char* text) { write_file(path, text, strlen(text)); }

// Every tree made by make_scratch_tree, with its subdirectories, for the removal at exit.
std::vector<std::pair<std::string, std::vector<std::string>>> g_trees;

// Runs at a normal exit only: abort skips it, so after a finding the trees stay on disk. Names in
// the subdirectories are only unlinked, so a directory among them stays, and its parents with it,
// without an error.
void remove_trees() {
    for (const auto& tree : g_trees) {
        for (const std::string& sub : tree.second) {
            std::string dir = tree.first + "/" + sub;
            for (const std::string& name : names_in(dir)) unlink((dir + "/" + name).c_str());
            rmdir(dir.c_str());
        }
        rmdir(tree.first.c_str());
    }
}

// A dollar sign, seven digits and .ZAF make 1 + 7 + 4 = 12 characters, as in $0000012.ZAF.
// check_scratch uses the answer only to choose the wording of a finding.
bool looks_like_temp_name(const std::string& name) {
    if (name.size() != 12 || name[0] != '$' || name.compare(8, 4, ".ZAF") != 0) return false;
    for (int i = 1; i <= 7; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

const std::string& start_dir() {
    // The first call fixes the value, so it must come before any chdir. A failure aborts directly
    // because finding would call back in here while the value is still being made.
    static const std::string dir = [] {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) abort();
        return std::string(cwd);
    }();
    return dir;
}

// Does not return, so callers go on without handling the failure themselves. It enters the start
// directory first because libFuzzer by default writes the failing input to the current directory
// when abort ends the process.
void finding(const std::string& what) {
    fprintf(stderr, "finding: %s\n", what.c_str());
    if (chdir(start_dir().c_str()) != 0) perror("chdir");
    abort();
}

void write_file(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    // An empty file may come with no buffer at all, which fwrite must not be given.
    if (f == nullptr || (size != 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0)
        finding("cannot write " + path);
}

std::string read_whole(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) finding("cannot read " + path);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) finding("cannot list " + dir);
    while (struct dirent* e = readdir(d)) {
        // Only these two entries are passed over, so other names starting with a dot, and
        // subdirectories, are listed and show up in the checks.
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    }
    closedir(d);
    return names;
}

std::string scratch_base() {
    // Not a file system held in memory: the program sets room aside for an entry before it
    // writes it on ext4 only, so runs there would never reach that step and its release, and
    // every file the runs write would take memory.
    const char* tmpdir = getenv("TMPDIR");
    for (const char* dir : {tmpdir, "/tmp"}) {
        struct statfs fs;
        if (dir == nullptr || dir[0] == '\0' || access(dir, W_OK) != 0 || statfs(dir, &fs) != 0) continue;
        if (static_cast<unsigned long>(fs.f_type) != TMPFS_MAGIC && static_cast<unsigned long>(fs.f_type) != RAMFS_MAGIC)
            return dir;
    }
    // The fallback is taken without the tests above.
    return ZAF_FUZZ_BUILD_DIR;
}

std::string make_scratch_tree(const char* prefix, const std::vector<std::string>& subdirs) {
    start_dir();  // taken now, before any run changes the current directory
    std::string pattern = scratch_base() + "/" + prefix + "-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern is the tree's real path from here on.
    if (mkdtemp(&pattern[0]) == nullptr) {
        perror(pattern.c_str());
        abort();
    }
    // Registered with the first tree only; the one call removes all of them.
    if (g_trees.empty()) atexit(remove_trees);
    g_trees.emplace_back(pattern, subdirs);
    for (const std::string& sub : subdirs) {
        if (mkdir((pattern + "/" + sub).c_str(), 0700) != 0) {
            perror((pattern + "/" + sub).c_str());
            abort();
        }
    }
    return pattern;
}

void empty_dir(const std::string& dir) {
    for (const std::string& name : names_in(dir)) {
        std::string path = dir + "/" + name;
        // unlink does not remove directories, so one found here ends the process with a finding.
        if (unlink(path.c_str()) != 0) finding("cannot remove " + path);
    }
}

const scratch& scratch_dirs() {
    if (!g_scratch.root.empty()) return g_scratch;
    g_scratch.root = make_scratch_tree("zaf-fuzz", {"work", "outside"});
    g_scratch.work = g_scratch.root + "/work";
    g_scratch.outside = g_scratch.root + "/outside";
    // Written once for the process and not renewed before each run, so a change made by a run is
    // still there for the check after it.
    write_text_file(g_scratch.outside + "/CANARY", CANARY_TEXT);
    return g_scratch;
}

void prepare_work_dir() {
    const scratch& s = scratch_dirs();
    empty_dir(s.work);
    for (const char* name : EXISTING_NAMES) write_text_file(s.work + "/" + name, EXISTING_TEXT);
}

std::multimap<std::string, int32_t> entry_names(const kit::directory_model& m) {
    // Several entries may have the same name; each keeps its own size here, so check_scratch can
    // accept any of them.
    std::multimap<std::string, int32_t> entries;
    for (const auto& rec : m.records) {
        char name[ENTRY_NAME_SIZE + 1];
        entry_name(rec.data(), name);
        entries.emplace(name, entry_original_size(rec.data()));
    }
    return entries;
}

void check_scratch(const std::multimap<std::string, int32_t>& entries, bool replace_allowed) {
    const scratch& s = scratch_dirs();
    for (const std::string& name : names_in(s.work)) {
        std::string path = s.work + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) finding("not a regular file: " + name);
        bool existing = name == EXISTING_NAMES[0] || name == EXISTING_NAMES[1];
        bool entry = entries.count(name) != 0;
        if (!existing && !entry)
            finding(looks_like_temp_name(name) ? "temporary file left behind: " + name : "stray file: " + name);
        // Without permission to replace, an existing file must keep its text or have the size of
        // an entry with its name. With KEEP.TXT entries of 10 and 500 bytes, a new KEEP.TXT of 500
        // bytes passes and one of 300 is a finding. Only the size is compared, not the entry's
        // bytes.
        if (existing && !replace_allowed && read_whole(path) != EXISTING_TEXT) {
            bool complete = false;
            auto range = entries.equal_range(name);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == st.st_size) complete = true;
            if (!complete) finding("existing file replaced by an incomplete one: " + name);
        }
    }
    // The loop above sees only files that are there, so a lost one needs its own test, made with
    // replacement allowed too.
    for (const char* name : EXISTING_NAMES) {
        if (access((s.work + "/" + name).c_str(), F_OK) != 0) finding(std::string("existing file lost: ") + name);
    }
    if (names_in(s.root) != std::set<std::string>{"outside", "work"}) finding("something appeared beside the work directory");
    if (names_in(s.outside) != std::set<std::string>{"CANARY"} || read_whole(s.outside + "/CANARY") != CANARY_TEXT)
        finding("the sibling directory changed");
}

}  // namespace fuzzkit
