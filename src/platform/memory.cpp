// Memory, as the program's memory plan sees it, with the caps the tests set; and the state of
// the other test seams. The same on every system: ordinary heap allocation stands for the near
// heap, far blocks and zero-filled huge blocks.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/seams.h"
#include "platform/threads.h"

namespace plat {

namespace {
size_t near_cap = 0;  // 0: no cap
size_t far_cap = 0;
}  // namespace

namespace seam {
bool fail_null_device = false;
void (*exit_hook)(int status) = nullptr;
bool leave_timer_signal = false;

uint64_t disk_room = UINT64_MAX;

size_t fit_disk_room(size_t count) {
    if (disk_room == UINT64_MAX) return count;
    if (count > disk_room) count = static_cast<size_t>(disk_room);
    disk_room -= count;
    return count;
}

planned_refusal allocation_refusal;
planned_refusal thread_start_refusal;
planned_refusal reservation_refusal;
uint64_t reservation_part = 0;

bool refuse_this(planned_refusal& plan) {
    unsigned n = __atomic_add_fetch(&plan.asked, 1u, __ATOMIC_RELAXED);
    unsigned k = __atomic_load_n(&plan.k, __ATOMIC_RELAXED);
    return k != 0 && (n == k || (plan.every_later && n > k));
}

void plan_refusal(planned_refusal& plan, unsigned k, bool every_later) {
    plan.every_later = every_later;
    __atomic_store_n(&plan.asked, 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&plan.k, k, __ATOMIC_RELAXED);
}

}  // namespace seam

namespace {

// Counts every request for memory, so that a test can refuse any one of them; false when
// this one is refused.
bool may_allocate() { return !seam::refuse_this(seam::allocation_refusal); }

}  // namespace

size_t near_available() { return near_cap ? near_cap : 65536; }

void* near_alloc(size_t size) {
    if (!may_allocate() || (near_cap && size > near_cap)) return nullptr;
    return malloc(size);
}

void near_free(void* block) { free(block); }

far_bytes far_alloc(size_t size) {
    if (!may_allocate() || (far_cap && size > far_cap)) return nullptr;
    return static_cast<far_bytes>(malloc(size));
}

far_bytes huge_alloc_zeroed(size_t size) {
    if (!may_allocate() || (far_cap && size > far_cap)) return nullptr;
    return static_cast<far_bytes>(calloc(1, size));
}

namespace {

// The large working block kept, and its size, under a lock of its own (two decodes may run at
// once). Under the address sanitizer every block is given back, so that it still sees a use
// after the end.
constexpr size_t KEPT_FROM = size_t{1} << 20;
bool kept_lock = false;
void* kept_block = nullptr;
size_t kept_size = 0;

void lock_kept() {
    while (__atomic_test_and_set(&kept_lock, __ATOMIC_ACQUIRE)) spin_pause();
}
void unlock_kept() { __atomic_clear(&kept_lock, __ATOMIC_RELEASE); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool KEEP_BLOCKS = false;
#else
constexpr bool KEEP_BLOCKS = true;
#endif

}  // namespace

void* work_alloc(size_t size) {
    if (!may_allocate() || (far_cap && size > far_cap)) return nullptr;
    if (KEEP_BLOCKS && size >= KEPT_FROM) {
        lock_kept();
        void* block = kept_size >= size ? kept_block : nullptr;
        if (block != nullptr) kept_block = nullptr, kept_size = 0;
        unlock_kept();
        if (block != nullptr) return block;
    }
    return malloc(size);
}

void work_free(void* block, size_t size) {
    if (KEEP_BLOCKS && block != nullptr && size >= KEPT_FROM) {
        lock_kept();
        void* dropped = kept_block;
        kept_block = block;
        kept_size = size;
        unlock_kept();
        free(dropped);
        return;
    }
    free(block);
}

bool memory_request_granted() { return may_allocate(); }

void test_set_memory_caps(size_t near, size_t far) {
    near_cap = near;
    far_cap = far;
}

void test_fail_allocation(unsigned k, bool every_later) { seam::plan_refusal(seam::allocation_refusal, k, every_later); }

unsigned test_allocations_asked() { return __atomic_load_n(&seam::allocation_refusal.asked, __ATOMIC_RELAXED); }

void test_partial_reservation(unsigned k, uint64_t part) {
    seam::reservation_part = part;
    seam::plan_refusal(seam::reservation_refusal, k, false);
}

void test_fail_thread_start(unsigned k, bool every_later) { seam::plan_refusal(seam::thread_start_refusal, k, every_later); }

unsigned test_thread_starts_asked() { return __atomic_load_n(&seam::thread_start_refusal.asked, __ATOMIC_RELAXED); }

void test_fail_null_device(bool fail) { seam::fail_null_device = fail; }

void test_set_disk_room(uint64_t bytes) { seam::disk_room = bytes; }

void test_set_exit_hook(void (*hook)(int status)) { seam::exit_hook = hook; }

void test_leave_timer_signal(bool leave) { seam::leave_timer_signal = leave; }

}  // namespace plat
