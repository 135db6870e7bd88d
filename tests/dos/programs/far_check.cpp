// The checked build's bounds, tried under DOS: a block of 16 bytes from DOS, its last byte
// written and read, then one byte past its end. The checked build ends the run there with its
// message and status 99; a build without the checks would go on and end with status 7.
#include "platform/platform.h"

int main(int, char**) {
    plat::far_bytes block = plat::far_alloc(16);
    if (block == nullptr) return 5;
    block[15] = 0x5A;
    if (block[15] != 0x5A) return 6;
    plat::far_bytes past = block + 16;
    *past = 1;
    return 7;
}
