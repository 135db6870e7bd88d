// Ctrl-C and Ctrl-Break on MS-DOS, the time of day, and the end of the process.
//
// DOS raises int 23h when it finds Ctrl-C or Ctrl-Break during one of its calls (always
// while it reads a key with function 08h or writes to the console); dos_ctrl_c_entry
// (dos_start.S) takes it with the program's segments and calls dos_on_ctrl_c, which runs the
// handler: it closes and deletes the temporary file and ends the process. While interrupts are
// held the handler is only noted, and returning lets DOS go on with its call; the note is
// acted on when they are released.
#include "platform/dos_calls.h"
#include "platform/platform.h"

extern "C" void dos_ctrl_c_entry();
extern "C" void dos_on_ctrl_c();

namespace plat {

namespace {

void (*interrupt_handler)() = nullptr;
volatile bool held = false;
volatile bool pending = false;

[[noreturn]] void run_handler() {
    if (interrupt_handler != nullptr) interrupt_handler();
    exit_from_interrupt(1);
}

uint16_t code_segment() {
    uint16_t segment;
    __asm__("movw %%cs, %0" : "=r"(segment));
    return segment;
}

}  // namespace

void install_interrupt(void (*handler)()) {
    interrupt_handler = handler;
    // Set the vector of int 23h (function 25h); DOS puts back the one it had when the program ends.
    dos::registers r;
    r.ax = 0x2523;
    r.ds = code_segment();
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dos_ctrl_c_entry));
    dos::call(r);
}

void hold_interrupts() { held = true; }

void release_interrupts() {
    held = false;
    if (pending) {
        pending = false;
        run_handler();
    }
}

void time_of_day(unsigned* seconds, unsigned* hundredths) {
    dos::registers r;
    r.ax = 0x2C00;
    r = dos::call(r);
    *seconds = r.dx >> 8;
    *hundredths = r.dx & 0xFF;
}

void dos::interrupt_now() { dos_on_ctrl_c(); }

void exit_process(int status) { dos::terminate(static_cast<uint8_t>(status)); }
void exit_from_interrupt(int status) { dos::terminate(static_cast<uint8_t>(status)); }

}  // namespace plat

extern "C" void dos_on_ctrl_c() {
    if (plat::held) {
        plat::pending = true;
        return;
    }
    plat::run_handler();
}
