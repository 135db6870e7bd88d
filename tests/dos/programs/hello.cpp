// A first DOS program for the test runner: text on both output handles, a byte of standard
// input echoed, and a status of its own.
#include "platform/dos_calls.h"

namespace {

void write(uint16_t handle, const char* text, uint16_t length) {
    plat::dos::registers r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = length;
    r.dx = plat::dos::offset_of(text);
    plat::dos::call(r);
}

}  // namespace

int main(int argc, char** argv) {
    write(1, "out\r\n", 5);
    write(2, "err\r\n", 5);
    char c = '?';
    plat::dos::registers r;
    r.ax = 0x3F00;
    r.bx = 0;
    r.cx = 1;
    r.dx = plat::dos::offset_of(&c);
    r = plat::dos::call(r);
    write(1, &c, 1);
    for (int i = 0; i < argc; ++i) {
        write(1, " [", 2);
        uint16_t n = 0;
        while (argv[i][n] != '\0') ++n;
        write(1, argv[i], n);
        write(1, "]", 1);
    }
    return 42;
}
