// Running the built zaf-pack in the process tests, and what its tests of the command line
// share: deterministic contents and the entries a listing for scripts gives.
#pragma once

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "kit/compare.h"
#include "kit/data.h"
#include "process/harness.h"

namespace zp {

using proc::bytes;
using proc::run_result;

// Runs zaf-pack with these arguments in cwd, with no standard input.
inline run_result pack(const std::vector<std::string>& args, const std::string& cwd) {
    return proc::run_pack(args, cwd);
}

using kit::contains;

// Text that compresses, different for each seed.
inline bytes text(size_t size, unsigned seed = 0) { return kit::text_bytes(size, seed); }

// The fields of each line of `list --porcelain`.
inline std::vector<std::vector<std::string>> porcelain_rows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0, tab;
        while ((tab = line.find('\t', start)) != std::string::npos) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// The entry names of a self-extracting file, in directory order, from `list --porcelain`.
inline std::vector<std::string> entry_names(const std::string& sfx, const std::string& cwd) {
    std::vector<std::string> names;
    for (const auto& row : porcelain_rows(pack({"list", "--porcelain", sfx}, cwd).out)) names.push_back(row[0]);
    return names;
}

// The name in the 12 columns that the lines of extract and test give it.
inline std::string padded(const std::string& name) {
    return name + std::string(name.size() < 12 ? 12 - name.size() : 0, ' ');
}

// A whole line of extract for an entry, as a pipe takes it: the head and the outcome.
inline std::string extract_line(const std::string& name, const std::string& outcome) {
    return "Extracting: " + padded(name) + "  " + outcome + "\n";
}

// A whole line of test for an entry.
inline std::string test_line(const std::string& name, const std::string& outcome) {
    return padded(name) + "  " + outcome + "\n";
}

// The outcomes of the tool's lines that the tests meet most.
inline const std::string VERIFIED = "verified";
inline const std::string CRC_MISMATCH = "corrupted (CRC-16 mismatch)";
inline const std::string UNSAFE = "unsafe name (it would reach outside the folder, or a device), skipped";

inline bool executable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

}  // namespace zp
