// The test seams' state, shared by the memory functions and each system's layer.
#pragma once

namespace plat {
namespace seam {

extern bool fail_null_device;          // open_null_stream fails
extern void (*exit_hook)(int status);  // exit_process calls this instead of ending
extern bool leave_signals;             // install_interrupt changes no signal's disposition

}  // namespace seam
}  // namespace plat
