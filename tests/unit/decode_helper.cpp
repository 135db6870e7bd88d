// The in-memory decoding helper for tests.
#include "unit/decode_helper.h"

#include <cstdlib>
#include <utility>

#include "base/memory.h"
#include "unit/channel_fixture.h"
#include "unit/decoder_run.h"

namespace decode_helper {

// A buffer size of 0 or above 64512 runs nothing and returns the defaults: result 0, no bytes,
// arena_balanced false.
decoded decode(const std::vector<uint8_t>& stream, bool plain_only, uint16_t buffer_size) {
    decoded d;
    if (buffer_size == 0 || buffer_size > 64512) return d;
    // The fixture puts back every global the call touches.
    testkit::channel_fixture fx;
    // Read after the fixture has put in its own arena and before the run, so both readings concern
    // the same arena.
    const uint32_t arena_before = arena.used;
    testkit::decode_outcome o = testkit::run_decoder(
        fx, stream, plain_only ? testkit::decode_path::plain : testkit::decode_path::fast, buffer_size);
    d.result = o.result;
    d.bytes = std::move(o.output);
    d.progress = std::move(o.progress);
    d.crc = o.running_crc;
    d.arena_balanced = o.arena_used_after == arena_before;
    return d;
}

// Empty text gives true and no values; on false, the values parsed before the bad field stay in
// the vector.
bool progress_values(const std::string& text, std::vector<int>* values) {
    values->clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 4, "\b\b\b\b") != 0) return false;
        i += 4;
        // "%3d%%": at least three characters, right-aligned, then the percent sign.
        size_t percent = text.find('%', i);
        if (percent == std::string::npos || percent - i < 3) return false;
        std::string field = text.substr(i, percent - i);
        size_t digits = field.find_first_not_of(' ');
        if (digits == std::string::npos) return false;
        // Padding may only fill a field up to three characters: "  7" passes with digits = 2, "
        // 7" fails, and "1000" passes unpadded.
        if (digits > 0 && field.size() != 3) return false;
        char* end = nullptr;
        long v = std::strtol(field.c_str() + digits, &end, 10);
        // strtol stops at the first character it can't use, so "1 2" ends early and is refused.
        if (*end != '\0' || end == field.c_str() + digits) return false;
        values->push_back(static_cast<int>(v));
        i = percent + 1;
    }
    return true;
}

}  // namespace decode_helper
