// The number of threads the environment asks for: the same on every system.
#include "platform/threads.h"

#include <cstdlib>

namespace plat {

int threads_asked() {
    const char* wanted = getenv("ZAF_THREADS");
    if (wanted == nullptr || *wanted < '0' || *wanted > '9') return -1;
    int n = 0;  // its leading digits, held below any count that could overflow
    for (; *wanted >= '0' && *wanted <= '9'; ++wanted) n = n > 9999 ? n : n * 10 + (*wanted - '0');
    return n;
}

}  // namespace plat
