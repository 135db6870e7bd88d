// Fuzz target: zaf-pack list, test and extract on an arbitrary file, in the process. The
// input is the file; bit 0 of its first byte chooses extract's --force. The commands' own
// output is sent to the null device while they run (sanitizer reports still reach the real
// standard error).
//
// After every run: statuses the tool documents, the scratch directory checks of the whole
// self-extracting run (with --force a corrupted file may replace an existing one, but no file
// may be lost), and the tool's descriptors, which the tool leaves to the end of its process,
// closed here for the next run.
#include <string>

#include "base/report.h"
#include "commands.h"
#include "fuzz_support.h"
#include "kit/archive_model.h"
#include "quiet_run.h"
#include "scratch_dir.h"
#include "tool_status.h"

namespace {

int g_file = -1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzkit::scratch& dirs = fuzzkit::scratch_dirs();
    if (g_file < 0) g_file = fuzzkit::memory_file("zaf-pack");
    fuzzkit::set_contents(g_file, data, size);
    std::string path = fuzzkit::path_of(g_file);
    kit::directory_model m = kit::model_directory(data, size);

    int listed = fuzzkit::run_quiet([&] { return run_list(path); });
    if (listed != TOOL_OK && listed != TOOL_DAMAGED && listed != TOOL_UNUSABLE)
        fuzzkit::finding("list: status " + std::to_string(listed));
    if ((listed == TOOL_UNUSABLE) != (m.status != 0))
        fuzzkit::finding("list: status " + std::to_string(listed) + " where the directory gives " + std::to_string(m.status));

    int tested = fuzzkit::run_quiet([&] { return run_test(path); });
    if (tested != TOOL_OK && tested != TOOL_DAMAGED && tested != TOOL_UNUSABLE && tested != STATUS_NO_MEMORY)
        fuzzkit::finding("test: status " + std::to_string(tested));
    if ((tested == TOOL_UNUSABLE) != (listed == TOOL_UNUSABLE))
        fuzzkit::finding("list and test disagree on whether the file can be read");

    fuzzkit::prepare_work_dir();
    extract_options opt;
    opt.sfx = path;
    opt.directory = dirs.work;
    opt.force = size > 0 && (data[0] & 1) != 0;
    int extracted = fuzzkit::run_quiet([&] { return run_extract(opt); });
    if (extracted != TOOL_OK && extracted != TOOL_DAMAGED && extracted != TOOL_UNUSABLE &&
        extracted != STATUS_NO_MEMORY)
        fuzzkit::finding("extract: status " + std::to_string(extracted));
    if ((extracted == TOOL_UNUSABLE) != (listed == TOOL_UNUSABLE))
        fuzzkit::finding("list and extract disagree on whether the file can be read");
    // test decodes every entry that extract writes (and those extraction passes over): damage
    // that extract finds, test finds too.
    if (extracted == TOOL_DAMAGED && tested == TOOL_OK)
        fuzzkit::finding("test gives " + std::to_string(tested) + ", extract " + std::to_string(extracted));
    fuzzkit::check_scratch(fuzzkit::entry_names(m), opt.force);
    return 0;
}
