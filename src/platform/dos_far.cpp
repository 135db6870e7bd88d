// Far pointers on MS-DOS: near memory seen as far, blocks carved from blocks larger than
// 64 KiB, copies between far and near memory, and the checked build's bounds.
#include "platform/dos_calls.h"
#include "platform/far_memory.h"
#include "platform/platform.h"

namespace plat {

far_bytes::far_bytes(const uint8_t* near) : segment_(dos::data_segment()) {
    position_ = dos::offset_of(near);
#if ZAF_FAR_CHECKED
    begin_ = position_;
    end_ = 0x10000;
#endif
}

far_bytes far_block_at(far_bytes huge, uint32_t offset, uint16_t size) {
#if ZAF_FAR_CHECKED
    // The part must lie within the block it is carved from.
    int64_t first = int64_t{huge.position_} + offset;
    if (first < huge.begin_ || first + size > huge.end_)
        dos::far_fault(huge.segment(), static_cast<int32_t>(first), huge.begin_, huge.end_);
#endif
    uint32_t linear = uint32_t{huge.segment()} * 16u + uint32_t{huge.offset()} + offset;
    return far_bytes::block(static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15u), size);
}

void copy_to_far(far_bytes dst, const void* src, size_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < count; ++i) dst[i] = from[i];
}

void copy_from_far(void* dst, far_cbytes src, size_t count) {
    uint8_t* to = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < count; ++i) to[i] = src[i];
}

#if ZAF_FAR_CHECKED
namespace dos {

namespace {

void put_hex(char* out, uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = "0123456789ABCDEF"[value & 15u];
        value >>= 4;
    }
}

}  // namespace

void far_fault(uint16_t segment, int32_t position, int32_t begin, int32_t end) {
    char line[] = "far access ssss:pppppppp outside block bbbbbbbb..eeeeeeee\r\n";
    put_hex(line + 11, segment, 4);
    put_hex(line + 16, static_cast<uint32_t>(position), 8);
    put_hex(line + 39, static_cast<uint32_t>(begin), 8);
    put_hex(line + 49, static_cast<uint32_t>(end), 8);
    registers r;
    r.ax = 0x4000;
    r.bx = 2;
    r.cx = static_cast<uint16_t>(sizeof line - 1);
    r.dx = offset_of(line);
    call(r);
    terminate(99);
}

}  // namespace dos
#endif

}  // namespace plat
