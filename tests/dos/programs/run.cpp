// The test runner under DOS (RUN.EXE): runs the cases of a script one after another, each a
// program started with function 4Bh in a folder of its own, with standard input from a file
// (or the console) and standard output and error captured apart in files, which
// COMMAND.COM cannot do for handle 2. For each case NAME it writes R\NAME.OUT, R\NAME.ERR
// and R\NAME.ST (the exit code that function 4Dh reports) beside the script.
//
// A line of the script:  NAME DIR INPUT KEEP CTRLC PROGRAM [TAIL...]
//   DIR      the folder the program runs in (made current, its drive too)
//   INPUT    the file standard input reads, or - for the console
//   KEEP     - ; or n: when the program first asks for a block of memory (function 48h),
//            memory is taken first so that n paragraphs stay free for it (the block it asks
//            for, and all it takes after that); the program's own loading is not affected
//   CTRLC    - ; Kxxxx[,xxxx...]: these keys (scan code and character, hex) are put into the
//            keyboard buffer before the program starts, 2E03 being Ctrl-C;
//            Fxx:n: int 23h is raised at the n-th call of function xx (hex), as DOS raises
//            it when it finds Ctrl-C waiting during a call
//   PROGRAM  the program's path; TAIL the rest of the line, its command tail
#include <cstdint>
#include <cstring>

#include "platform/dos_calls.h"

extern "C" {
uint16_t runner_exec(uint16_t path_offset, uint16_t block_offset);
void runner_stuff_key(uint16_t key);
void runner_hook_install(uint8_t function, uint16_t nth, uint16_t keep);
void runner_hook_remove();
}

namespace {

using plat::dos::call;
using plat::dos::offset_of;
using plat::dos::registers;

registers function(uint16_t ax) {
    registers r;
    r.ax = ax;
    return r;
}

int open_file(const char* path, uint8_t mode) {
    registers r = function(static_cast<uint16_t>(0x3D00 | mode));
    r.dx = offset_of(path);
    r = call(r);
    return r.carry() ? -1 : r.ax;
}

int create_file(const char* path) {
    registers r = function(0x3C00);
    r.dx = offset_of(path);
    r = call(r);
    return r.carry() ? -1 : r.ax;
}

void close_file(int h) {
    registers r = function(0x3E00);
    r.bx = static_cast<uint16_t>(h);
    call(r);
}

void write_file(int h, const char* text) {
    registers r = function(0x4000);
    r.bx = static_cast<uint16_t>(h);
    r.cx = static_cast<uint16_t>(strlen(text));
    r.dx = offset_of(text);
    call(r);
}

int duplicate(int h) {
    registers r = function(0x4500);
    r.bx = static_cast<uint16_t>(h);
    r = call(r);
    return r.carry() ? -1 : r.ax;
}

void force_duplicate(int from, int to) {
    registers r = function(0x4600);
    r.bx = static_cast<uint16_t>(from);
    r.cx = static_cast<uint16_t>(to);
    call(r);
}

bool change_directory(const char* dir) {
    if (dir[0] != '\0' && dir[1] == ':') {
        char letter = dir[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        registers r = function(static_cast<uint16_t>(0x0E00));
        r.dx = static_cast<uint16_t>(letter - 'A');
        call(r);
    }
    registers r = function(0x3B00);
    r.dx = offset_of(dir);
    return !call(r).carry();
}

unsigned number(const char* text, unsigned base) {
    unsigned n = 0;
    for (; *text != '\0' && *text != ':' && *text != ','; ++text) {
        char c = *text;
        unsigned digit = c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
                         : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                         : static_cast<unsigned>(c - 'a' + 10);
        n = n * base + digit;
    }
    return n;
}

void decimal(unsigned n, char* out) {
    char digits[12];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0) *out++ = digits[--k];
    *out = '\0';
}

// The next word of a line, ended in place.
char* next_word(char** p) {
    while (**p == ' ') ++*p;
    char* word = *p;
    while (**p != '\0' && **p != ' ') ++*p;
    if (**p == ' ') *(*p)++ = '\0';
    return word;
}

struct exec_block {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
} __attribute__((packed));

char results[128];  // the folder of the result files, with its backslash

void result_path(const char* name, const char* extension, char* out) {
    strcpy(out, results);
    strcat(out, name);
    strcat(out, extension);
}

void run_case(char* line) {
    char* p = line;
    char* name = next_word(&p);
    char* dir = next_word(&p);
    char* input = next_word(&p);
    char* keep = next_word(&p);
    char* ctrlc = next_word(&p);
    char* program = next_word(&p);
    while (*p == ' ') ++p;
    char* rest = p;
    if (*name == '\0' || *program == '\0') return;

    char path[160];
    result_path(name, ".ST", path);
    int status_file = create_file(path);
    if (status_file < 0) return;
    if (!change_directory(dir)) {
        write_file(status_file, "NO DIR\r\n");
        close_file(status_file);
        return;
    }
    int in = strcmp(input, "-") == 0 ? -1 : open_file(input, 0);
    result_path(name, ".OUT", path);
    int out = create_file(path);
    result_path(name, ".ERR", path);
    int err = create_file(path);

    int saved[3] = {duplicate(0), duplicate(1), duplicate(2)};
    if (in >= 0) force_duplicate(in, 0);
    force_duplicate(out, 1);
    force_duplicate(err, 2);
    if (in >= 0) close_file(in);
    close_file(out);
    close_file(err);


    static char tail[130];
    unsigned length = strlen(rest);
    if (length > 125) length = 125;
    tail[0] = static_cast<char>(length + (length ? 1 : 0));
    tail[1] = ' ';
    memcpy(tail + (length ? 2 : 1), rest, length);
    tail[length + (length ? 2 : 1)] = '\r';
    static uint8_t fcb[2][16];
    static exec_block block;
    uint16_t ds = plat::dos::data_segment();
    block = {0, offset_of(tail), ds, offset_of(fcb[0]), ds, offset_of(fcb[1]), ds};

    if (ctrlc[0] == 'K') {
        for (const char* k = ctrlc + 1; *k != '\0';) {
            runner_stuff_key(static_cast<uint16_t>(number(k, 16)));
            while (*k != '\0' && *k != ',') ++k;
            if (*k == ',') ++k;
        }
    }
    uint8_t hook_function = 0;
    uint16_t hook_nth = 0;
    if (ctrlc[0] == 'F') {
        const char* colon = strchr(ctrlc, ':');
        hook_function = static_cast<uint8_t>(number(ctrlc + 1, 16));
        hook_nth = static_cast<uint16_t>(number(colon ? colon + 1 : "1", 10));
    }
    uint16_t keep_paragraphs = strcmp(keep, "-") == 0 ? 0xFFFF : static_cast<uint16_t>(number(keep, 10));
    bool hooked = hook_nth != 0 || keep_paragraphs != 0xFFFF;
    if (hooked) runner_hook_install(hook_function, hook_nth, keep_paragraphs);
    uint16_t failed = runner_exec(offset_of(program), offset_of(&block));
    if (hooked) runner_hook_remove();

    for (int h = 0; h < 3; ++h) {
        force_duplicate(saved[h], h);
        close_file(saved[h]);
    }

    char text[32];
    if (failed != 0) {
        strcpy(text, "EXEC ");
        decimal(failed, text + 5);
    } else {
        registers r = call(function(0x4D00));
        decimal(r.ax & 0xFF, text);
        if ((r.ax >> 8) != 0) {
            strcat(text, " TYPE ");
            decimal(r.ax >> 8, text + strlen(text));
        }
    }
    strcat(text, "\r\n");
    write_file(status_file, text);
    close_file(status_file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    // The results go beside the script, under R\.
    strcpy(results, argv[1]);
    char* slash = strrchr(results, '\\');
    if (slash != nullptr) slash[1] = '\0';
    else results[0] = '\0';
    strcat(results, "R\\");

    int script = open_file(argv[1], 0);
    if (script < 0) return 2;
    static char text[16384];
    registers r = function(0x3F00);
    r.bx = static_cast<uint16_t>(script);
    r.cx = sizeof text - 1;
    r.dx = offset_of(text);
    r = call(r);
    close_file(script);
    unsigned size = r.carry() ? 0 : r.ax;
    text[size] = '\0';
    for (char* line = text; *line != '\0';) {
        char* end = line;
        while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
        bool last = *end == '\0';
        *end = '\0';
        run_case(line);
        if (last) break;
        line = end + 1;
        while (*line == '\r' || *line == '\n') ++line;
    }
    return 0;
}
