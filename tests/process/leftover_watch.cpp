// The watch over the folders outside every test's scratch folder, as a listener of the test
// framework: each test's listings are taken when it starts and compared when it ends, before
// its result is printed, so that a leftover fails the test that left it.
#include "process/leftover_watch.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

#include <gtest/gtest.h>

namespace proc {

folder_listing list_folder(const std::string& folder) {
    folder_listing names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
    return names;
}

std::vector<std::string> added_names(const folder_listing& before, const folder_listing& after) {
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}

void report_leftovers(const std::string& folder, const folder_listing& before, const folder_listing& after) {
    for (const std::string& name : added_names(before, after))
        ADD_FAILURE() << "the test left " << folder << "/" << name << " behind, outside its scratch folder";
}

std::vector<std::string> watched_folders() {
    std::vector<std::string> folders;
    char here[PATH_MAX];
    for (const char* given : {ZAF_SOURCE_DIR, ZAF_BUILD_DIR, static_cast<const char*>(getcwd(here, sizeof here))}) {
        if (given == nullptr) continue;
        char resolved[PATH_MAX];
        std::string folder = realpath(given, resolved) != nullptr ? resolved : given;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

namespace {

class leftover_listener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        folders_ = watched_folders();
        before_.clear();
        for (const std::string& folder : folders_) before_.push_back(list_folder(folder));
    }
    void OnTestEnd(const testing::TestInfo&) override {
        for (size_t i = 0; i < folders_.size() && i < before_.size(); ++i)
            report_leftovers(folders_[i], before_[i], list_folder(folders_[i]));
    }

private:
    std::vector<std::string> folders_;
    std::vector<folder_listing> before_;
};

// Listeners are called in reverse order at a test's end: one appended here runs before the
// printer of results, so the failures it adds are the test's own.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new leftover_listener);
    return true;
}();

}  // namespace

}  // namespace proc
