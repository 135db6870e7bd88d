// Threads on Windows: workers from _beginthreadex, so that the C library's per-thread state is
// set up for them; a slim reader/writer lock, taken exclusively, with a condition variable.
#include "platform/threads.h"
#include "platform/seams.h"

#include <cstdlib>

#include <windows.h>
#include <process.h>

namespace plat {

// Runs functions on Windows threads and builds the lock from a slim reader/writer lock and a
// condition variable. The heap record filled by start_thread carries the function to run_thread
// and keeps the handle that join_thread waits on, closes and then deletes with the record. The
// lock is taken in exclusive mode throughout, which wait relies on.
struct thread {
    HANDLE handle;
    void (*fn)(void*);
    void* arg;
};

struct lock {
    SRWLOCK srw;
    CONDITION_VARIABLE condition;
};

namespace {

unsigned __stdcall run_thread(void* t) {
    thread* self = static_cast<thread*>(t);
    self->fn(self->arg);
    return 0;
}

unsigned bits_set(DWORD_PTR mask) {
    unsigned n = 0;
    for (; mask != 0; mask &= mask - 1) ++n;
    return n;
}

}  // namespace

// The processors of the process's affinity mask, which covers its processor group; the
// system's active processors when the mask cannot be had.
unsigned processor_count() {
    DWORD_PTR mine = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) && mine != 0) return bits_set(mine);
    DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

// The console's Ctrl-C and Ctrl-Break reach a handler on a thread of the system's own, never
// a worker, so a worker needs no mask.
thread* start_thread(void (*fn)(void*), void* arg) {
    if (seam::refuse_this(seam::thread_start_refusal)) return nullptr;
    thread* t = static_cast<thread*>(calloc(1, sizeof(thread)));
    if (t == nullptr) return nullptr;
    t->fn = fn;
    t->arg = arg;
    uintptr_t h = _beginthreadex(nullptr, 0, run_thread, t, 0, nullptr);
    if (h == 0) {
        free(t);
        return nullptr;
    }
    t->handle = reinterpret_cast<HANDLE>(h);
    return t;
}

void join_thread(thread* t) {
    WaitForSingleObject(t->handle, INFINITE);
    CloseHandle(t->handle);
    free(t);
}

lock* make_lock() {
    lock* l = static_cast<lock*>(calloc(1, sizeof(lock)));
    if (l == nullptr) return nullptr;
    InitializeSRWLock(&l->srw);
    InitializeConditionVariable(&l->condition);
    return l;
}

// Neither needs to be destroyed.
void free_lock(lock* l) { free(l); }

void acquire(lock* l) { AcquireSRWLockExclusive(&l->srw); }
void release(lock* l) { ReleaseSRWLockExclusive(&l->srw); }
void wait(lock* l) { SleepConditionVariableSRW(&l->condition, &l->srw, INFINITE, 0); }
void wake_all(lock* l) { WakeAllConditionVariable(&l->condition); }
void wake_one(lock* l) { WakeConditionVariable(&l->condition); }

}  // namespace plat
