// A scratch folder per test: made fresh under $TMPDIR (or /tmp) as zaf-tests-XXXXXX, removed
// when the test that made it passed, kept with its path printed when the test failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    // Empty when the folder could not be made (the test has failed then).
    const std::string& path() const { return path_; }
    // The absolute path of a name inside the folder.
    std::string file(const std::string& name) const;

    void write(const std::string& name, const std::vector<uint8_t>& data, bool executable = false) const;
    void write_text(const std::string& name, const std::string& text) const;
    std::vector<uint8_t> read(const std::string& name) const;
    std::string read_text(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Creates a subfolder (and the ones above it) and returns its absolute path.
    std::string make_dir(const std::string& name) const;
    // The names in the folder (not recursive), sorted.
    std::vector<std::string> list() const;
    // Modification time in whole seconds since 1970-01-01 UTC; -1 when the file is missing.
    int64_t mtime(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace kit
