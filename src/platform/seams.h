// The test seams' state, shared by the memory functions and each system's layer.
#pragma once

namespace plat {
namespace seam {

extern bool fail_null_device;          // open_null_stream fails
extern void (*exit_hook)(int status);  // exit_process calls this instead of ending
extern bool leave_timer_signal;        // install_interrupt does not take the timer signal

}  // namespace seam
}  // namespace plat
