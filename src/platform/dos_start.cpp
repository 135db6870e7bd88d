// From the start-up code to main on MS-DOS: the constructors of the program's static objects,
// then the argument vector, then main. argv[0] is the program's full path, which DOS 3 and
// later put after the strings of the environment block; the other arguments are the words of
// the command tail in the program segment prefix.
#include "platform/dos_calls.h"
#include "platform/far_memory.h"

int main(int argc, char** argv);

extern "C" {
uint16_t dos_psp_segment;
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
}

namespace plat {
namespace dos {

// The segment of the environment block, at offset 2Ch of the program segment prefix.
uint16_t environment_segment();

registers call(registers r) {
    if (r.ds == 0) r.ds = data_segment();
    if (r.es == 0) r.es = data_segment();
    dos_call(&r);
    return r;
}

void terminate(uint8_t status) {
    registers r;
    r.ax = static_cast<uint16_t>(0x4C00 | status);
    call(r);
    __builtin_unreachable();
}

uint16_t environment_segment() {
    return static_cast<uint16_t>(far_load(dos_psp_segment, 0x2C) | far_load(dos_psp_segment, 0x2D) << 8);
}

bool environment_value(const char* name, char* out, unsigned room) {
    uint16_t env = environment_segment();
    if (env == 0 || room == 0) return false;
    unsigned length = 0;
    while (name[length] != '\0') ++length;
    // Strings one after the other, each NAME=value and a NUL, the last one empty.
    for (uint16_t at = 0; at < 0x7FF0 && far_load(env, at) != 0;) {
        unsigned i = 0;
        while (i < length && far_load(env, static_cast<uint16_t>(at + i)) == static_cast<uint8_t>(name[i])) ++i;
        bool match = i == length && far_load(env, static_cast<uint16_t>(at + i)) == '=';
        if (match) {
            uint16_t value = static_cast<uint16_t>(at + length + 1);
            unsigned n = 0;
            for (; n + 1 < room; ++n) {
                char c = static_cast<char>(far_load(env, static_cast<uint16_t>(value + n)));
                if (c == '\0') break;
                out[n] = c;
            }
            out[n] = '\0';
            return true;
        }
        while (at < 0x7FF0 && far_load(env, at) != 0) ++at;
        ++at;
    }
    return false;
}

}  // namespace dos
}  // namespace plat

namespace {

constexpr int MAX_ARGS = 16;
constexpr uint16_t PSP_TAIL = 0x80;         // length byte, then the command tail and a CR

char program_path[128];
char tail[128];
char* args[MAX_ARGS + 1];

// The path after the environment strings: the empty string that ends them, a word (the
// count of strings that follow, 1), then the path. Empty when there is none (DOS 2).
void read_program_path() {
    using plat::dos::far_load;
    uint16_t env = plat::dos::environment_segment();
    program_path[0] = '\0';
    if (env == 0) return;
    // at: the NUL of the empty string that ends the strings.
    uint16_t at = 0;
    if (far_load(env, 0) != 0) {
        while (at < 0x7FF0 && !(far_load(env, at) == 0 && far_load(env, static_cast<uint16_t>(at + 1)) == 0)) ++at;
        if (at >= 0x7FF0) return;
        ++at;
    }
    uint16_t count = static_cast<uint16_t>(far_load(env, static_cast<uint16_t>(at + 1)) |
                                           far_load(env, static_cast<uint16_t>(at + 2)) << 8);
    if (count == 0) return;
    at = static_cast<uint16_t>(at + 3);
    unsigned n = 0;
    for (; n + 1 < sizeof program_path; ++n) {
        char c = static_cast<char>(far_load(env, static_cast<uint16_t>(at + n)));
        if (c == '\0') break;
        program_path[n] = c;
    }
    program_path[n] = '\0';
}

int split_tail() {
    using plat::dos::far_load;
    unsigned length = far_load(dos_psp_segment, PSP_TAIL);
    if (length > 126) length = 126;
    for (unsigned i = 0; i < length; ++i) tail[i] = static_cast<char>(far_load(dos_psp_segment, static_cast<uint16_t>(PSP_TAIL + 1 + i)));
    tail[length] = '\0';
    int argc = 1;
    args[0] = program_path;
    char* p = tail;
    while (argc < MAX_ARGS) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0' || *p == '\r') break;
        args[argc++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r') ++p;
        if (*p == '\0') break;
        *p++ = '\0';
    }
    args[argc] = nullptr;
    return argc;
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
    for (void (**f)() = __init_array_start; f != __init_array_end; ++f) (*f)();
    read_program_path();
    int argc = split_tail();
    int status = main(argc, args);
    plat::dos::terminate(static_cast<uint8_t>(status));
}
