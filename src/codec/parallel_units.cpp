// The units in flight and the workers that decode them. The calling thread puts each unit in
// the next free place of the ring and queues it; the workers claim the queued units in order,
// each as soon as it is free, and decode the unit's generation through the fast loop into the
// unit's window and entry set. Fields: see parallel_parts.h (a worker writes only a unit's
// result and done, its window and its entry set).
#include <cstring>

#include "codec/parallel_parts.h"

namespace {

// The next unit for a worker, or nullptr when none is there to claim.
unit* claim(worker_pool& p) {
    for (;;) {
        uint64_t t = plat::count_of(&p.taken);
        if (t >= plat::count_of(&p.queued)) return nullptr;
        if (plat::move_count(&p.taken, t, t + 1)) return &p.ring[t % RING_UNITS];
    }
}

// Wakes one sleeping worker for a unit queued when no worker is watching for one: the lock
// taken and given back first, so that a worker about to sleep has either seen the unit or is
// waiting; the wake itself outside the lock, so that the woken worker does not wait for it.
void wake_a_sleeper(worker_pool& p) {
    plat::acquire(p.queue);
    plat::release(p.queue);
    plat::wake_one(p.queue);
}

// The next unit for an idle worker, or nullptr once the workers are to end. At most
// WATCHERS idle workers watch for the next unit for a while (the calling thread queues one
// every few microseconds); the others sleep at once, so that the idle ones neither take the
// processors the calling thread and the busy workers need, nor need waking one by one (the
// counts, and watching that gives the processor away, measured: docs/performance-notes.md).
unit* wait_for_unit(worker_pool& p) {
    unit* next = nullptr;
    unsigned spins = plat::add_number(&p.watchers, 1) < WATCHERS ? WATCH_SPINS : 0;
    for (; spins > 0 && next == nullptr; --spins) {
        if (plat::flag_is_set(&p.quit)) break;
        next = claim(p);
        if (next == nullptr) plat::spin_pause();
    }
    if (next != nullptr) {
        plat::add_number(&p.watchers, -1);
        return next;
    }
    plat::acquire(p.queue);
    plat::set_number(&p.sleepers, p.sleepers + 1);
    // Counted asleep before it stops watching: a unit queued meanwhile is claimed below.
    plat::add_number(&p.watchers, -1);
    while (!p.quit && (next = claim(p)) == nullptr) plat::wait(p.queue);
    plat::set_number(&p.sleepers, p.sleepers - 1);
    plat::release(p.queue);
    return next;
}

}  // namespace

void worker_main(void* seat) {
    worker_seat& own = *static_cast<worker_seat*>(seat);
    worker_pool& p = *own.pool;
    for (;;) {
        unit* next = wait_for_unit(p);
        if (next == nullptr) return;
        unit& u = *next;
        // More units waiting and none watching: another worker woken, by this one rather
        // than by the calling thread.
        if (plat::count_of(&p.queued) > plat::count_of(&p.taken) && plat::number_of(&p.watchers) == 0 &&
            plat::number_of(&p.sleepers) > 0)
            wake_a_sleeper(p);
        generation_result r{};
        r.outcome = GENERATION_NOT_CLEAN;
        if (!u.one_thread) {
            fast_tables t{own.made->prefix, own.made->suffix, own.work};
            r = decode_generation(u.generation, u.input, u.input_len, u.first_bit, t, UNIT_OUTPUT_STOP);
            if (r.outcome == GENERATION_CLEAN) {
                memcpy(u.output, own.work->window + FAST_OUTPUT_START, r.output);
                unsigned made = u.generation.next_code - lzw_rules::FIRST_CODE;
                memcpy(u.entries->prefix + lzw_rules::FIRST_CODE, own.made->prefix + lzw_rules::FIRST_CODE,
                       made * sizeof(uint16_t));
                memcpy(u.entries->suffix + lzw_rules::FIRST_CODE, own.made->suffix + lzw_rules::FIRST_CODE, made);
            }
        }
        plat::acquire(p.finished);
        u.result = r;
        plat::set_flag(&u.done);
        plat::wake_all(p.finished);
        plat::release(p.finished);
    }
}

void queue_unit(worker_pool& p, unit& u, uint64_t queued_before) {
    plat::clear_flag(&u.done);
    plat::set_count(&p.queued, queued_before + 1);
    // Woken by the calling thread only when every worker sleeps: otherwise a worker that is
    // awake claims it, and wakes another when more are waiting (a wake costs the waker a call
    // to the system, about 3 to 14 microseconds here, as much as queueing a unit).
    if (plat::number_of(&p.watchers) == 0 && plat::number_of(&p.sleepers) == p.workers) wake_a_sleeper(p);
}

void stop_claims(worker_pool& p) { plat::set_count(&p.queued, plat::count_of(&p.taken)); }

void end_workers(worker_pool& p) {
    plat::acquire(p.queue);
    plat::set_flag(&p.quit);
    plat::wake_all(p.queue);
    plat::release(p.queue);
}
