// Threads on POSIX systems.
#include "platform/threads.h"
#include "platform/seams.h"

#include <cstdlib>

#include <csignal>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace plat {

// Runs functions on POSIX threads and pairs a mutex with a condition variable. start_thread puts
// the function and its argument in a heap record, which run_thread reads on the new thread.
// join_thread waits for that thread and then frees the record, so a started thread must be joined
// exactly once. A lock lives from make_lock to free_lock, and its holder calls wait.
struct thread {
    pthread_t id;
    void (*fn)(void*);
    void* arg;
};

struct lock {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
};

namespace {

void* run_thread(void* t) {
    thread* self = static_cast<thread*>(t);
    self->fn(self->arg);
    return nullptr;
}

}  // namespace

unsigned processor_count() {
#ifdef __linux__
    cpu_set_t set;
    // The affinity mask can hold fewer processors than are online; if the call fails, the online
    // count below is used.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

thread* start_thread(void (*fn)(void*), void* arg) {
    if (seam::refuse_this(seam::thread_start_refusal)) return nullptr;
    thread* t = static_cast<thread*>(calloc(1, sizeof(thread)));
    if (t == nullptr) return nullptr;
    t->fn = fn;
    t->arg = arg;
    // Workers must not take the interrupt: it is the main thread's, whose handler ends the
    // run. A thread starts with the signal mask of the one that starts it.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    int started = pthread_create(&t->id, nullptr, run_thread, t);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (started != 0) {
        free(t);
        return nullptr;
    }
    return t;
}

void join_thread(thread* t) {
    pthread_join(t->id, nullptr);
    free(t);
}

lock* make_lock() {
    lock* l = static_cast<lock*>(calloc(1, sizeof(lock)));
    if (l == nullptr) return nullptr;
    if (pthread_mutex_init(&l->mutex, nullptr) != 0) {
        free(l);
        return nullptr;
    }
    if (pthread_cond_init(&l->condition, nullptr) != 0) {
        pthread_mutex_destroy(&l->mutex);
        free(l);
        return nullptr;
    }
    return l;
}

void free_lock(lock* l) {
    pthread_cond_destroy(&l->condition);
    pthread_mutex_destroy(&l->mutex);
    free(l);
}

void acquire(lock* l) { pthread_mutex_lock(&l->mutex); }
void release(lock* l) { pthread_mutex_unlock(&l->mutex); }
void wait(lock* l) { pthread_cond_wait(&l->condition, &l->mutex); }
void wake_all(lock* l) { pthread_cond_broadcast(&l->condition); }
void wake_one(lock* l) { pthread_cond_signal(&l->condition); }

}  // namespace plat
