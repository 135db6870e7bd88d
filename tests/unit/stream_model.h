// A reading of a code stream by the format's rules, written apart from the stub's decoder:
// generations, codes at the width the dictionary's size gives, the control bits of every
// checkpoint and stored blocks. Given the input the stream must give back, it also tells,
// for every code, the longest match the decoder's dictionary held at that point, and whether
// the entry the code made repeats a string the dictionary already held; so tests can see
// what the compressor's parse chose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stream_model {

struct code_record {
    unsigned generation;  // 0 for the first
    unsigned number;      // in its generation, from 1 (the first code)
    unsigned width;       // bits it was read with
    unsigned value;
    size_t at;            // offset of its string in the output
    size_t length;        // bytes of its string
    size_t longest;       // bytes of the longest string of the dictionary that the input had there
    bool duplicate;       // the entry it made is a string the dictionary held already
    // Where the longest match after this code would have ended had this code taken its own
    // longest match (which makes the entry of that match and the byte after it); 0 when
    // nothing follows that match.
    size_t reach_if_longest;
};

struct reading {
    std::string error;  // empty when the stream gave back the input and ended right after it
    std::vector<uint8_t> bytes;
    std::vector<code_record> codes;
    unsigned generations = 0;
    unsigned full_resets = 0;     // at the checkpoint where the dictionary is full
    unsigned chosen_resets = 0;   // by a checkpoint value of 1, 2 or 3
    unsigned stored_blocks = 0;

    size_t shorter_codes() const;  // codes that took less than their longest match
    size_t duplicates() const;
};

// Reads stream until it has given input.size() bytes.
reading read(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& input);

}  // namespace stream_model
