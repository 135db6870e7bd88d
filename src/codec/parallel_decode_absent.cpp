// Where the stub has no room for the parallel decoder (the Windows stub, whose size is
// bounded): every entry decodes on the one-thread path, whatever number of threads is asked.
#include "codec/decoder_state.h"
#include "codec/parallel_decode.h"

void set_decode_threads(decode_context& ctx, unsigned) { ctx.threads = 1; }
unsigned decode_threads(decode_context&) { return 1; }
bool parallel_wanted(decode_context&, const codec_io&) { return false; }
int decode_parallel(decode_context&, lzw_state& d, codec_io& io) { return decode_generations(d, io); }
