// The banner, the question and its answers, quiet mode, and Ctrl-C at the question: the real
// program with an archive appended, run in a scratch directory, with the whole of standard
// output and standard error and the status checked.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "kit/data.h"
#include "kit/scratch.h"
#include "process/fixtures.h"
#include "process/harness.h"

namespace {

using namespace fixture;

using proc::bytes;

// A terminal step waits for exactly this text, trailing space included. If the program's wording
// changes, the step is never met and TerminalAnswer fails; the piped tests take their expected
// text from prompt() instead.
const char* const QUESTION = "Continue (y,N) ? ";

// One stored entry, so that an answer of yes visibly extracts and any other does not.
sfxw::archive one_file_archive() {
    sfxw::archive a;
    // PipedAnswer compares both the 13 bytes of content and the time 1000000000 with the extracted
    // file, so a change here has to be repeated there.
    a.entries.push_back(sfxw::stored_entry("HELLO.TXT", kit::bytes_of("hello, world\n"), 1000000000));
    return a;
}

struct answer_case {
    const char* name;
    std::string input;
    bool yes;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of dumping the struct's bytes.
void PrintTo(const answer_case& c, std::ostream* os) { *os << c.name; }

class PipedAnswer : public ::testing::TestWithParam<answer_case> {};

TEST_P(PipedAnswer, OnlyYDecidesForExtraction) {
    const answer_case& c = GetParam();
    kit::scratch_dir dir;
    sfxw::settings s = proc::test_settings();
    // The program lies in the directory it extracts into, so test.exe belongs in each expected
    // listing below.
    dir.write("test.exe", proc::make_sfx(one_file_archive(), s), true);
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), c.input));
    ASSERT_FALSE(r.timed_out);
    if (c.yes) {
        // The input is piped, so the answer itself never appears in the output. A yes is followed
        // by two newlines and the entry's report, any other answer by a single newline.
        EXPECT_EQ(r.out, prompt(s.banner) + "\n\n" + verified("HELLO.TXT"));
        // The whole listing is compared, not just the one name, so a leftover temporary file would
        // fail the test too.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"HELLO.TXT", "test.exe"}));
        EXPECT_EQ(dir.read_text("HELLO.TXT"), "hello, world\n");
        EXPECT_EQ(dir.mtime("HELLO.TXT"), 1000000000);
    } else {
        EXPECT_EQ(r.out, prompt(s.banner) + "\n");
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"test.exe"}));
    }
    EXPECT_EQ(r.err, "");
    // Declining is a normal end: both answers give status 0, and only the output and the directory
    // tell them apart.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.signal, 0);
}

// "yes\n" shows that input after the y does not spoil the answer. NulByte needs the count
// constructor: a plain "\0" literal would convert to an empty string and merely repeat EndOfInput.
const answer_case kAnswers[] = {
    {"LowerY", "y", true},
    {"UpperY", "Y", true},
    {"YThenMore", "yes\n", true},
    {"LowerN", "n", false},
    {"Enter", "\n", false},
    {"Escape", "\x1b", false},
    {"Space", " ", false},
    {"EndOfInput", "", false},
    {"NulByte", std::string(1, '\0'), false},
};

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, PipedAnswer, ::testing::ValuesIn(kAnswers),
                         [](const ::testing::TestParamInfo<answer_case>& info) { return info.param.name; });

// Standard input closed or on the null device reads as end of input: the answer is no.
TEST(Question, ClosedOrNullInputIsNo) {
    for (proc::stdin_kind kind : {proc::stdin_kind::CLOSED, proc::stdin_kind::DEV_NULL}) {
        // Each kind of input gets its own directory, so a file wrongly extracted in the first pass
        // cannot affect the listing of the second.
        kit::scratch_dir dir;
        sfxw::settings s = proc::test_settings();
        dir.write("test.exe", proc::make_sfx(one_file_archive(), s), true);
        proc::run_options o = proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "");
        o.input = kind;
        proc::run_result r = proc::run(o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, prompt(s.banner) + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"test.exe"}));
    }
}

// ---- quiet mode ----

struct quiet_case {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const quiet_case& c, std::ostream* os) { *os << c.name; }

// The plain TESTs named QuietMode further down do not use this class. The parameterized runs are
// registered as Arguments/QuietMode, and that prefix keeps the two suites apart.
class QuietMode : public ::testing::TestWithParam<quiet_case> {};

TEST_P(QuietMode, ExtractsWithoutASoundOrAQuestion) {
    kit::scratch_dir dir;
    dir.write("test.exe", proc::make_sfx(one_file_archive(), proc::test_settings()), true);
    // The "n" waiting on standard input is never read as an answer.
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), GetParam().args, dir.path(), "n"));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read_text("HELLO.TXT"), "hello, world\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"HELLO.TXT", "test.exe"}));
}

// BangXyz shows that the first argument only has to begin with an exclamation mark; the last case
// shows that further arguments, even an "n", change nothing.
INSTANTIATE_TEST_SUITE_P(Arguments, QuietMode,
                         ::testing::Values(quiet_case{"Bang", {"!"}}, quiet_case{"BangXyz", {"!xyz"}},
                                           quiet_case{"BangThenMoreArguments", {"!", "n", "whatever"}}),
                         [](const ::testing::TestParamInfo<quiet_case>& info) { return info.param.name; });

// Only the first argument can select quiet mode. Here the question is asked, the "n" from standard
// input answers it, and nothing is extracted.
TEST(QuietMode, BangAsSecondArgumentIsNormalMode) {
    kit::scratch_dir dir;
    sfxw::settings s = proc::test_settings();
    dir.write("test.exe", proc::make_sfx(one_file_archive(), s), true);
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {"x", "!"}, dir.path(), "n"));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, prompt(s.banner) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"test.exe"}));
}

// In quiet mode nothing is shown, but warnings and fatal statuses are the same.
TEST(QuietMode, StatusesStayTheSame) {
    kit::scratch_dir dir;
    sfxw::archive warn = one_file_archive();
    warn.entries.push_back(sfxw::stored_entry("BAD.TXT", kit::bytes_of("x")));
    // The negative size spoils only the second entry. The run still installs HELLO.TXT before it
    // and reports the problem through status 71 alone.
    warn.entries.back().packed_size = -1;
    dir.write("warn.exe", proc::make_sfx(warn, proc::test_settings()), true);
    // This is the program with no archive appended, which ends with status 44 below.
    dir.write("bare.exe", proc::stub_image(), true);

    proc::run_result r = proc::run(proc::sfx_options(dir.file("warn.exe"), {"!"}, dir.path(), ""));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 71);
    EXPECT_EQ(dir.read_text("HELLO.TXT"), "hello, world\n");

    r = proc::run(proc::sfx_options(dir.file("bare.exe"), {"!"}, dir.path(), ""));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 44);

    proc::run_options lost = proc::sfx_options(dir.file("bare.exe"), {"!"}, dir.path(), "");
    // The file being run is still bare.exe; only the name it is told changes. It ends with 40
    // instead of the 44 just seen, so the unusable name is reported ahead of the absent archive.
    lost.argv[0] = "zaf-no-such-program-4711";
    r = proc::run(lost);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 40);
}

// ---- the banner ----

struct banner_case {
    const char* name;
    std::string banner;
};

void PrintTo(const banner_case& c, std::ostream* os) { *os << c.name; }

class Banner : public ::testing::TestWithParam<banner_case> {};

TEST_P(Banner, IsPrintedAsPlainText) {
    kit::scratch_dir dir;
    sfxw::settings s = proc::test_settings();
    s.banner = GetParam().banner;
    // The archive has no entries and the answer is no, so the output holds nothing but the banner,
    // the question and the closing newline.
    dir.write("test.exe", proc::make_sfx(sfxw::archive(), s), true);
    proc::run_result r = proc::run(proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "n"));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, prompt(GetParam().banner) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// PercentSigns would come out changed if the banner were used as a printf format: "%%" would
// shrink to "%", for instance. Longest is 254 letters plus a newline, 255 bytes in all.
INSTANTIATE_TEST_SUITE_P(Texts, Banner,
                         ::testing::Values(banner_case{"Empty", ""},
                                           banner_case{"PercentSigns", "100% sure: %s %d %n %%\n"},
                                           banner_case{"NoFinalNewline", "one line only"},
                                           banner_case{"Longest", std::string(254, 'b') + "\n"}),
                         [](const ::testing::TestParamInfo<banner_case>& info) { return info.param.name; });

// ---- the question on a terminal ----

struct terminal_case {
    const char* name;
    std::string keys;  // typed once the program waits for a key
    int signal;        // or sent to it then
    // Everything expected after the question, compared exactly. It is empty for the interrupts,
    // which must not print even a newline.
    std::string after_prompt;
    int status;
    bool extracted;
};

void PrintTo(const terminal_case& c, std::ostream* os) { *os << c.name; }

class TerminalAnswer : public ::testing::TestWithParam<terminal_case> {};

TEST_P(TerminalAnswer, AnswersAndRestoresTheTerminal) {
    const terminal_case& c = GetParam();
    kit::scratch_dir dir;
    sfxw::settings s = proc::test_settings();
    dir.write("test.exe", proc::make_sfx(one_file_archive(), s), true);
    proc::run_options o = proc::sfx_options(dir.file("test.exe"), {}, dir.path(), "");
    proc::pty_step step;
    step.wait_for = QUESTION;
    // Keys sent while the terminal is still in line mode would be echoed, and the echo would turn
    // up in the output compared below.
    step.wait_key_mode = true;
    step.keys = c.keys;
    step.signal = c.signal;
    proc::pty_result p = proc::run_pty(o, {step});
    ASSERT_FALSE(p.run.timed_out);
    EXPECT_TRUE(p.steps_done);
    EXPECT_EQ(p.run.out, prompt(s.banner) + c.after_prompt);
    EXPECT_EQ(p.run.status, c.status);
    // Even when a signal is sent, the program must catch it and exit by itself with status 1, not
    // be ended by it.
    EXPECT_EQ(p.run.signal, 0);
    // Nothing half-done stays behind: no temporary file, and the file only after a yes.
    std::vector<std::string> files = {"test.exe"};
    // The comparison depends on order, and HELLO.TXT is listed before test.exe, hence the
    // insertion at the front.
    if (c.extracted) files.insert(files.begin(), "HELLO.TXT");
    EXPECT_EQ(dir.list(), files);
    // The terminal went back to line mode with echo, as it was handed over.
    ASSERT_TRUE(p.echo_before);
    // If echo or line mode had been off from the start, finding them on or off afterwards would
    // say nothing about restoring.
    ASSERT_TRUE(p.icanon_before);
    EXPECT_TRUE(p.echo_after);
    EXPECT_TRUE(p.icanon_after);
}

// ArrowKey sends three bytes but must count as one plain no, with a single newline. CtrlC is typed
// as a key and must end just like the SIGINT sent directly: no further output, status 1, no file.
const terminal_case kTerminalCases[] = {
    {"KeyY", "y", 0, "\n\n" + verified("HELLO.TXT"), 0, true},
    {"KeyN", "n", 0, "\n", 0, false},
    {"Enter", "\r", 0, "\n", 0, false},
    {"ArrowKey", "\x1b[A", 0, "\n", 0, false},
    {"CtrlC", "\x03", 0, "", 1, false},
    {"Sigint", "", SIGINT, "", 1, false},
    {"Sigterm", "", SIGTERM, "", 1, false},
};

INSTANTIATE_TEST_SUITE_P(Keys, TerminalAnswer, ::testing::ValuesIn(kTerminalCases),
                         [](const ::testing::TestParamInfo<terminal_case>& info) { return info.param.name; });

}  // namespace
