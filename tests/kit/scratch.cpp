// Scratch folders, kept when their test failed.
#include "kit/scratch.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <gtest/gtest.h>

#include "kit/data.h"
#include "kit/files.h"

namespace kit {

namespace {

std::string temp_root() {
    const char* t = getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would be made directly under the root.
    return (t != nullptr && *t != '\0') ? t : "/tmp";
}

}  // namespace

scratch_dir::scratch_dir() {
    std::string tmpl = temp_root() + "/zaf-tests-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable,
    // NUL-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a scratch directory under " << temp_root();
        // path_ stays empty, which tells the destructor that there is nothing to remove.
        return;
    }
    path_ = buf.data();
}

scratch_dir::~scratch_dir() {
    if (path_.empty()) return;
    // Non-fatal failures count as well, so one recorded by write or make_dir also keeps the
    // folder.
    if (::testing::Test::HasFailure()) {
        std::cerr << "scratch directory kept: " << path_ << "\n";
        return;
    }
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string scratch_dir::file(const std::string& name) const { return path_ + "/" + name; }

void scratch_dir::write(const std::string& name, const std::vector<uint8_t>& data, bool executable) const {
    if (!write_file(file(name), data, executable)) ADD_FAILURE() << "cannot write " << file(name);
}

void scratch_dir::write_text(const std::string& name, const std::string& text) const {
    write(name, bytes_of(text));
}

// A missing file gives an empty vector and records no failure; exists tells it from an empty file.
std::vector<uint8_t> scratch_dir::read(const std::string& name) const { return read_file(file(name)); }

std::string scratch_dir::read_text(const std::string& name) const { return text_of(read(name)); }

bool scratch_dir::exists(const std::string& name) const {
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still exists here,
    // while mtime, which uses stat, gives -1 for it.
    return lstat(file(name).c_str(), &st) == 0;
}

std::string scratch_dir::make_dir(const std::string& name) const {
    std::error_code ec;
    std::filesystem::create_directories(file(name), ec);
    // The error code is tested, not the return value, which is also false when the folder was
    // already there.
    if (ec) ADD_FAILURE() << "cannot create " << file(name);
    return file(name);
}

std::vector<std::string> scratch_dir::list() const { return list_dir(path_); }

int64_t scratch_dir::mtime(const std::string& name) const {
    struct stat st;
    if (stat(file(name).c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtime);
}

}  // namespace kit
