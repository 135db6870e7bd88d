// The message formatter.
#include "platform/dos_format.h"

#include <cstdint>

namespace plat {
namespace dos {

namespace {

// One conversion's flag and width. A width of 0, the default, adds no padding.
struct field {
    bool left = false;  // the - flag: padded on the right
    unsigned width = 0;
};

void pad(void (*put)(void*, char), void* context, unsigned count) {
    for (; count > 0; --count) put(context, ' ');
}

// Pads with spaces up to the width; text longer than the width is written whole, never cut. With
// width 5 and length 3, two spaces go before the text, or after it when left is set.
void put_field(void (*put)(void*, char), void* context, const field& f, const char* text, unsigned length) {
    unsigned padding = f.width > length ? f.width - length : 0;
    if (!f.left) pad(put, context, padding);
    for (unsigned i = 0; i < length; ++i) put(context, text[i]);
    if (f.left) pad(put, context, padding);
}

// The decimal digits of value, with a minus sign when negative.
unsigned decimal(long long value, bool is_signed, char out[24]) {
    bool negative = is_signed && value < 0;
    // Negating as unsigned keeps the lowest long long correct, whose magnitude does not fit the
    // signed type.
    unsigned long long magnitude =
        negative ? 0 - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    char digits[24];
    unsigned n = 0;
    // Digits come out lowest first, so 120 is gathered as 0, 2, 1 and then copied backwards.
    // Testing at the end lets a value of 0 still give one digit.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    unsigned length = 0;
    if (negative) out[length++] = '-';
    while (n > 0) out[length++] = digits[--n];
    // No terminator is written: the caller must use the length. The longest result is 20
    // characters, within the 24 of both buffers.
    return length;
}

}  // namespace

void format_text(void (*put)(void*, char), void* context, const char* format, va_list args) {
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            put(context, *p);
            continue;
        }
        ++p;
        field f;
        if (*p == '-') {
            f.left = true;
            ++p;
        }
        while (*p >= '0' && *p <= '9') f.width = f.width * 10 + static_cast<unsigned>(*p++ - '0');
        // Counts the l's, which decide the argument's type below.
        int longs = 0;
        while (*p == 'l') {
            ++longs;
            ++p;
        }
        switch (*p) {
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) text = "(null)";
                unsigned length = 0;
                while (text[length] != '\0') ++length;
                put_field(put, context, f, text, length);
                break;
            }
            case 'c': {
                char c = static_cast<char>(va_arg(args, int));
                put_field(put, context, f, &c, 1);
                break;
            }
            case 'd':
            case 'i':
            case 'u': {
                bool is_signed = *p != 'u';
                long long value;
                // Each va_arg must name the type that was passed, or the arguments after it are
                // misread. An unsigned long long above the signed range turns negative in value;
                // decimal casts it back, as is_signed is false.
                if (longs >= 2)
                    value = is_signed ? va_arg(args, long long) : static_cast<long long>(va_arg(args, unsigned long long));
                else if (longs == 1)
                    value = is_signed ? va_arg(args, long) : static_cast<long long>(va_arg(args, unsigned long));
                else
                    value = is_signed ? va_arg(args, int) : static_cast<long long>(va_arg(args, unsigned));
                char digits[24];
                unsigned length = decimal(value, is_signed, digits);
                put_field(put, context, f, digits, length);
                break;
            }
            case '%':
                put(context, '%');
                break;
            // A format ending inside a conversion stops here, since the loop's ++p would step past
            // the terminator.
            case '\0':
                return;
            default:
                // Not a conversion the messages use: shown as written.
                put(context, '%');
                put(context, *p);
                break;
        }
    }
}

}  // namespace dos
}  // namespace plat
