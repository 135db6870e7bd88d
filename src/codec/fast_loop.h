// The fast decoder's common case, shared by the one-thread loop (decode_fast.cpp) and the
// threads of the parallel decoder: the codes of a clean generation copied from a window of its
// own output, on tables and a window the caller hands it.
#pragma once

#include <cstdint>
#include <cstring>

#include "codec/codec_io.h"
#include "codec/lzw.h"

constexpr unsigned FAST_LITERALS = 0;         // window[0..256) holds the bytes 0..255
constexpr unsigned FAST_OUTPUT_START = 512;   // output begins here, well clear of them
constexpr unsigned FAST_COPY_OVERRUN = 16;    // a copy may write this far past its end
constexpr unsigned FAST_ROOM_FOR_CODE = TABLE_SIZE + FAST_COPY_OVERRUN;  // the most one code writes

constexpr unsigned FAST_WINDOW_SIZE = 1u << 19;  // 512 KiB of recent output

// Where the fast loop works: a window of output it copies strings from and to, and for every
// code below next_code of a clean generation where its string appears in the window
// (literals: in the literal area) and its length; a position below 0 means the string has
// left the window. One block, so that the loop reaches all three from one register.
struct fast_workspace {
    alignas(64) uint8_t window[FAST_WINDOW_SIZE + FAST_COPY_OVERRUN];
    int32_t string_pos[TABLE_SIZE];
    uint16_t string_len[TABLE_SIZE];
};

// The dictionary the fast loop writes, and its workspace.
struct fast_tables {
    uint16_t* prefix;
    uint8_t* suffix;
    fast_workspace* work;
};

// Puts the bytes 0..255 in the window's literal area and points the literals at them.
void fast_literals_home(const fast_tables& t);
// Points the literals at the literal area again (after a slide), their lengths 1.
void fast_point_literals_home(int32_t* string_pos, uint16_t* string_len);

// Copies length bytes from src to dst where dst - src >= length (the source ends at or before
// dst); may write up to 15 bytes of junk past dst + length, which later output overwrites.
inline void copy_string(uint8_t* dst, const uint8_t* src, unsigned length) {
    if (dst - src >= 16) {
        memcpy(dst, src, 16);
        for (unsigned done = 16; done < length; done += 16) memcpy(dst + done, src + done, 16);
    } else {
        for (unsigned i = 0; i < length; ++i) dst[i] = src[i];
    }
}


// The moving values that the general steps and the clean run hand each other.
struct moving_state {
    unsigned word;        // the 16-bit word being consumed
    unsigned bits_used;   // of word, from the top; 16 = used up
    unsigned in_pos;      // next unread byte of the input buffer
    unsigned out_end;     // where the next output byte goes in the window
    unsigned next_code;
    unsigned old_code;
    unsigned first_char;
    unsigned prev_start;  // where the previous code's string begins in the window
    unsigned prev_len;    // and its length
    unsigned fetched_to;  // just past the word the last fast read fetched; 0: none since loaded
};
constexpr unsigned NO_CODE = ~0u;

// Decodes codes of `width` bits of a clean generation from in[0, in_len) while each is a
// literal, an entry still in the window or the entry being made, at most codes_left of them
// and while the output stays below out_stop. Needs four bytes to load from past every code it
// reads, and the word being consumed to be the one before in[in_pos] (or used up). Returns the
// code it read and could not take, or NO_CODE when it stopped before reading one.
unsigned run_clean_codes(unsigned width, moving_state& s, const fast_tables& t, const uint8_t* in, unsigned in_len,
                         unsigned out_stop, unsigned codes_left);

// Hands every complete piece of the window's unwritten output [written_to, out_end) to the
// owner's write, as put_byte would; false when decoding must stop: a write failed (and no other
// is tried) or the output has passed its limit.
__attribute__((always_inline)) inline bool write_whole_pieces(codec_io& io, const uint8_t* window, unsigned& written_to,
                                                              unsigned out_end) {
    const unsigned piece_size = io.out.size;
    if (out_end - written_to < piece_size) return true;
    do {
        if (!write_piece(io, window + written_to, static_cast<uint16_t>(piece_size), nullptr, 0)) return false;
        written_to += piece_size;
    } while (out_end - written_to >= piece_size);
    return !output_stopped(io);
}

// Where the window's output stands: [written_to, out_end) not yet handed to the owner's write,
// prev_start where the previous code's string begins.
struct window_marks {
    unsigned out_end, written_to, prev_start;
};

struct lzw_state;
// A checkpoint's stored blocks, from the flag 1 just read up to the flag 0 after the last of
// them (fast_stored_blocks.cpp). True when a reset follows; false when decoding ends.
bool copy_stored_blocks(lzw_state& d, codec_io& io, fast_workspace* work, window_marks& w);
