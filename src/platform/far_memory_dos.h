// Far memory on MS-DOS in real mode (included by far_memory.h).
//
// A far_bytes is a segment and an offset. Every access loads the segment into FS and reads
// or writes one byte through an FS-prefixed instruction: the compiled code addresses its own
// data through DS and its stack through SS, both the data segment, and never touches FS, so
// nothing else needs to change when a far block is read. Pointer arithmetic moves the 16-bit
// offset only; the blocks are given with an offset below 16 (far_block_at, and DOS's own
// blocks at offset 0), so that no access inside a block of at most 65520 bytes passes the end
// of its segment, which a real 386 would fault on (DOSBox does not check).
//
// The checked build (ZAF_FAR_CHECKED, which the DOS tests run) carries the bounds of the block
// with every pointer and has every access go through routines that end the run, with a line
// on standard error and status 99, when the offset lies outside its block or the block passes
// the end of its segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

namespace dos {

inline uint8_t far_load(uint16_t segment, uint16_t offset) {
    uint8_t value;
    __asm__ volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(uint32_t{offset}));
    return value;
}

inline void far_store(uint16_t segment, uint16_t offset, uint8_t value) {
    __asm__ volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(segment), "r"(uint32_t{offset}), "q"(value));
}

}  // namespace dos

struct far_ref;

class far_bytes {
public:
    constexpr far_bytes() = default;
    constexpr far_bytes(std::nullptr_t) {}
    // Near memory, in the data segment; its block runs to the end of the segment.
    far_bytes(const uint8_t* near);
    far_bytes(uint8_t* near) : far_bytes(static_cast<const uint8_t*>(near)) {}
    // A block of size bytes at segment:offset.
    static far_bytes block(uint16_t segment, uint16_t offset, uint32_t size);

    uint16_t segment() const { return segment_; }
    uint16_t offset() const { return static_cast<uint16_t>(position_); }

    uint8_t load() const;
    void store(uint8_t value) const;

    template <typename N>
    far_bytes operator+(N n) const {
        far_bytes r = *this;
        r.position_ += static_cast<int32_t>(n);
        return r;
    }
    template <typename N>
    far_bytes operator-(N n) const {
        far_bytes r = *this;
        r.position_ -= static_cast<int32_t>(n);
        return r;
    }
    int32_t operator-(const far_bytes& other) const { return position_ - other.position_; }
    far_bytes& operator++() { ++position_; return *this; }
    far_bytes& operator--() { --position_; return *this; }
    far_bytes operator++(int) { far_bytes r = *this; ++position_; return r; }
    far_bytes operator--(int) { far_bytes r = *this; --position_; return r; }
    template <typename N>
    far_bytes& operator+=(N n) { position_ += static_cast<int32_t>(n); return *this; }

    inline far_ref operator*() const;
    template <typename N>
    inline far_ref operator[](N index) const;

    bool operator==(const far_bytes& o) const { return segment_ == o.segment_ && offset() == o.offset(); }
    bool operator!=(const far_bytes& o) const { return !(*this == o); }
    bool operator==(std::nullptr_t) const { return segment_ == 0 && offset() == 0; }
    bool operator!=(std::nullptr_t) const { return !(*this == nullptr); }

private:
    uint16_t segment_ = 0;
#if ZAF_FAR_CHECKED
    int32_t position_ = 0;  // the offset, not wrapped, so that leaving the block is seen
    int32_t begin_ = 0;     // the block: [begin_, end_) in the segment
    int32_t end_ = 0;
    void check() const;
#else
    int32_t position_ = 0;  // only its low 16 bits address memory
#endif
    friend far_bytes far_block_at(far_bytes huge, uint32_t offset, uint16_t size);
};

using far_cbytes = far_bytes;

// One byte of far memory as an lvalue: read by conversion, written by assignment.
struct far_ref {
    far_bytes at;
    operator uint8_t() const { return at.load(); }
    const far_ref& operator=(uint8_t value) const {
        at.store(value);
        return *this;
    }
    const far_ref& operator=(const far_ref& other) const {
        at.store(other.at.load());
        return *this;
    }
};

inline far_ref far_bytes::operator*() const { return far_ref{*this}; }
template <typename N>
inline far_ref far_bytes::operator[](N index) const {
    return far_ref{*this + index};
}

#if ZAF_FAR_CHECKED
namespace dos {
// Ends the run: an access at position lies outside the block [begin, end) of its segment, or
// the block passes the end of the segment.
[[noreturn]] void far_fault(uint16_t segment, int32_t position, int32_t begin, int32_t end);
}
inline void far_bytes::check() const {
    if (position_ < begin_ || position_ >= end_ || end_ > 0x10000) dos::far_fault(segment_, position_, begin_, end_);
}
inline uint8_t far_bytes::load() const {
    check();
    return dos::far_load(segment_, offset());
}
inline void far_bytes::store(uint8_t value) const {
    check();
    dos::far_store(segment_, offset(), value);
}
inline far_bytes far_bytes::block(uint16_t segment, uint16_t offset, uint32_t size) {
    far_bytes r;
    r.segment_ = segment;
    r.position_ = offset;
    r.begin_ = offset;
    r.end_ = static_cast<int32_t>(offset + size);
    return r;
}
#else
inline uint8_t far_bytes::load() const { return dos::far_load(segment_, offset()); }
inline void far_bytes::store(uint8_t value) const { dos::far_store(segment_, offset(), value); }
inline far_bytes far_bytes::block(uint16_t segment, uint16_t offset, uint32_t) {
    far_bytes r;
    r.segment_ = segment;
    r.position_ = offset;
    return r;
}
#endif

// size bytes from offset bytes into a block that may be larger than 64 KiB, as a block of
// their own whose offset is below 16.
far_bytes far_block_at(far_bytes huge, uint32_t offset, uint16_t size);

void copy_to_far(far_bytes dst, const void* src, size_t count);
void copy_from_far(void* dst, far_cbytes src, size_t count);
inline const uint8_t* near_view(far_cbytes src, uint8_t* room, size_t count) {
    copy_from_far(room, src, count);
    return room;
}

}  // namespace plat
