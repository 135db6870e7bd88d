// Whether the system's g++ can compile the stub's sources for DOS (dos_stub.cmake).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
int probe(uint16_t x) { return x + static_cast<int>(strlen("")); }
