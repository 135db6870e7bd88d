// Running the Windows programs under wine for the process tests.
#include "process/wine_mode.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace proc::wine {

namespace {

bool g_keep_raw = false;
// The program of the last run changed, as this system and as Windows names it.
std::string g_program_unix, g_program_windows;

// An unset variable and one set to nothing look the same here, so an empty ZAF_TEST_WINE leaves
// the mode off.
std::string env_or_empty(const char* name) {
    const char* v = getenv(name);
    return v != nullptr ? v : "";
}

// A file that cannot be opened or holds fewer than two bytes counts as no Windows program, since
// gcount then stays below 2.
bool starts_with_mz(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    char magic[2] = {0, 0};
    f.read(magic, 2);
    return f.gcount() == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// The variables wine itself needs, added to an environment that a test gives in full.
void add_wine_environment(std::vector<std::string>* env) {
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINELOADER", "WINESERVER", "HOME"}) {
        const char* v = getenv(name);
        if (v == nullptr) continue;
        std::string prefix = std::string(name) + "=";
        bool given = false;
        // The prefix includes the "=", so HOMEPATH=x does not pass for HOME. A value the test gave
        // itself wins over the inherited one.
        for (const std::string& e : *env) given = given || e.compare(0, prefix.size(), prefix) == 0;
        if (!given) env->push_back(prefix + v);
    }
}

}  // namespace

bool active() { return !env_or_empty("ZAF_TEST_WINE").empty(); }

bool pack_is_windows() { return active() && !env_or_empty("ZAF_TEST_PACK").empty(); }

// ZAF_TEST_SFX has no effect unless ZAF_TEST_WINE is set too.
std::string stub_path() {
    std::string sfx = env_or_empty("ZAF_TEST_SFX");
    return active() && !sfx.empty() ? sfx : std::string(ZAF_SFX_PATH);
}

bool adapt(run_options* opt) {
    if (!active()) return false;
    std::string program = opt->program;
    std::string pack = env_or_empty("ZAF_TEST_PACK");
    // The replacement for zaf-pack is taken without looking for "MZ"; a program that fails both
    // tests leaves *opt untouched.
    if (!pack.empty() && program == ZAF_PACK_PATH) program = pack;
    else if (!starts_with_mz(program)) return false;
    // from_windows_text reads this pair later, so a run's output must be converted before the next
    // changed run overwrites it.
    g_program_unix = program;
    g_program_windows = windows_path(program);
    std::vector<std::string> argv = {env_or_empty("ZAF_TEST_WINE"), program};
    if (opt->argv.size() > 1) argv.insert(argv.end(), opt->argv.begin() + 1, opt->argv.end());
    opt->program = argv[0];
    opt->argv = argv;
    if (opt->env) add_wine_environment(&*opt->env);
    return true;
}

std::string from_windows_text(const std::string& captured, const char* what) {
    if (g_keep_raw) return captured;
    std::string text;
    text.reserve(captured.size());
    for (size_t i = 0; i < captured.size(); ++i) {
        // The failure is not fatal: the line feed is kept and the loop goes on, so each bare one
        // is reported with its offset.
        if (captured[i] == '\n' && (i == 0 || captured[i - 1] != '\r')) {
            ADD_FAILURE() << what << ": a line feed without CR at offset " << i << " in:\n" << captured;
            text.push_back('\n');
            continue;
        }
        // Only the CR directly before a line feed goes: "a\r\r\n" becomes "a\r\n".
        if (captured[i] == '\r' && i + 1 < captured.size() && captured[i + 1] == '\n') continue;
        text.push_back(captured[i]);
    }
    // The program names itself by the path Windows gives it; the expected texts hold the
    // path the test started it under.
    if (!g_program_windows.empty()) {
        // The search resumes behind the inserted path, so replaced text is not searched again.
        for (size_t at = text.find(g_program_windows); at != std::string::npos;
             at = text.find(g_program_windows, at + g_program_unix.size()))
            text.replace(at, g_program_windows.size(), g_program_unix);
    }
    return text;
}

void keep_raw_text(bool keep) { g_keep_raw = keep; }

// The drive with the longest matching root wins: with z: on / and d: on /tmp, /tmp/x gives D. On a
// tie the later letter wins.
char drive_of_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::string prefix = env_or_empty("WINEPREFIX");
    if (prefix.empty()) prefix = env_or_empty("HOME") + "/.wine";
    std::error_code ec;
    // Links are resolved to match the resolved drive roots; the weak form also accepts a path that
    // does not exist yet.
    std::string canonical = fs::weakly_canonical(path, ec).string();
    char best = '?';
    size_t best_len = 0;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        fs::path link = fs::path(prefix) / "dosdevices" / std::string{letter, ':'};
        fs::path target = fs::canonical(link, ec);
        if (ec) continue;
        std::string t = target.string();
        // The added "/" keeps /tmpfile from counting as inside /tmp. The root is tested apart
        // because it would become "//".
        bool inside = t == "/" || canonical == t || canonical.compare(0, t.size() + 1, t + "/") == 0;
        if (inside && t.size() >= best_len) {
            best = static_cast<char>(letter - 'a' + 'A');
            best_len = t.size();
        }
    }
    return best;
}

std::string windows_path(const std::string& path) {
    namespace fs = std::filesystem;
    char drive = drive_of_path(path);
    if (drive == '?') return std::string();
    std::string prefix = env_or_empty("WINEPREFIX");
    if (prefix.empty()) prefix = env_or_empty("HOME") + "/.wine";
    std::error_code ec;
    std::string root = fs::canonical(fs::path(prefix) / "dosdevices" /
                                         std::string{static_cast<char>(drive - 'A' + 'a'), ':'}, ec).string();
    std::string canonical = fs::weakly_canonical(path, ec).string();
    // With d: on /tmp, /tmp/a is cut to /a and ends as D:\a. For a drive on / nothing is cut, as
    // its one character is the leading separator.
    std::string rest = root == "/" ? canonical : canonical.substr(root.size());
    for (char& c : rest)
        if (c == '/') c = '\\';
    return std::string{drive, ':'} + rest;
}

}  // namespace proc::wine
