// Running the program or one of the tool's commands in the process, for the targets that
// extract files: every exit of the run caught, and everything the run changed in the process
// put back for the next one.
#pragma once

#include <functional>
#include <string>

namespace fuzzkit {

// Runs the program on the self-extracting file at path in quiet mode, with dir as the current
// directory, exactly as main runs it, and gives the status it ended the run with. A finding
// when the program returns instead of ending the run, or leaves a descriptor open. Memory caps
// set before the call apply to the run.
int run_sfx_quiet(const std::string& path, const std::string& dir);

// Runs a command of the tool with standard output and standard error sent to the null device
// (sanitizer reports and findings still reach the real standard error) and gives its status:
// the status it returned, or the one it ended the run with. The descriptors it left open are
// closed afterwards: the tool leaves its own to the end of its process.
int run_quiet(const std::function<int()>& command);

// After either: the process is back in the directory it started in, with the fuzzer's signal
// handlers and mask, the standard message streams, no memory caps and the program's global
// state put back.

}  // namespace fuzzkit
