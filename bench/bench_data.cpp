// Each kind's input and compressed stream, made once per process.
#include "bench_data.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include <sys/mman.h>
#include <unistd.h>

#include "lzw_compress.h"

#ifndef ZAF_BENCH_DEFAULT_INPUTS
#define ZAF_BENCH_DEFAULT_INPUTS "inputs"
#endif

namespace bench {

const std::vector<uint8_t>& input_of(input_kind kind) {
    static std::map<input_kind, std::vector<uint8_t>> inputs;
    auto it = inputs.find(kind);
    // The lookup comes first because the arguments of emplace are evaluated even when the key
    // exists, which would load the input again. A map never moves its elements, so references
    // handed out earlier stay valid as other kinds are added.
    if (it == inputs.end()) it = inputs.emplace(kind, load_input(input_directory(ZAF_BENCH_DEFAULT_INPUTS), kind)).first;
    return it->second;
}

const std::vector<uint8_t>& stream_of(input_kind kind) {
    static std::map<input_kind, std::vector<uint8_t>> streams;
    auto it = streams.find(kind);
    if (it == streams.end()) it = streams.emplace(kind, lzwc::compress(input_of(kind))).first;
    return it->second;
}

int memory_file(const std::vector<uint8_t>& data) {
    int fd = memfd_create("zaf-bench", MFD_CLOEXEC);
    if (fd < 0) {
        perror("memfd_create");
        std::abort();
    }
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A write may take only part of the bytes, and the loop then goes on from done. Zero
        // counts as a failure too, since it would make no progress and the loop would never end.
        if (n <= 0) {
            perror("write to memory file");
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    // The writes left the offset at the end, where a reader would get nothing.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace bench
