// Text from a file made by someone else, made safe to show on a terminal: every control
// character and every byte outside ASCII becomes \xNN, so that no escape sequence in a name
// or a banner can move the cursor, clear the screen or retitle the window.
#pragma once

#include <cstddef>

// The room shown_text needs for a text of n bytes, its NUL included.
constexpr size_t shown_text_room(size_t n) { return 4 * n + 1; }

// Writes the shown form of the first length bytes of text (or up to a NUL) into out, which
// holds out_size bytes, and always ends it with a NUL. Line feeds stay as they are when
// keep_line_feeds is set (a banner's lines).
void shown_text(const char* text, size_t length, char* out, size_t out_size, bool keep_line_feeds);
