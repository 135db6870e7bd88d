// Where the stub has no room for the parallel decoder (the Windows stub, whose size is
// bounded): every entry decodes on the one-thread path, whatever number of threads is asked.
#include "codec/decoder_state.h"
#include "codec/parallel_decode.h"

void set_decode_threads(unsigned) {}
unsigned decode_threads() { return 1; }
void set_parallel_threshold(uint32_t) {}
uint64_t parallel_generations_written() { return 0; }
bool parallel_wanted(const codec_io&) { return false; }
int decode_parallel(lzw_state& d, codec_io& io) { return decode_generations(d, io); }
