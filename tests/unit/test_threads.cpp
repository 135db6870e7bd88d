// The platform's threads: workers started on a function all run and are waited for, and the
// lock with its condition hands work between them and the main thread.
#include <gtest/gtest.h>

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

}  // namespace
