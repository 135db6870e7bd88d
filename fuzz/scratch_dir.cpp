// The scratch directory and the checks made after every extracting run.
#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzkit {

namespace {

const char* const EXISTING_NAMES[2] = {"KEEP.TXT", "OLD.DAT"};
const char* const EXISTING_TEXT = "this file was here before the run\n";
const char* const CANARY_TEXT = "nothing may touch this file\n";

scratch g_scratch;

void write_text_file(const std::string& path, const char* text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) finding("cannot write " + path);
    fputs(text, f);
    fclose(f);
}

std::string read_whole(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

void remove_all_in(const std::string& dir) {
    for (const std::string& name : names_in(dir)) unlink((dir + "/" + name).c_str());
}

void remove_scratch() {
    remove_all_in(g_scratch.work);
    remove_all_in(g_scratch.outside);
    rmdir(g_scratch.work.c_str());
    rmdir(g_scratch.outside.c_str());
    rmdir(g_scratch.root.c_str());
}

bool looks_like_temp_name(const std::string& name) {
    if (name.size() != 12 || name[0] != '$' || name.compare(8, 4, ".ZAF") != 0) return false;
    for (int i = 1; i <= 7; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

void finding(const std::string& what) {
    fprintf(stderr, "finding: %s\n", what.c_str());
    if (!g_scratch.home.empty() && chdir(g_scratch.home.c_str()) != 0) perror("chdir");
    abort();
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) finding("cannot list " + dir);
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    }
    closedir(d);
    return names;
}

const scratch& scratch_dirs() {
    if (!g_scratch.root.empty()) return g_scratch;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) abort();
    g_scratch.home = cwd;
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    char pattern[256];
    snprintf(pattern, sizeof pattern, "%s/zaf-fuzz-XXXXXX", base);
    if (mkdtemp(pattern) == nullptr) abort();
    g_scratch.root = pattern;
    g_scratch.work = g_scratch.root + "/work";
    g_scratch.outside = g_scratch.root + "/outside";
    if (mkdir(g_scratch.work.c_str(), 0700) != 0 || mkdir(g_scratch.outside.c_str(), 0700) != 0) abort();
    write_text_file(g_scratch.outside + "/CANARY", CANARY_TEXT);
    atexit(remove_scratch);
    return g_scratch;
}

void prepare_work_dir() {
    const scratch& s = scratch_dirs();
    for (const std::string& name : names_in(s.work)) {
        std::string path = s.work + "/" + name;
        if (unlink(path.c_str()) != 0) finding("cannot remove " + path);
    }
    for (const char* name : EXISTING_NAMES) write_text_file(s.work + "/" + name, EXISTING_TEXT);
}

std::multimap<std::string, int32_t> entry_names(const directory_model& m) {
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
        if (existing && !replace_allowed && read_whole(path) != EXISTING_TEXT) {
            bool complete = false;
            auto range = entries.equal_range(name);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == st.st_size) complete = true;
            if (!complete) finding("existing file replaced by an incomplete one: " + name);
        }
    }
    for (const char* name : EXISTING_NAMES) {
        if (access((s.work + "/" + name).c_str(), F_OK) != 0) finding(std::string("existing file lost: ") + name);
    }
    if (names_in(s.root) != std::set<std::string>{"outside", "work"}) finding("something appeared beside the work directory");
    if (names_in(s.outside) != std::set<std::string>{"CANARY"} || read_whole(s.outside + "/CANARY") != CANARY_TEXT)
        finding("the sibling directory changed");
}

}  // namespace fuzzkit
