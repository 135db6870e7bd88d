// What a test leaves outside its scratch folder: the names directly in each watched folder
// (the source tree's root, the build folder and the tests' working folder), listed before each
// test and again after it. A name that was not there before fails the test that left it.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace proc {

using folder_listing = std::set<std::string>;

// The names directly in a folder, without "." and ".."; empty when it cannot be read.
folder_listing list_folder(const std::string& folder);

// The names in after that are not in before, sorted.
std::vector<std::string> added_names(const folder_listing& before, const folder_listing& after);

// Adds a failure to the running test for each name that after holds and before does not.
void report_leftovers(const std::string& folder, const folder_listing& before, const folder_listing& after);

// The folders watched: the source tree's root, the build folder and the working folder,
// each once.
std::vector<std::string> watched_folders();

}  // namespace proc
