// The LZW compressor for the code stream that the stub decodes: 9..15-bit codes packed most
// significant bit first in 16-bit big-endian words, checkpoints after every code that leaves
// next_code + 1 a multiple of 512, resets, and stored blocks for data that does not compress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzwc {

// What a compression did, for tests and measurements.
struct compress_stats {
    uint32_t codes = 0;           // codes written, the first code of every generation included
    uint32_t generations = 0;
    uint32_t full_resets = 0;     // resets at the checkpoint where the dictionary is full
    uint32_t ratio_resets = 0;    // resets chosen because a new dictionary codes recent data better
    uint32_t stored_blocks = 0;
    uint64_t stored_bytes = 0;
    uint32_t longest_match = 0;   // bytes of the longest string that one code stood for
    std::vector<uint32_t> generation_codes;  // codes of each generation, first code included
    // At every code after which next_code + 1 is a multiple of 2048 (where the decoder shows
    // its progress): the bytes of the stream up to the end of the 16-bit word that holds the
    // code's last bit. One more than the stream has when that word is a lone final byte.
    std::vector<size_t> progress_words_end;
};

struct options {
    bool allow_stored_blocks = true;  // embed stretches that do not compress as stored blocks
    bool adaptive_reset = true;       // reset the dictionary when a new one codes recent data better
    // Places the parse looks one code ahead from (lzw_parse.h): 1, the longest match always;
    // 3; or MAX_PLACES.
    unsigned parse_places = 3;
    // Try a new dictionary at every checkpoint from RESET_MIN_NEXT on, not only after an
    // interval that cost more bits per byte than the generation so far, and on at most this
    // many of the interval's last bytes (1..4096).
    bool reset_trial_always = false;
    size_t reset_trial_bytes = 4096;
    uint32_t max_stored_block = 65535;  // bytes per stored block, 1..65535 (smaller for tests)
    compress_stats* stats = nullptr;    // filled in when given
    // A piece in which no more generations than this began (one that begins at its first
    // byte not counted) hands its open generation on to the next piece instead of ending it
    // at a checkpoint; -1: never (for tests). Only data that compresses very well keeps a
    // generation going that long (2 MiB of text takes about twenty); there a cut would throw
    // away a dictionary that covers megabytes. One, not none, so that a generation that
    // begins shortly before a cut is not cut short either.
    int carry_max_starts = 1;
};

// The levels of the command line, as compressors' users know them: 1 the fastest, the
// longest match at every code; 2 to 8 the default; 9 the smallest.
constexpr int FASTEST_LEVEL = 1;
constexpr int DEFAULT_LEVEL = 6;
constexpr int SMALLEST_LEVEL = 9;
// The options of a level, 1 to 9 (the default level's for any other number).
options level_options(int level);

std::vector<uint8_t> compress(const uint8_t* data, size_t size, const options& opt = options());

// A stream may also be made of pieces compressed apart and written one after the other. A
// piece that is not the last either ends at a checkpoint with a stored block, and so at the
// start of a word, the piece after it beginning a new generation; or, when very few
// generations began in it, it ends open, in the middle of a generation, and the piece after
// it must go on with that generation (take_open_generation, then compress_piece with the
// carry). Which of the two depends on the piece's bytes alone. The first piece, when it is
// not also the last, must hold at least 256 bytes (the codes up to a generation's first
// checkpoint).
// The dictionaries and the output buffer live in a scratch that one thread reuses from piece
// to piece; the bytes returned stay valid until its next use. A carry holds one open
// generation and its dictionary between two pieces.
struct piece_scratch;
struct piece_carry;
piece_scratch* new_piece_scratch();
void delete_piece_scratch(piece_scratch* s);
piece_carry* new_piece_carry();
void delete_piece_carry(piece_carry* c);
// carry: null for a piece that begins with its own generation (after a cut); else the
// generation the piece before left open, which this piece goes on with.
const std::vector<uint8_t>& compress_piece(const uint8_t* data, size_t size, bool first, bool last,
                                           piece_scratch* scratch, piece_carry* carry = nullptr,
                                           const options& opt = options());
// A piece may also be compressed in the buffer that holds it, its stream written from the
// buffer's start over the piece's bytes already coded, so that a piece in flight needs no
// buffer for its output. The piece's bytes lie at buffer + PIECE_SLACK; the slack before
// them takes the stream's first bytes and, with a carry, the bytes handed on. The stream
// stays far enough behind the byte being coded for every read behind it; where it would
// come closer (data that does not compress), its bytes from there on go to a vector.
constexpr size_t PIECE_SLACK = size_t{1} << 17;
struct piece_place {
    // Asked once, when the stream has filled the slack, whether it may write over the
    // piece's own bytes: true lets it, false gives the compression up (its bytes are then
    // not to be used). Null: it may.
    bool (*may_overwrite)(void* ctx) = nullptr;
    // Called once, on the compressing thread, when the piece is sure not to hand its
    // generation on (or at its end, when it does not). May be null.
    void (*closed)(void* ctx) = nullptr;
    void* ctx = nullptr;
    // Set (plat::set_flag) by another thread when the compression's bytes will not be used:
    // it gives up at its next checkpoint. May be null.
    const bool* give_up = nullptr;
};
struct in_place_result {
    size_t in_buffer = 0;                 // the stream's first bytes, at the buffer's start
    std::vector<uint8_t>* rest = nullptr; // the bytes after those, in scratch until its next use
    bool given_up = false;
};
// Like compress_piece; buffer holds PIECE_SLACK bytes and then the piece's size bytes.
in_place_result compress_piece_in_place(uint8_t* buffer, size_t size, bool first, bool last, piece_scratch* scratch,
                                        piece_carry* carry, const options& opt, const piece_place& place);
// Whether the piece just compressed in scratch ended open.
bool piece_left_open(const piece_scratch* scratch);
// Moves the open generation from scratch into carry, for the next piece.
void take_open_generation(piece_scratch* scratch, piece_carry* carry);
inline std::vector<uint8_t> compress(const std::vector<uint8_t>& data, const options& opt = options()) {
    return compress(data.data(), data.size(), opt);
}

}  // namespace lzwc
