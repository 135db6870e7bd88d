// Threads, in the program's terms: a worker started on a function, waited for, and one lock
// with a condition that workers and the main thread share. Used by the parallel decoder.
#pragma once

namespace plat {

// How many processors this process may run on (at least 1).
unsigned processor_count();

struct thread;  // opaque
// Starts fn(arg) on a new thread; nullptr when no thread can be had.
thread* start_thread(void (*fn)(void*), void* arg);
// Waits for the thread to end and gives back what it held.
void join_thread(thread* t);

struct lock;  // opaque: a mutual exclusion with one condition to wait on
lock* make_lock();  // nullptr when none can be had
void free_lock(lock* l);
void acquire(lock* l);
void release(lock* l);
// Releases the lock, waits until woken, takes it again. May also return without a wake-up:
// callers test their condition in a loop.
void wait(lock* l);
void wake_all(lock* l);

}  // namespace plat
