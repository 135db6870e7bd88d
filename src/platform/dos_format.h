// The formatter of the program's messages on MS-DOS, where there is no C library: the
// conversions the messages use, %s, %d, %i, %u and %c with a width and the - flag, and %%.
// Pure code, with no DOS call, so that the host's tests check it too.
#pragma once

#include <cstdarg>

namespace plat {
namespace dos {

// Calls put(context, c) for every character of the formatted text, in order.
void format_text(void (*put)(void* context, char c), void* context, const char* format, va_list args);

}  // namespace dos
}  // namespace plat
