// Paths kept in buffers of fixed size.
#include <cstring>

#include "platform/platform.h"

namespace plat {

bool copy_path(char* out, size_t room, const char* text) {
    size_t length = strlen(text);
    if (length >= room) {
        if (room > 0) out[0] = '\0';
        return false;
    }
    memcpy(out, text, length + 1);
    return true;
}

}  // namespace plat
