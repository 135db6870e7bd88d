// Streams made of pieces compressed apart: the same bytes for any number of threads, each
// decoding through the stub's decoder to exactly its input, at lengths around the cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kit/data.h"
#include "lzw_compress.h"
#include "piece_stream.h"
#include "unit/decode_helper.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr size_t P = lzwc::PIECE_SIZE;

bytes words(size_t n, uint32_t seed) {
    static const char* const vocabulary[] = {"the ", "stream ", "of ", "codes ", "checkpoint ", "reset, ",
                                             "dictionary ", "entry ", "word\n", "and ", "stored ", "block. "};
    std::mt19937 gen(seed);
    bytes out;
    while (out.size() < n) {
        const char* w = vocabulary[gen() % 12];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(n);
    return out;
}

// Text with stretches of noise and of one repeated byte, some of them across the cuts.
bytes mixed(size_t n) {
    bytes out = words(n, 5);
    bytes rnd = kit::random_bytes(n, 9);
    for (size_t i = 0; i < n; ++i) {
        size_t k = i % (P / 2 + 4099);
        if (k > 200000 && k < 300000) out[i] = rnd[i];
        if (k > 400000 && k < 460000) out[i] = 'z';
    }
    return out;
}

// The stream that compress_stream writes for data, on this many threads.
bytes streamed(const bytes& data, unsigned threads, size_t* reads = nullptr) {
    size_t at = 0;
    bytes out;
    lzwc::stream_io io;
    io.read = [&](uint8_t* buf, size_t size) {
        EXPECT_LE(size, P);
        std::copy(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size), buf);
        at += size;
        if (reads != nullptr) ++*reads;
        return true;
    };
    io.write = [&](const uint8_t* p, size_t size) {
        out.insert(out.end(), p, p + size);
        return true;
    };
    EXPECT_TRUE(lzwc::compress_stream(data.size(), threads, io));
    EXPECT_EQ(at, data.size());
    return out;
}

// One 62-byte line over and over: a generation covers about 4 MB, two pieces.
bytes log_lines(size_t n) {
    const std::string line = "2026-12-22 10:00:00 INFO request served in 1234 ms from cache\n";
    bytes out;
    while (out.size() < n) out.insert(out.end(), line.begin(), line.end());
    out.resize(n);
    return out;
}

bytes joined(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct piece_case {
    std::string name;
    bytes data;
    bool whole;  // every cut hands the generation on: the stream of the whole input
};

std::vector<piece_case> piece_cases() {
    return {
        {"empty", {}, true},
        {"text_one_piece_less_one", words(P - 1, 1), true},
        {"text_one_piece", words(P, 2), true},
        {"text_one_piece_and_one", words(P + 1, 3), false},
        {"text_short_last_piece", words(P + 255, 4), false},
        {"text_two_pieces_and_a_half", words(2 * P + P / 2, 6), false},
        {"noise_two_pieces_and_300", kit::random_bytes(2 * P + 300, 7), false},
        {"zeros_three_pieces_less_one", bytes(3 * P - 1, 0), true},
        {"zeros_two_pieces_exactly", bytes(2 * P, 0), true},
        {"zeros_then_text", joined(bytes(2 * P + P / 3, 0), words(P, 13)), false},
        {"text_then_zeros", joined(words(P + P / 2, 14), bytes(2 * P, 0)), false},
        {"log_lines_three_pieces_and_7", log_lines(3 * P + 7), true},
        {"mixed_three_pieces", mixed(3 * P), false},
    };
}

TEST(LzwPieces, SameBytesForAnyThreadCountAndExactRoundTrip) {
    for (const piece_case& c : piece_cases()) {
        size_t reads = 0;
        bytes one = streamed(c.data, 1, &reads);
        EXPECT_EQ(reads, (c.data.size() + P - 1) / P) << c.name << ": each piece read once";
        for (unsigned threads : {2u, 8u}) {
            bytes many = streamed(c.data, threads);
            EXPECT_EQ(decode_helper::first_difference(one, many), -1) << c.name << ", " << threads << " threads";
        }
        // A stream of one piece, or of pieces that all hand their generation on, is the
        // stream of the whole input; a cut that ends a generation costs a little.
        bytes whole = lzwc::compress(c.data);
        if (c.whole) {
            EXPECT_EQ(one, whole) << c.name;
        } else {
            EXPECT_NE(one, whole) << c.name;
            EXPECT_LT(one.size(), whole.size() + whole.size() / 100 + 64) << c.name;
        }
        decode_helper::decoded d = decode_helper::decode(one);
        EXPECT_EQ(d.result, 0) << c.name;
        EXPECT_EQ(decode_helper::first_difference(d.bytes, c.data), -1) << c.name;
        decode_helper::decoded plain = decode_helper::decode(one, true);
        EXPECT_EQ(decode_helper::first_difference(plain.bytes, c.data), -1) << c.name << " (plain steps)";
    }
}

// Pieces of every kind of ending, compressed and joined by hand: a piece that ends where its
// codes reach a checkpoint, one whose last bytes go stored, a short piece between two others
// that is stored whole, small stored blocks, and pieces that hand their generation on (by
// the rule, never, or always).
TEST(LzwPieces, JoinedPiecesOfAnySizeDecode) {
    lzwc::piece_scratch* scratch = lzwc::new_piece_scratch();
    lzwc::piece_carry* carry = lzwc::new_piece_carry();
    bytes text = words(200000, 11);
    bytes rnd = kit::random_bytes(3000, 12);
    std::copy(rnd.begin(), rnd.end(), text.begin() + 4000);
    std::fill(text.begin() + 120000, text.begin() + 180000, 'z');
    const std::vector<std::vector<size_t>> layouts = {
        {256, 256, 1}, {300, 100, 255, 7}, {5000, 17, 70000}, {511, 512, 513, 1024},
        {100000, 99999, 1}, {3900, 2000, 2000, 50000}, {119000, 2000, 30000, 30000, 19000},
    };
    size_t whole_compared = 0;
    for (int carry_max_starts : {-1, 0, 1, 1000}) {
        for (uint32_t max_block : {65535u, 100u}) {
            lzwc::options opt;
            opt.max_stored_block = max_block;
            opt.carry_max_starts = carry_max_starts;
            for (const std::vector<size_t>& sizes : layouts) {
                bytes data, stream;
                size_t at = 0, open = 0, open_far_from_noise = 0, cuts_far_from_noise = 0;
                bool carrying = false;
                for (size_t i = 0; i < sizes.size(); ++i) {
                    const uint8_t* p = text.data() + at;
                    bool first = i == 0, last = i + 1 == sizes.size();
                    const bytes& part =
                        lzwc::compress_piece(p, sizes[i], first, last, scratch, carrying ? carry : nullptr, opt);
                    stream.insert(stream.end(), part.begin(), part.end());
                    carrying = lzwc::piece_left_open(scratch);
                    data.insert(data.end(), p, p + sizes[i]);
                    at += sizes[i];
                    // The stored blocks for the noise, found in windows of 2048 bytes, may
                    // reach a little beyond it.
                    bool far_from_noise = at < 2000 || at > 12000;
                    if (!last && far_from_noise) ++cuts_far_from_noise;
                    if (carrying) {
                        EXPECT_FALSE(last);
                        lzwc::take_open_generation(scratch, carry);
                        ++open;
                        if (far_from_noise) ++open_far_from_noise;
                    }
                }
                std::string what = "carry " + std::to_string(carry_max_starts) + ", max block " +
                                   std::to_string(max_block) + ", pieces";
                for (size_t s : sizes) what += " " + std::to_string(s);
                if (carry_max_starts < 0) {
                    EXPECT_EQ(open, 0u) << what;
                }
                if (carry_max_starts == 1000) {
                    EXPECT_EQ(open_far_from_noise, cuts_far_from_noise) << what;
                    // Handed on at every cut, far from where the stored blocks are looked for,
                    // the pieces make the stream of the whole input.
                    if (max_block == 65535u && open == sizes.size() - 1 && cuts_far_from_noise == open) {
                        EXPECT_EQ(stream, lzwc::compress(data)) << what;
                        ++whole_compared;
                    }
                }
                decode_helper::decoded d = decode_helper::decode(stream);
                EXPECT_EQ(decode_helper::first_difference(d.bytes, data), -1) << what;
            }
        }
    }
    EXPECT_GE(whole_compared, 3u);
    lzwc::delete_piece_carry(carry);
    lzwc::delete_piece_scratch(scratch);
}

// Short pieces handed on one after the other, one code per byte: the generation they share
// grows far beyond what the first piece alone would need.
TEST(LzwPieces, ShortPiecesHandedOnKeepTheWholeDictionary) {
    lzwc::piece_scratch* scratch = lzwc::new_piece_scratch();
    lzwc::piece_carry* carry = lzwc::new_piece_carry();
    const bytes data = kit::random_bytes(20000, 21);
    lzwc::options opt;
    opt.allow_stored_blocks = false;
    opt.carry_max_starts = 1000;
    const std::vector<size_t> sizes = {300, 300, 300, 5000, 14100};
    bytes stream;
    size_t at = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        bool last = i + 1 == sizes.size();
        const bytes& part =
            lzwc::compress_piece(data.data() + at, sizes[i], i == 0, last, scratch, i == 0 ? nullptr : carry, opt);
        stream.insert(stream.end(), part.begin(), part.end());
        EXPECT_EQ(lzwc::piece_left_open(scratch), !last) << i;
        if (!last) lzwc::take_open_generation(scratch, carry);
        at += sizes[i];
    }
    EXPECT_EQ(stream, lzwc::compress(data, opt));
    decode_helper::decoded d = decode_helper::decode(stream);
    EXPECT_EQ(decode_helper::first_difference(d.bytes, data), -1);
    lzwc::delete_piece_carry(carry);
    lzwc::delete_piece_scratch(scratch);
}

// Pieces shorter than the strings that cross them: a piece may end before the choice of its
// first code can be made, write nothing, and hand on all its bytes with those it was handed.
// The stream is still the whole input's, since every choice saw the same bytes.
TEST(LzwPieces, PiecesShorterThanTheirStringsHandOnTheirBytes) {
    lzwc::piece_scratch* scratch = lzwc::new_piece_scratch();
    lzwc::piece_carry* carry = lzwc::new_piece_carry();
    lzwc::options opt;
    opt.carry_max_starts = 1000;
    const std::vector<std::pair<std::string, bytes>> inputs = {
        {"zeros", bytes(60000, 0)},
        {"log lines", log_lines(60000)},
        {"text", words(60000, 23)},
    };
    const std::vector<size_t> sizes = {3000, 1, 2, 3, 700, 1, 9000, 5, 47288};
    for (const auto& [name, data] : inputs) {
        bytes stream;
        size_t at = 0, silent = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            bool last = i + 1 == sizes.size();
            const bytes& part = lzwc::compress_piece(data.data() + at, sizes[i], i == 0, last, scratch,
                                                     i == 0 ? nullptr : carry, opt);
            if (part.empty()) ++silent;
            stream.insert(stream.end(), part.begin(), part.end());
            ASSERT_EQ(lzwc::piece_left_open(scratch), !last) << name << ", piece " << i;
            if (!last) lzwc::take_open_generation(scratch, carry);
            at += sizes[i];
        }
        ASSERT_EQ(at, data.size());
        EXPECT_GE(silent, 1u) << name << ": some piece ended before its first choice";
        EXPECT_EQ(stream, lzwc::compress(data, opt)) << name;
        decode_helper::decoded d = decode_helper::decode(stream);
        EXPECT_EQ(decode_helper::first_difference(d.bytes, data), -1) << name;
    }
    lzwc::delete_piece_carry(carry);
    lzwc::delete_piece_scratch(scratch);
}

// A piece compressed in the buffer that holds it gives the bytes it gives apart: its stream
// over its bytes already coded, or, where it would come too close to the byte being coded
// (noise coded without stored blocks, at more than 8 bits a byte), in the vector after them;
// stored blocks moved down over themselves; the bytes handed on placed in the slack. The
// compression asks once whether it may write over its bytes, and gives up when refused.
TEST(LzwPieces, InPlaceGivesTheBytesOfACompressionApart) {
    struct place_case {
        std::string name;
        bytes data;
        std::vector<size_t> sizes;
        bool stored;      // stored blocks allowed
        bool spills;      // some bytes must go to the vector
        int carry;        // options::carry_max_starts
    };
    const place_case cases[] = {
        {"text", words(3 * P / 2, 31), {P, P / 2}, true, false, 1},
        {"noise, stored", kit::random_bytes(P + 5000, 32), {P, 5000}, true, false, 1},
        {"noise, no stored blocks", kit::random_bytes(P + 5000, 33), {P, 5000}, false, true, 1},
        {"log lines handed on", log_lines(2 * P + 3000), {P, P, 3000}, true, false, 1},
        {"mixed, always handed on", mixed(P + P / 2), {P / 2, P / 2, P / 2}, true, false, 1000},
    };
    struct asked {
        int count = 0;
        bool answer = true;
        int closed = 0;
    };
    auto may = [](void* ctx) {
        auto* a = static_cast<asked*>(ctx);
        ++a->count;
        return a->answer;
    };
    auto closed = [](void* ctx) { ++static_cast<asked*>(ctx)->closed; };
    for (const place_case& c : cases) {
        lzwc::options opt;
        opt.allow_stored_blocks = c.stored;
        opt.carry_max_starts = c.carry;
        lzwc::piece_scratch* apart = lzwc::new_piece_scratch();
        lzwc::piece_scratch* placed = lzwc::new_piece_scratch();
        lzwc::piece_carry* carry_apart = lzwc::new_piece_carry();
        lzwc::piece_carry* carry_placed = lzwc::new_piece_carry();
        bytes expected, got;
        size_t at = 0, spilled = 0;
        bool open_apart = false, open_placed = false;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const size_t n = c.sizes[i];
            const bool first = i == 0, last = i + 1 == c.sizes.size();
            const bytes& part = lzwc::compress_piece(c.data.data() + at, n, first, last, apart,
                                                     open_apart ? carry_apart : nullptr, opt);
            expected.insert(expected.end(), part.begin(), part.end());
            open_apart = lzwc::piece_left_open(apart);
            if (open_apart) lzwc::take_open_generation(apart, carry_apart);

            bytes buffer(lzwc::PIECE_SLACK + n);
            std::copy(c.data.begin() + static_cast<long>(at), c.data.begin() + static_cast<long>(at + n),
                      buffer.begin() + static_cast<long>(lzwc::PIECE_SLACK));
            asked a;
            lzwc::piece_place place;
            place.may_overwrite = may;
            place.closed = closed;
            place.ctx = &a;
            lzwc::in_place_result r = lzwc::compress_piece_in_place(
                buffer.data(), n, first, last, placed, open_placed ? carry_placed : nullptr, opt, place);
            EXPECT_FALSE(r.given_up) << c.name;
            EXPECT_LE(a.count, 1) << c.name << ": asked more than once";
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(r.in_buffer));
            got.insert(got.end(), r.rest->begin(), r.rest->end());
            spilled += r.rest->size();
            open_placed = lzwc::piece_left_open(placed);
            EXPECT_EQ(open_placed, open_apart) << c.name << ", piece " << i;
            EXPECT_EQ(a.closed, open_placed ? 0 : 1) << c.name << ", piece " << i << ": told it ends closed";
            if (open_placed) lzwc::take_open_generation(placed, carry_placed);
            at += n;
        }
        EXPECT_EQ(decode_helper::first_difference(got, expected), -1) << c.name;
        EXPECT_EQ(spilled > 0, c.spills) << c.name << ": " << spilled << " bytes after the buffer's";
        decode_helper::decoded d = decode_helper::decode(got);
        EXPECT_EQ(decode_helper::first_difference(d.bytes, c.data), -1) << c.name;

        // Refused: given up, nothing written over the piece's bytes.
        bytes buffer(lzwc::PIECE_SLACK + c.sizes[0]);
        std::copy(c.data.begin(), c.data.begin() + static_cast<long>(c.sizes[0]),
                  buffer.begin() + static_cast<long>(lzwc::PIECE_SLACK));
        const bytes before = buffer;
        asked refuse;
        refuse.answer = false;
        lzwc::piece_place place;
        place.may_overwrite = may;
        place.ctx = &refuse;
        lzwc::in_place_result r =
            lzwc::compress_piece_in_place(buffer.data(), c.sizes[0], true, false, placed, nullptr, opt, place);
        EXPECT_EQ(r.given_up, refuse.count == 1) << c.name;
        EXPECT_LE(r.in_buffer, lzwc::PIECE_SLACK) << c.name;
        EXPECT_TRUE(std::equal(buffer.begin() + static_cast<long>(lzwc::PIECE_SLACK), buffer.end(),
                               before.begin() + static_cast<long>(lzwc::PIECE_SLACK)))
            << c.name << ": the piece's bytes were written over";
        lzwc::delete_piece_carry(carry_placed);
        lzwc::delete_piece_carry(carry_apart);
        lzwc::delete_piece_scratch(placed);
        lzwc::delete_piece_scratch(apart);
    }
}

TEST(LzwPieces, StopsWhenReadingOrWritingFails) {
    bytes data = words(3 * P, 8);
    for (int fail_at : {0, 1, 2}) {
        int reads = 0, writes = 0;
        lzwc::stream_io io;
        io.read = [&](uint8_t* buf, size_t size) {
            if (reads++ == fail_at) return false;
            std::fill(buf, buf + size, 'a');
            return true;
        };
        io.write = [&](const uint8_t*, size_t) { return ++writes <= 3; };
        EXPECT_FALSE(lzwc::compress_stream(data.size(), 4, io)) << fail_at;
        EXPECT_EQ(writes, 0) << "nothing written before a piece that could not be read, with 4 in flight";
        int w = 0;
        io.read = [&](uint8_t* buf, size_t size) {
            std::fill(buf, buf + size, 'b');
            return true;
        };
        io.write = [&](const uint8_t*, size_t) { return w++ < fail_at; };
        EXPECT_FALSE(lzwc::compress_stream(data.size(), 2, io)) << fail_at;
        EXPECT_EQ(w, fail_at + 1) << "no write after the one that failed";
    }
}

}  // namespace
