// Fuzz target: a whole self-extracting file, run in quiet mode in a scratch directory, in the
// process, exactly as main runs it. The input is the file itself: the bytes before the archive
// stand for the executable image, which the program never reads for extraction, so the first
// two of them choose memory limits (byte 0 from 128 up: an arena of 12 to 63 pages; byte 1
// from 192 up: a cap on the near heap) to reach small buffers and the out-of-memory paths.
//
// After every run: the scratch directory checks (no stray or temporary file, no existing file
// lost or replaced by an incomplete one, nothing changed beside it), no descriptor left open,
// a status the program can give that agrees with the directory, and every entry with a
// usable name and a known method extracted when the run went to its end.
#include <string>

#include <unistd.h>

#include "archive/directory.h"
#include "archive/records.h"
#include "base/report.h"
#include "fuzz_support.h"
#include "kit/archive_model.h"
#include "platform/platform.h"
#include "quiet_run.h"
#include "scratch_dir.h"

namespace {

int g_file = -1;

bool known_status(int status) {
    static const int statuses[] = {0, 2, 3, 20, 25, 41, 42, 43, 44, 45, 47, 66, 70, 71, 72};
    for (int s : statuses)
        if (s == status) return true;
    return false;
}

void apply_memory_limits(const uint8_t* data, size_t size) {
    static const size_t near_caps[8] = {45056, 45055, 22528, 11264, 704, 256, 176, 175};
    size_t far_cap = 0, near_cap = 0;
    if (size >= 1 && data[0] >= 128) far_cap = static_cast<size_t>(12 + (data[0] - 128) % 52) * 4096;
    if (size >= 2 && data[1] >= 192) near_cap = near_caps[data[1] & 7];
    plat::test_set_memory_caps(near_cap, far_cap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzkit::scratch& dirs = fuzzkit::scratch_dirs();
    if (g_file < 0) g_file = fuzzkit::memory_file("zaf-sfx");
    fuzzkit::set_contents(g_file, data, size);
    fuzzkit::prepare_work_dir();

    apply_memory_limits(data, size);
    int status = fuzzkit::run_sfx_quiet(fuzzkit::path_of(g_file), dirs.work);
    if (!known_status(status)) fuzzkit::finding("unknown exit status " + std::to_string(status));

    kit::directory_model m = kit::model_directory(data, size);
    if (m.status != 0 && status != m.status && status != STATUS_NO_MEMORY)
        fuzzkit::finding("status " + std::to_string(status) + " where the directory gives " + std::to_string(m.status));
    fuzzkit::check_scratch(fuzzkit::entry_names(m), false);

    bool ran_to_end = status != STATUS_NO_MEMORY && status != STATUS_DISK_FULL && m.status == 0;
    if (ran_to_end) {
        for (const auto& rec : m.records) {
            char name[ENTRY_NAME_SIZE + 1];
            entry_name(rec.data(), name);
            uint8_t method = entry_method(rec.data());
            if (!plat::is_safe_file_name(name) || (method != METHOD_LZW && method != METHOD_STORED)) continue;
            if (access((dirs.work + "/" + name).c_str(), F_OK) != 0)
                fuzzkit::finding(std::string("entry not extracted: ") + name);
        }
    }
    return 0;
}
