// Threads, in the program's terms: a worker started on a function, waited for, and one lock
// with a condition that workers and the main thread share. Used by the parallel decoder.
#pragma once

#include <cstdint>

namespace plat {

// How many processors this process may run on (at least 1).
unsigned processor_count();

// The number of threads the environment asks for (ZAF_THREADS, a number, for the benchmarks
// and the tests of whole runs), or -1 when it asks for none.
int threads_asked();

struct thread;  // opaque
// Starts fn(arg) on a new thread; nullptr when no thread can be had.
thread* start_thread(void (*fn)(void*), void* arg);
// Waits for the thread to end and gives back what it held.
void join_thread(thread* t);

// Test seam: the k-th thread start from now on (k = 1 for the next one) fails, as when the
// system has no thread to give, and with every_later so does each one after it; k = 0 fails
// none. Resets the count of starts.
void test_fail_thread_start(unsigned k, bool every_later = false);
// The thread starts asked for since the last test_fail_thread_start.
unsigned test_thread_starts_asked();

struct lock;  // opaque: a mutual exclusion with one condition to wait on
lock* make_lock();  // nullptr when none can be had
void free_lock(lock* l);
void acquire(lock* l);
void release(lock* l);
// Releases the lock, waits until woken, takes it again. May also return without a wake-up:
// callers test their condition in a loop.
void wait(lock* l);
void wake_all(lock* l);
void wake_one(lock* l);

// A flag one thread sets (under a lock, for those that wait on it) and another watches
// without the lock: what was written before it is set is seen once it is seen set.
inline void set_flag(bool* flag) { __atomic_store_n(flag, true, __ATOMIC_RELEASE); }
inline void clear_flag(bool* flag) { __atomic_store_n(flag, false, __ATOMIC_RELEASE); }
inline bool flag_is_set(const bool* flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }
// Counts that threads share without a lock, each access in one order that all threads see.
inline void set_count(uint64_t* count, uint64_t value) { __atomic_store_n(count, value, __ATOMIC_SEQ_CST); }
inline uint64_t count_of(const uint64_t* count) { return __atomic_load_n(count, __ATOMIC_SEQ_CST); }
// Moves the count from `expected` to `value`; false when another thread moved it first.
inline bool move_count(uint64_t* count, uint64_t expected, uint64_t value) {
    return __atomic_compare_exchange_n(count, &expected, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
inline void set_number(unsigned* n, unsigned value) { __atomic_store_n(n, value, __ATOMIC_SEQ_CST); }
// Adds delta to n; the value before.
inline unsigned add_number(unsigned* n, int delta) {
    return __atomic_fetch_add(n, static_cast<unsigned>(delta), __ATOMIC_SEQ_CST);
}
inline unsigned number_of(const unsigned* n) { return __atomic_load_n(n, __ATOMIC_SEQ_CST); }
// A moment's pause in a loop that watches a flag, easing the processor's pipeline.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

}  // namespace plat
