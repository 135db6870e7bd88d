// Decoding of one clean generation on its own, with tables of its own: the work a thread of
// the parallel decoder does. A clean generation's strings come from its own codes alone, so it
// decodes the same wherever it is decoded, and its bytes can be placed after the output of
// the generations before it.
#pragma once

#include <cstdint>

#include "codec/lzw.h"
#include "codec/stream_scan.h"

// The entries a generation makes, as the sequential decoder writes them into its tables, for
// entries 256 .. next_code - 1 of the generation.
struct generation_entries {
    uint16_t prefix[TABLE_SIZE];
    uint8_t suffix[TABLE_SIZE];
};

// Where each entry's string lies in the generation's output: scratch space of the decoding.
struct string_places {
    uint32_t start[TABLE_SIZE];
    uint16_t length[TABLE_SIZE];
};

// Decodes the clean generation g (as the scan found it) into out, which takes g.output bytes,
// and fills e with the entries the generation makes. The bytes must hold the whole generation.
void decode_clean_generation(const stream_segment& g, const stream_bytes& bytes, generation_entries& e,
                             string_places& w, uint8_t* out);
