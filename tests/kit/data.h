// Deterministic data for tests and benchmarks: the same bytes for the same size and seed on
// every machine, with no file of the host read. Each kind stands in for a kind of file the
// programs meet: text that compresses, bytes that do not, prose like a licence, source code
// like a system header, and a program image with its code, strings and tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

using bytes = std::vector<uint8_t>;

bytes bytes_of(const std::string& s);
std::string text_of(const bytes& b);

// Lines of a few short words: text that compresses well.
bytes text_bytes(size_t size, unsigned seed);
// Bytes with no pattern a compressor finds (a fixed-seed congruential generator).
bytes random_bytes(size_t size, unsigned seed);

// Prose as a licence or a manual has it: sentences of words from a large vocabulary, the
// common ones far more frequent, wrapped at 72 columns, in numbered sections of paragraphs.
bytes prose_bytes(size_t size, unsigned seed);
// C declarations as a system header has them: guards, comments, macros, prototypes and
// structures, with identifiers that recur.
bytes source_bytes(size_t size, unsigned seed);
// An executable image: a header, machine code made of recurring instruction patterns with
// small operands, aligned functions with filler between them, a table of strings and a
// symbol table of fixed-size little-endian records, with zero padding between sections.
bytes program_bytes(size_t size, unsigned seed);

}  // namespace kit
