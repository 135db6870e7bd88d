// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial value 0, no final exclusive-or.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/far_memory.h"

// The byte table: entry i is i put through eight steps of shift right by one, exclusive-or
// with 0xA001 when the bit shifted out was 1. Built before main runs.
extern const uint16_t (&crc16_table)[256];

// One byte: the table rule.
inline uint16_t crc16_update(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>(crc16_table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
}

// A block of bytes; the same value as crc16_update applied to each byte in turn, computed
// many bytes per step, by the fastest method the processor has.
uint16_t crc16_block(uint16_t crc, plat::far_cbytes data, size_t length);

// The methods crc16_block chooses from, slowest first: sixteen table lookups per sixteen
// bytes, and folding by carry-less multiplication one or two 16-byte blocks per instruction.
enum crc16_method : uint8_t { CRC16_BY_TABLE, CRC16_FOLD_16, CRC16_FOLD_32 };

// For the tests and the benchmark that compare the methods: whether this processor has the
// method, and crc16_block through it (through the fastest one it has, when it lacks it; the
// table for blocks too short to fold).
bool crc16_has(crc16_method method);
uint16_t crc16_block_by(crc16_method method, uint16_t crc, const uint8_t* data, size_t length);
