// The test seams' state, shared by the memory functions and each system's layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {
namespace seam {

extern bool fail_null_device;          // open_null_stream fails
extern void (*exit_hook)(int status);  // exit_process calls this instead of ending
extern bool leave_timer_signal;        // install_interrupt does not take the timer signal

// A refusal the tests planned: the k-th call counted from the last reset (1 for the first)
// is refused, and with every_later each one after it. Counts calls made on any thread.
struct planned_refusal {
    unsigned k = 0;  // 0: none refused
    bool every_later = false;
    unsigned asked = 0;
};
// Counts one call; true when it is to be refused.
bool refuse_this(planned_refusal& plan);
void plan_refusal(planned_refusal& plan, unsigned k, bool every_later);

// The bytes that the writes to files may still store, all files together: a write beyond it
// stores what fits and reports the rest refused, as a full disk does. UINT64_MAX: no limit.
extern uint64_t disk_room;
// The part of count that fits in disk_room, taken from it.
size_t fit_disk_room(size_t count);

extern planned_refusal allocation_refusal;
extern planned_refusal thread_start_refusal;
extern planned_refusal reservation_refusal;  // refused after setting aside reservation_part bytes
extern uint64_t reservation_part;

}  // namespace seam
}  // namespace plat
