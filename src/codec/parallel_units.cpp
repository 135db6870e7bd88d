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

}  // namespace

void worker_main(void* seat) {
    worker_seat& own = *static_cast<worker_seat*>(seat);
    worker_pool& p = *own.pool;
    for (;;) {
        // An idle worker watches for the next unit for a while before it sleeps: the calling
        // thread queues one every few tens of microseconds, and waking a sleeper costs it a
        // call to the system.
        unit* next = nullptr;
        for (unsigned spins = 0; spins < WORK_SPINS && next == nullptr; ++spins) {
            if (plat::flag_is_set(&p.quit)) return;
            next = claim(p);
            if (next == nullptr) plat::spin_pause();
        }
        if (next == nullptr) {
            plat::acquire(p.queue);
            plat::set_number(&p.sleepers, p.sleepers + 1);
            while (!p.quit && (next = claim(p)) == nullptr) plat::wait(p.queue);
            plat::set_number(&p.sleepers, p.sleepers - 1);
            plat::release(p.queue);
            if (next == nullptr) return;
        }
        unit& u = *next;
        generation_result r{};
        r.outcome = GENERATION_NOT_CLEAN;
        if (!u.one_thread) {
            fast_tables t{u.entries->prefix, u.entries->suffix, own.work};
            r = decode_generation(u.generation, u.input, u.input_len, u.first_bit, t, UNIT_OUTPUT_STOP);
            if (r.outcome == GENERATION_CLEAN) memcpy(u.output, own.work->window + FAST_OUTPUT_START, r.output);
        }
        plat::acquire(p.finished);
        u.result = r;
        plat::set_flag(&u.done);
        plat::wake_all(p.finished);
        plat::release(p.finished);
    }
}

void queue_unit(worker_pool& p, unit& u, uint64_t queued_before) {
    plat::acquire(p.finished);
    u.done = false;
    plat::release(p.finished);
    plat::set_count(&p.queued, queued_before + 1);
    if (plat::number_of(&p.sleepers) > 0) {
        plat::acquire(p.queue);
        plat::wake_one(p.queue);
        plat::release(p.queue);
    }
}

void stop_claims(worker_pool& p) { plat::set_count(&p.queued, plat::count_of(&p.taken)); }

void end_workers(worker_pool& p) {
    plat::acquire(p.queue);
    plat::set_flag(&p.quit);
    plat::wake_all(p.queue);
    plat::release(p.queue);
}
