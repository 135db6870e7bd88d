// Memory, as the program's memory plan sees it, with the caps the tests set; and the state of
// the other test seams. The same on every system: ordinary heap allocation stands for the near
// heap, far blocks and zero-filled huge blocks.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/seams.h"

namespace plat {

namespace {
size_t near_cap = 0;  // 0: no cap
size_t far_cap = 0;
}  // namespace

namespace seam {
bool fail_null_device = false;
void (*exit_hook)(int status) = nullptr;
bool leave_timer_signal = false;
}  // namespace seam

size_t near_available() { return near_cap ? near_cap : 65536; }

void* near_alloc(size_t size) {
    if (near_cap && size > near_cap) return nullptr;
    return malloc(size);
}

void near_free(void* block) { free(block); }

void* far_alloc(size_t size) {
    if (far_cap && size > far_cap) return nullptr;
    return malloc(size);
}

void* huge_alloc_zeroed(size_t size) {
    if (far_cap && size > far_cap) return nullptr;
    return calloc(1, size);
}

void test_set_memory_caps(size_t near, size_t far) {
    near_cap = near;
    far_cap = far;
}

void test_fail_null_device(bool fail) { seam::fail_null_device = fail; }

void test_set_exit_hook(void (*hook)(int status)) { seam::exit_hook = hook; }

void test_leave_timer_signal(bool leave) { seam::leave_timer_signal = leave; }

}  // namespace plat
