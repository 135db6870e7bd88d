// Fuzz target: files made from the input (roundtrip_files.h) packed by zaf-pack create with
// each method into a self-extracting file (bits 2, 3 and 4 of the first byte add
// --no-zero-offset for auto, lzw and stored), lzw at every level (--fast, the default and
// --best; auto at the level that bits 5 and 6 choose), which must then come back whole: run
// in quiet mode in the process, exactly as main runs it, and through zaf-pack test, list and
// extract.
// Every step must give status 0; both directories extracted into must then hold exactly the
// input files, with their bytes and modification times. They are emptied only before the
// first method, so the later methods replace the files that the earlier ones extracted.
// Bit 5 of the first byte has every compressed entry decoded on 4 threads, however short;
// bits 6 and 7 refuse thread starts meanwhile (1: the first, 2: the second, 3: every one),
// which must change nothing.
#include <set>
#include <string>

#include "codec/parallel_decode.h"
#include "commands.h"
#include "extract/channels.h"
#include "platform/threads.h"
#include "quiet_run.h"
#include "roundtrip_files.h"
#include "scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzkit::make_scratch_tree("zaf-roundtrip", {"stub", "in", "sfx", "run", "out"});
    static const std::string stub = fuzzkit::write_stub(root + "/stub");
    std::vector<fuzzkit::plain_file> files = fuzzkit::files_from_recipe(data, size);
    for (const char* dir : {"/in", "/run", "/out"}) fuzzkit::empty_dir(root + dir);
    fuzzkit::write_files(root + "/in", files);

    const uint8_t mode = size > 0 ? data[0] : 0;
    const bool on_threads = (mode & 32) != 0;
    const unsigned refusal = mode >> 6;
    set_decode_threads(channel.decoder, on_threads ? 4 : 1);
    channel.decoder.parallel_min_packed = on_threads ? 0 : PARALLEL_MIN_PACKED;
    plat::test_fail_thread_start(refusal == 0 ? 0 : refusal == 3 ? 1 : refusal, refusal == 3);

    create_options opt;
    opt.out = root + "/sfx/ROUND.EXE";
    opt.stub = stub;
    for (const fuzzkit::plain_file& f : files) opt.items.push_back({root + "/in/" + f.name, ""});
    const int levels[] = {lzwc::FASTEST_LEVEL, lzwc::DEFAULT_LEVEL, lzwc::SMALLEST_LEVEL};
    const struct {
        const char* method;
        int option_bit;
        int level;
    } runs[] = {
        {"auto", 2, levels[size > 0 ? ((data[0] >> 5) & 3) % 3 : 1]},
        {"lzw", 3, lzwc::FASTEST_LEVEL},
        {"lzw", 3, lzwc::DEFAULT_LEVEL},
        {"lzw", 3, lzwc::SMALLEST_LEVEL},
        {"stored", 4, lzwc::DEFAULT_LEVEL},
    };
    for (const auto& run : runs) {
        opt.method = run.method;
        opt.level = run.level;
        opt.no_zero_offset = size > 0 && ((data[0] >> run.option_bit) & 1) != 0;
        std::string how = opt.method + " -" + std::to_string(opt.level) + (opt.no_zero_offset ? " --no-zero-offset" : "");
        auto expect_ok = [&](const char* step, int status) {
            if (status != 0) fuzzkit::finding(how + ": " + step + ": status " + std::to_string(status));
        };
        fuzzkit::empty_dir(root + "/sfx");
        expect_ok("create", fuzzkit::run_quiet([&] { return run_create(opt); }));
        if (fuzzkit::names_in(root + "/sfx") != std::set<std::string>{"ROUND.EXE"})
            fuzzkit::finding(how + ": create left more than its output");
        expect_ok("the self-extracting run", fuzzkit::run_sfx_quiet(opt.out, root + "/run"));
        fuzzkit::expect_files(root + "/run", files, how + ": the self-extracting run");
        expect_ok("test", fuzzkit::run_quiet([&] { return run_test(opt.out); }));
        expect_ok("list", fuzzkit::run_quiet([&] { return run_list(opt.out); }));
        extract_options ex;
        ex.sfx = opt.out;
        ex.directory = root + "/out";
        expect_ok("extract", fuzzkit::run_quiet([&] { return run_extract(ex); }));
        fuzzkit::expect_files(root + "/out", files, how + ": extract");
    }
    fuzzkit::expect_files(root + "/in", files, "the input files after packing");
    plat::test_fail_thread_start(0);
    channel.decoder.parallel_min_packed = PARALLEL_MIN_PACKED;
    return 0;
}
