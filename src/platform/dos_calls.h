// The DOS layer's own view of DOS: the registers of an int 21h call, the gate that makes it
// (dos_start.S), and the segments the start-up code found. Used only inside the DOS layer.
#pragma once

#include <cstdint>

namespace plat {
namespace dos {

// The registers of one call, passed in and taken back; the layout is the one dos_call
// expects.
struct registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    uint16_t flags = 0;
    bool carry() const { return (flags & 1) != 0; }
};
static_assert(sizeof(registers) == 18, "the layout dos_call expects");

// The data segment: DS, SS and ES of the program's own code.
inline uint16_t data_segment() {
    uint16_t segment;
    __asm__("movw %%ss, %0" : "=r"(segment));
    return segment;
}

// A near pointer as the 16-bit offset DOS takes with the data segment.
inline uint16_t offset_of(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// A call with DS and ES set to the data segment unless the caller set them.
registers call(registers r);

// The value of an environment variable (NAME=value in the environment block), copied into out
// (room bytes, cut to fit); false when it is not set.
bool environment_value(const char* name, char* out, unsigned room);

// Acts on Ctrl-C as int 23h does: runs the interrupt handler, or notes it while interrupts
// are held.
void interrupt_now();

// Ends the process with the status (function 4Ch).
[[noreturn]] void terminate(uint8_t status);

}  // namespace dos
}  // namespace plat

extern "C" {
void dos_call(plat::dos::registers* r);
// The program segment prefix, set by the start-up code.
extern uint16_t dos_psp_segment;
}
