// Control characters shown as \xNN.
#include "base/shown_text.h"

// Escapes byte by byte in a single pass and stops at the first byte whose shown form no longer
// fits.
void shown_text(const char* text, size_t length, char* out, size_t out_size, bool keep_line_feeds) {
    static const char HEX[] = "0123456789ABCDEF";
    if (out_size == 0) return;
    size_t at = 0;
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool plain = (c >= 0x20 && c < 0x7F) || (keep_line_feeds && c == '\n');
        size_t need = plain ? 1 : 4;
        // One byte stays free for the NUL and an escape is never cut: with out_size 4, a leading
        // 0x1B gives an empty string.
        if (at + need >= out_size) break;
        if (plain) {
            out[at++] = static_cast<char>(c);
        } else {
            out[at++] = '\\';
            out[at++] = 'x';
            out[at++] = HEX[c >> 4];
            out[at++] = HEX[c & 15];
        }
    }
    out[at] = '\0';
}
