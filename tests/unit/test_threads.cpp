// The platform's threads: workers started on a function all run and are waited for, and the
// lock with its condition hands work between them and the main thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace {

struct shared_count {
    plat::lock* lock;
    int started = 0;
    int go = 0;        // set by the main thread once every worker has started
    long total = 0;
};

void count_to_a_thousand(void* arg) {
    auto* s = static_cast<shared_count*>(arg);
    plat::acquire(s->lock);
    ++s->started;
    plat::wake_all(s->lock);
    while (s->go == 0) plat::wait(s->lock);
    plat::release(s->lock);
    for (int i = 0; i < 1000; ++i) {
        plat::acquire(s->lock);
        ++s->total;
        plat::release(s->lock);
    }
}

TEST(Threads, ProcessorCountIsAtLeastOne) { EXPECT_GE(plat::processor_count(), 1u); }

TEST(Threads, WorkersRunWaitAndAreJoined) {
    shared_count s;
    s.lock = plat::make_lock();
    ASSERT_NE(s.lock, nullptr);
    std::vector<plat::thread*> workers;
    for (int i = 0; i < 8; ++i) {
        plat::thread* t = plat::start_thread(count_to_a_thousand, &s);
        ASSERT_NE(t, nullptr);
        workers.push_back(t);
    }
    plat::acquire(s.lock);
    while (s.started < 8) plat::wait(s.lock);
    EXPECT_EQ(s.total, 0) << "a worker went on before it was told";
    s.go = 1;
    plat::wake_all(s.lock);
    plat::release(s.lock);
    for (plat::thread* t : workers) plat::join_thread(t);
    EXPECT_EQ(s.total, 8000);
    plat::free_lock(s.lock);
}

// ZAF_THREADS is read as its leading digits; anything else asks for nothing, and a number too
// long for an int is held at a bound rather than overflowing.
TEST(ThreadsAsked, ReadsTheLeadingDigitsOfZafThreads) {
    struct asked_case {
        const char* value;  // nullptr: not set
        int expected;
    };
    const asked_case cases[] = {{nullptr, -1}, {"", -1}, {"x3", -1}, {"-2", -1}, {" 4", -1}, {"0", 0},
                                {"3", 3},      {"12abc", 12}, {"0008", 8}};
    const char* before = getenv("ZAF_THREADS");
    std::string saved = before != nullptr ? before : "";
    for (const asked_case& c : cases) {
        if (c.value == nullptr) unsetenv("ZAF_THREADS");
        else setenv("ZAF_THREADS", c.value, 1);
        EXPECT_EQ(plat::threads_asked(), c.expected) << (c.value != nullptr ? c.value : "(not set)");
    }
    setenv("ZAF_THREADS", "99999999999999999999", 1);
    int huge = plat::threads_asked();
    EXPECT_GE(huge, 10000);
    EXPECT_LT(huge, 100000);
    if (before != nullptr) setenv("ZAF_THREADS", saved.c_str(), 1);
    else unsetenv("ZAF_THREADS");
}

}  // namespace
