// Threads on Windows.
#include "platform/threads.h"

#include <new>

#include <windows.h>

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
    SRWLOCK mutex;
    CONDITION_VARIABLE condition;
};

namespace {

DWORD WINAPI run_thread(LPVOID t) {
    thread* self = static_cast<thread*>(t);
    self->fn(self->arg);
    return 0;
}

}  // namespace

unsigned processor_count() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        unsigned n = 0;
        // Each step clears the lowest set bit, so the loop runs once per allowed processor: 1011
        // becomes 1010, 1000, then 0, giving 3.
        for (DWORD_PTR m = process_mask; m != 0; m &= m - 1) ++n;
        return n;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1u;
}

thread* start_thread(void (*fn)(void*), void* arg) {
    thread* t = new (std::nothrow) thread{};
    if (t == nullptr) return nullptr;
    t->fn = fn;
    t->arg = arg;
    t->handle = CreateThread(nullptr, 0, run_thread, t, 0, nullptr);
    if (t->handle == nullptr) {
        delete t;
        return nullptr;
    }
    return t;
}

void join_thread(thread* t) {
    WaitForSingleObject(t->handle, INFINITE);
    CloseHandle(t->handle);
    delete t;
}

lock* make_lock() {
    lock* l = new (std::nothrow) lock{};
    if (l == nullptr) return nullptr;
    InitializeSRWLock(&l->mutex);
    InitializeConditionVariable(&l->condition);
    return l;
}

// Neither Windows object needs a call to destroy it, so freeing the memory is enough.
void free_lock(lock* l) { delete l; }
void acquire(lock* l) { AcquireSRWLockExclusive(&l->mutex); }
void release(lock* l) { ReleaseSRWLockExclusive(&l->mutex); }
// The final 0 says the lock is held in exclusive mode, matching acquire.
void wait(lock* l) { SleepConditionVariableSRW(&l->condition, &l->mutex, INFINITE, 0); }
void wake_all(lock* l) { WakeAllConditionVariable(&l->condition); }

}  // namespace plat
