// What the process tests share: the fixed texts around the extraction lines and the test on
// the names of the program's temporary files. Data to pack, scratch folders and listings come
// from the test kit.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "kit/files.h"
#include "process/harness.h"

// Whether the tests run under AddressSanitizer, where the long sweeps try fewer cases.
#if defined(__SANITIZE_ADDRESS__)
#define FAULT_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULT_TESTS_SANITIZED 1
#endif
#endif
#ifndef FAULT_TESTS_SANITIZED
#define FAULT_TESTS_SANITIZED 0
#endif

namespace fixture {

using proc::bytes;

inline const std::string PROMPT_END = "\nThis program self-extracts to the current directory ...\n\nContinue (y,N) ? ";

inline bool is_temp_name(const std::string& n) {
    if (n.size() != 12 || n[0] != '$' || n.substr(8) != ".ZAF") return false;
    return std::all_of(n.begin() + 1, n.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a program's temporary file lies in the folder.
inline bool has_temp_file(const std::string& dir) {
    for (const std::string& n : kit::list_dir(dir))
        if (is_temp_name(n)) return true;
    return false;
}

inline std::string padded(const std::string& name) { return name + std::string(name.size() < 12 ? 12 - name.size() : 0, ' '); }

inline std::string extracting(const std::string& name) { return "Extracting: " + padded(name) + "  -      "; }

inline std::string verified(const std::string& name) { return extracting(name) + "\b\b\b\bVerified.\n"; }

// What the program prints before it reads the answer, for a given banner.
inline std::string prompt(const std::string& banner) { return banner + PROMPT_END; }

// The output without the progress display ("\b\b\b\b" and a percentage in four columns).
inline std::string without_progress(const std::string& out) {
    std::string r;
    for (size_t i = 0; i < out.size();) {
        if (out.compare(i, 4, "\b\b\b\b") == 0 && i + 8 <= out.size() && out[i + 7] == '%' &&
            std::all_of(out.begin() + static_cast<long>(i) + 4, out.begin() + static_cast<long>(i) + 7,
                        [](char c) { return c == ' ' || (c >= '0' && c <= '9'); })) {
            i += 8;
            continue;
        }
        r += out[i++];
    }
    return r;
}

}  // namespace fixture
