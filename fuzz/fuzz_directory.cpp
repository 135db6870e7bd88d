// Fuzz target: the trailer search and the loading of the directory on an arbitrary file.
// The file is the input as it stands; the program opens it by path as its own file. The
// outcome (status, warnings, accepted records) must be the one the archive model gives, and
// no run may crash or touch memory outside its buffers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/directory.h"
#include "base/memory.h"
#include "base/report.h"
#include "fuzz_support.h"
#include "kit/archive_model.h"

namespace {

int g_file = -1;

void prepare_once() {
    if (g_file >= 0) return;
    fuzzkit::install_run_hooks();
    g_file = fuzzkit::memory_file("zaf-directory");
    nul_stream = fopen("/dev/null", "a");
    if (nul_stream == nullptr) abort();
    out_stream = nul_stream;
    err_stream = nul_stream;
    progress_stream = nul_stream;
    directory_table = static_cast<uint8_t*>(malloc(MAX_ENTRIES * DIR_ENTRY_SIZE));
}

void finding(const char* what, long expected, long got) {
    fprintf(stderr, "directory finding: %s: expected %ld, got %ld\n", what, expected, got);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepare_once();
    fuzzkit::reset_run_state();
    memset(directory_table, 0xA5, MAX_ENTRIES * DIR_ENTRY_SIZE);
    fuzzkit::set_contents(g_file, data, size);
    std::string path = fuzzkit::path_of(g_file);

    int status = fuzzkit::run_to_exit([&] { load_directory(path.c_str()); });
    kit::directory_model m = kit::model_directory(data, size);

    int got = status == fuzzkit::RETURNED ? 0 : status;
    if (got != m.status) finding("status", m.status, got);
    if (warning_total != m.warnings) finding("warning_total", m.warnings, warning_total);
    if (error_total != 0) finding("error_total", 0, error_total);
    if (m.status == 0) {
        if (dir_count != static_cast<int>(m.records.size())) finding("dir_count", static_cast<long>(m.records.size()), dir_count);
        for (int i = 0; i < dir_count; ++i) {
            if (memcmp(directory_table + i * DIR_ENTRY_SIZE, m.records[i].data(), DIR_ENTRY_SIZE) != 0)
                finding("record bytes differ at index", i, i);
        }
        if (path != self_path) finding("self_path changed", 0, 1);
    }
    fuzzkit::reset_run_state();
    return 0;
}
