// What the compiled code expects of a C library on MS-DOS, where the program has none: the
// memory and string functions that the compiler calls and the core uses, built for 16-bit
// code like the rest. Plain byte loops: the blocks are small, and the I/O buffers never pass
// through here. (Compiled without the loop-to-call rewriting, which would turn these very
// loops into calls of themselves. The C library's header is left out: its C++ overloads of
// strchr and the like would clash with these C definitions.)
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* dst, const void* src, size_t count) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    while (count-- > 0) *d++ = *s++;
    return dst;
}

void* memmove(void* dst, const void* src, size_t count) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    if (d < s) {
        while (count-- > 0) *d++ = *s++;
    } else {
        while (count-- > 0) d[count] = s[count];
    }
    return dst;
}

void* memset(void* dst, int value, size_t count) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    while (count-- > 0) *d++ = static_cast<uint8_t>(value);
    return dst;
}

int memcmp(const void* a, const void* b, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(a);
    const uint8_t* q = static_cast<const uint8_t*>(b);
    for (; count > 0; --count, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

int strcmp(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return static_cast<int>(static_cast<unsigned char>(*a)) - static_cast<int>(static_cast<unsigned char>(*b));
}

int strncmp(const char* a, const char* b, size_t count) {
    for (; count > 0; --count, ++a, ++b) {
        if (*a != *b) return static_cast<int>(static_cast<unsigned char>(*a)) - static_cast<int>(static_cast<unsigned char>(*b));
        if (*a == '\0') return 0;
    }
    return 0;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == static_cast<char>(c)) return const_cast<char*>(s);
        if (*s == '\0') return nullptr;
    }
}

char* strrchr(const char* s, int c) {
    const char* last = nullptr;
    for (;; ++s) {
        if (*s == static_cast<char>(c)) last = s;
        if (*s == '\0') return const_cast<char*>(last);
    }
}

char* strcpy(char* dst, const char* src) {
    char* d = dst;
    while ((*d++ = *src++) != '\0') {
    }
    return dst;
}

char* strcat(char* dst, const char* src) {
    strcpy(dst + strlen(dst), src);
    return dst;
}

char* strpbrk(const char* s, const char* accept) {
    for (; *s != '\0'; ++s)
        if (strchr(accept, *s) != nullptr) return const_cast<char*>(s);
    return nullptr;
}

// Called if a pure virtual function ever were; the program has none.
void __cxa_pure_virtual() { __builtin_trap(); }

}  // extern "C"
