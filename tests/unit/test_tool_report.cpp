// The tool's report, driven as the core drives it: every way an entry can end becomes the end
// of its line in the tool's words, and with -q the line of a failed entry becomes an error on
// standard error, the others saying nothing. A disk that takes no more ends the line and names
// the file with the system's reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/files.h"
#include "archive/records.h"
#include "commands.h"
#include "kit/scratch.h"
#include "sfx_writer.h"
#include "base/messages.h"
#include "extract/channels.h"
#include "tool_report.h"

namespace {

// The record starts zeroed, so a name shorter than its field is followed by a zero although strlen
// leaves the terminator out. Nothing here checks the length: a longer name would run into the
// fields behind it.
dir_record make_record(const char* name, int32_t original_size, uint8_t method) {
    dir_record r{};
    memcpy(r.data(), name, strlen(name));
    store_le32(r.data() + ORIGINAL_SIZE_OFFSET, original_size);
    r[METHOD_OFFSET] = method;
    return r;
}

// One entry through the report, as the core would tell it.
struct run {
    // The callbacks are handed s, which is the session inside held, with the report's address kept
    // beside it. As s and the pointers set in the constructor refer to members of this same
    // object, a copied run would still point into the one it came from; the tests build it in
    // place and pass it by reference.
    reported_session held;
    tool_report report;
    entry_channel channel;
    extraction_session& s = held.session;
    const extraction_report& core = tool_extraction_report;
    run() {
        held.report = &report;
        s.report = &tool_extraction_report;
        s.channel = &channel;
        // Messages that give a path put this in front: "$0001234.ZAF" is expected as
        // "into/$0001234.ZAF".
        report.folder = "into";
    }
};

struct report_case {
    const char* label;
    uint8_t method;
    // Handed to begin_entry. With the same calls in told it changes the words, as "verified"
    // against "verified, replaced the file that was there".
    bool existed;
    std::function<void(run&)> told;  // what the core tells between the head and its return
    // Expected after the padded name on the normal line, and after "ERROR: BIG.TXT: " when a
    // failed entry is told quietly.
    std::string outcome;             // the end of the line
    bool failure;
};

// What sets the cases apart is the calls made, their arguments and the existed flag. A bad verdict
// followed by installed means the data were written, while the same verdict alone over an existing
// file means that file was kept.
std::vector<report_case> report_cases() {
    const std::string crc = "corrupted (CRC-16 mismatch)";
    return {
        {"Verified", METHOD_LZW, false,
         [](run& r) {
             r.core.start(r.s, "BIG.TXT");
             r.core.verdict(r.s, "BIG.TXT", nullptr);
             r.core.installed(r.s, "BIG.TXT");
         },
         "verified", false},
        {"VerifiedOverAFile", METHOD_LZW, true,
         [](run& r) {
             r.core.verdict(r.s, "BIG.TXT", nullptr);
             r.core.installed(r.s, "BIG.TXT");
         },
         "verified, replaced the file that was there", false},
        {"CorruptedWithNoFileThere", METHOD_STORED, false,
         [](run& r) {
             r.core.verdict(r.s, "BIG.TXT", msg::REASON_CRC);
             r.core.installed(r.s, "BIG.TXT");
         },
         crc + "; written all the same, as no file of its name was there", true},
        {"CorruptedForcedOverAFile", METHOD_STORED, true,
         [](run& r) {
             r.core.verdict(r.s, "BIG.TXT", msg::REASON_CRC);
             r.core.installed(r.s, "BIG.TXT");
         },
         crc + "; written over the file that was there (--force)", true},
        {"CorruptedDroppedForAFile", METHOD_STORED, true,
         [](run& r) { r.core.verdict(r.s, "BIG.TXT", msg::REASON_CRC); },
         crc + "; not written, the file that was there is kept", true},
        {"SizeMismatch", METHOD_LZW, false,
         [](run& r) {
             // The 10 in the expected words comes from this output count, and the 12 from the size
             // the test puts into the record.
             r.channel.io.out.total = 10;
             r.core.verdict(r.s, "BIG.TXT", msg::REASON_SIZE);
             r.core.installed(r.s, "BIG.TXT");
         },
         "corrupted (size mismatch: 10 bytes decoded, 12 recorded); written all the same, as no file of its name was "
         "there",
         true},
        {"StringTooLong", METHOD_LZW, false,
         [](run& r) {
             r.core.verdict(r.s, "BIG.TXT", msg::REASON_OVERFLOW);
             r.core.installed(r.s, "BIG.TXT");
         },
         "corrupted (damaged compressed data: a string too long to decode); written all the same, as no file of its "
         "name was there",
         true},
        {"ArchiveEndsInsideTheData", METHOD_STORED, false,
         [](run& r) {
             // Told ahead of the verdict, this takes the place of its reason: the verdict still
             // says CRC, but the line is expected to speak of the archive's end.
             r.core.ended_early(r.s);
             r.core.verdict(r.s, "BIG.TXT", msg::REASON_CRC);
             r.core.installed(r.s, "BIG.TXT");
         },
         "corrupted (the archive ends inside its data); written all the same, as no file of its name was there", true},
        {"UnsafeName", METHOD_LZW, false, [](run& r) { r.core.skipped(r.s, SKIP_UNSAFE_NAME, "BIG.TXT"); },
         "unsafe name (it would reach outside the folder, or a device), skipped", true},
        {"NoTemporaryFile", METHOD_LZW, false,
         [](run& r) {
             // The reason in brackets is the system's text for errno, so it is set directly before
             // the call, with nothing between that could change it.
             errno = EACCES;
             r.core.skipped(r.s, SKIP_NO_TEMP_FILE, "BIG.TXT");
         },
         "no temporary file can be made in into (Permission denied), skipped", true},
        {"DataOutOfReach", METHOD_LZW, false, [](run& r) { r.core.skipped(r.s, SKIP_CANNOT_SEEK, "BIG.TXT"); },
         "its data cannot be reached in the archive, skipped", true},
        {"UnknownMethod", 0x13, false,
         [](run& r) {
             r.core.start(r.s, "BIG.TXT");
             // The 0x13 in the words is the method byte of the record given to begin_entry; the
             // call itself does not carry it.
             r.core.skipped(r.s, SKIP_UNKNOWN_METHOD, "BIG.TXT");
         },
         "unknown compression method 0x13, skipped", true},
        {"VerifiedButNotPutInPlace", METHOD_LZW, false,
         [](run& r) {
             r.core.verdict(r.s, "BIG.TXT", nullptr);
             r.core.not_installed(r.s, "BIG.TXT", "$0001234.ZAF");
         },
         "verified, but it cannot take its name; its data are left in into/$0001234.ZAF", true},
        {"CorruptedAndNotPutInPlace", METHOD_LZW, false,
         [](run& r) {
             r.core.verdict(r.s, "BIG.TXT", msg::REASON_CRC);
             r.core.not_installed(r.s, "BIG.TXT", "$0001234.ZAF");
         },
         crc + ", but it cannot take its name; its data are left in into/$0001234.ZAF", true},
    };
}

class ToolReport : public ::testing::TestWithParam<report_case> {};

// Each case is played twice, first with the line going to a temporary file and then quietly, with
// standard error captured both times.
TEST_P(ToolReport, EndsTheLineInTheToolsWords) {
    const report_case& c = GetParam();
    const dir_record record = make_record("BIG.TXT", 12, c.method);
    for (bool quiet : {false, true}) {
        // A new run for each pass lets the failure count start afresh, so the quiet pass also
        // expects 1 and not 2.
        run r;
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        r.report.quiet = quiet;
        if (!quiet) r.report.line.stream = f;
        // Capturing starts after the assertion on the file, since an early return would leave it
        // switched on, and GoogleTest allows one capture of standard error at a time.
        testing::internal::CaptureStderr();
        begin_entry(&r.report, record, c.existed);
        c.told(r);
        end_entry(&r.report);
        end_entry(&r.report);  // said already: nothing more
        std::string err = testing::internal::GetCapturedStderr();
        if (quiet) {
            EXPECT_EQ(kit::stream_text(f), "");
            EXPECT_EQ(err, c.failure ? "ERROR: BIG.TXT: " + c.outcome + "\n" : "");
        } else {
            EXPECT_EQ(kit::stream_text(f), "Extracting: BIG.TXT       " + c.outcome + "\n");
            EXPECT_EQ(err, "");
        }
        // A failed entry counts once, although end_entry was called twice.
        EXPECT_EQ(r.report.failed, c.failure ? 1 : 0);
        fclose(f);
    }
}

// The labels become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Outcomes, ToolReport, ::testing::ValuesIn(report_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A write that the output refused: the line ends "stopped", and the error names the file
// being written and the reason the system gives for one more byte.
TEST(ToolReport, DiskFullEndsTheLineAndNamesTheFile) {
    struct row {
        const char* path;
        int flags;
        std::string reason;
    };
    // Writing to /dev/full fails for lack of space, while a descriptor opened read-only refuses a
    // write with EBADF. The second row thus shows that a refused write is not always called a full
    // disk.
    for (const row& w : {row{"/dev/full", O_WRONLY, "out of disk space"},
                         row{"/dev/null", O_RDONLY, "cannot be written (Bad file descriptor)"}}) {
        for (bool quiet : {false, true}) {
            const dir_record record = make_record("BIG.TXT", 12, METHOD_LZW);
            run r;
            r.channel.output = open(w.path, w.flags);
            ASSERT_GE(r.channel.output, 0) << w.path;
            FILE* f = tmpfile();
            ASSERT_NE(f, nullptr);
            r.report.quiet = quiet;
            if (!quiet) r.report.line.stream = f;
            testing::internal::CaptureStderr();
            begin_entry(&r.report, record, false);
            // The test sets no errno and writes nothing itself, so the reason has to be found
            // through the channel's output, which must still be open here.
            r.core.disk_full(r.s, "BIG.TXT", 'C');
            end_entry(&r.report);
            std::string err = testing::internal::GetCapturedStderr();
            // Quiet, the error is all that is said.
            EXPECT_EQ(kit::stream_text(f), quiet ? "" : "Extracting: BIG.TXT       stopped: " + w.reason + "\n") << w.path;
            // Unlike the outcomes above, this error is expected in both modes, and its path
            // includes the folder.
            EXPECT_EQ(err, "ERROR: into/BIG.TXT: " + w.reason + "\n") << w.path;
            EXPECT_EQ(r.report.failed, 1);
            close(r.channel.output);
            fclose(f);
        }
    }
}

// The tool's own message where the run cannot begin: the null device that test decodes into
// (after the warning that the stub here has no settings block).
TEST(ToolWords, NoNullDeviceIsSaidInTheToolsWords) {
    kit::scratch_dir dir;
    sfxw::archive a;
    a.stub = std::vector<uint8_t>(100, 0x90);
    // One good entry gets the file past the directory reading, so that the run reaches the null
    // device.
    a.entries.push_back(sfxw::stored_entry("A.TXT", std::vector<uint8_t>(10, 'a')));
    dir.write("A.EXE", sfxw::build(a));
    // The statement runs in a child process, so the forced failure does not reach other tests.
    // run_test must end that process itself with status 23; returning would fail the check. The
    // closing $ demands that nothing follows the error.
    EXPECT_EXIT(
        {
            plat::test_fail_null_device(true);
            run_test(dir.file("A.EXE"));
        },
        ::testing::ExitedWithCode(23), "passed over\\.\nERROR: the null device cannot be opened\n$");
}

}  // namespace
