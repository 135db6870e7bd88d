// The check value of CRC-16/ARC, the CRC of the archive format: the CRC of the nine ASCII
// digits "123456789".
#pragma once

#include <cstdint>

namespace kit {

inline constexpr char CRC16_CHECK_INPUT[] = "123456789";
inline constexpr uint16_t CRC16_CHECK_VALUE = 0xBB3D;

}  // namespace kit
