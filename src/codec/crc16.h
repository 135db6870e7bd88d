// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial value 0, no final exclusive-or.
#pragma once

#include <cstddef>
#include <cstdint>

// The byte table: entry i is i put through eight steps of shift right by one, exclusive-or
// with 0xA001 when the bit shifted out was 1. Built before main runs.
extern const uint16_t (&crc16_table)[256];

// One byte: the table rule.
inline uint16_t crc16_update(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>(crc16_table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
}

// A block of bytes; the same value as crc16_update applied to each byte in turn, computed
// sixteen bytes per step.
uint16_t crc16_block(uint16_t crc, const uint8_t* data, size_t length);
