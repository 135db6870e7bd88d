// The paths the platform layer gives back in buffers of PATH_ROOM bytes: what fits is given
// whole, and what does not is the bounded answer each function promises (empty), never a
// path cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/scratch.h"
#include "platform/platform.h"

namespace {

struct copy_case {
    const char* name;
    size_t length;  // of the text copied into a buffer of 8 bytes
    bool fits;
};

TEST(PathBuffers, CopyTakesWhatFitsWithItsEnd) {
    const copy_case cases[] = {
        {"Empty", 0, true}, {"OneShortOfTheRoom", 7, true}, {"AsLongAsTheRoom", 8, false}, {"Longer", 20, false}};
    for (const copy_case& c : cases) {
        std::string text(c.length, 'a');
        char out[8];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(plat::copy_path(out, sizeof out, text.c_str()), c.fits) << c.name;
        EXPECT_EQ(std::string(out), c.fits ? text : std::string()) << c.name;
    }
}

TEST(PathBuffers, StartPathWithADirectoryIsKeptWhenItFits) {
    struct start_case {
        const char* name;
        size_t length;
        bool kept;
    };
    const start_case cases[] = {
        {"Short", 10, true}, {"LongestThatFits", plat::PATH_ROOM - 1, true}, {"OneTooLong", plat::PATH_ROOM, false}};
    for (const start_case& c : cases) {
        std::string argv0 = "./" + std::string(c.length - 2, 'p');
        char out[plat::PATH_ROOM];
        plat::start_path(argv0.c_str(), out);
        EXPECT_EQ(std::string(out), c.kept ? argv0 : std::string()) << c.name;
    }
    char out[plat::PATH_ROOM] = "x";
    plat::start_path(nullptr, out);
    EXPECT_STREQ(out, "");
}

// PATH set for one test and put back after it.
struct path_variable {
    std::string saved;
    bool had;
    explicit path_variable(const std::string& value) {
        const char* old = getenv("PATH");
        had = old != nullptr;
        if (had) saved = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~path_variable() {
        if (had) setenv("PATH", saved.c_str(), 1);
        else unsetenv("PATH");
    }
    path_variable(const path_variable&) = delete;
    path_variable& operator=(const path_variable&) = delete;
};

TEST(PathBuffers, PathSearchPassesOverDirectoriesTooLongAndFindsTheProgram) {
    kit::scratch_dir dir;
    dir.write("prog", {0x7F, 'E', 'L', 'F'}, true);
    std::string too_long = "/" + std::string(plat::PATH_ROOM, 'd');
    char out[plat::PATH_ROOM];
    {
        path_variable path(too_long + ":" + dir.path());
        plat::start_path("prog", out);
        EXPECT_EQ(std::string(out), dir.path() + "/prog");
    }
    {
        path_variable path(too_long);
        plat::start_path("prog", out);
        EXPECT_STREQ(out, "prog");
    }
}

// Walks down into new folders until the current directory's path is exactly length bytes.
void descend_to_length(const std::string& top, size_t length) {
    ASSERT_EQ(chdir(top.c_str()), 0);
    size_t now = top.size();
    while (now < length) {
        size_t rest = length - now;  // never 1: a folder's name takes a separator and a byte
        size_t part = std::min<size_t>(200, rest - 1);
        if (rest - 1 - part == 1) --part;
        std::string name(part, 'c');
        ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        ASSERT_EQ(chdir(name.c_str()), 0);
        now += 1 + part;
    }
}

TEST(PathBuffers, CurrentDirectoryIsEmptyWhenNoNameFitsAfterIt) {
    struct cwd_case {
        const char* name;
        size_t length;  // of the current directory's path
        bool given;
    };
    // A twelve-byte name, its separator and the terminating zero must fit in PATH_ROOM.
    const cwd_case cases[] = {{"LongestThatFits", plat::PATH_ROOM - 14, true},
                              {"OneTooLong", plat::PATH_ROOM - 13, false}};
    int home = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(home, 0);
    for (const cwd_case& c : cases) {
        kit::scratch_dir dir;
        descend_to_length(dir.path(), c.length);
        char expected[plat::PATH_ROOM];
        ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
        ASSERT_EQ(strlen(expected), c.length) << c.name;
        char out[plat::PATH_ROOM];
        plat::current_directory(out);
        EXPECT_EQ(std::string(out), c.given ? std::string(expected) + "/" : std::string()) << c.name;
        ASSERT_EQ(fchdir(home), 0);
    }
    close(home);
}

}  // namespace
