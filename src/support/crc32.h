// The one checksum of the download image: a running CRC-32 with no inversion,
// used for every program's ACheck, the boot message seal and the console line.
#pragma once

#include <cstdint>

namespace vantrel {

// p(x), the IEEE 802.3 polynomial, bit-reflected with x^32 implied (see
// crc32.cpp for the bit order); every table and constant derives from it.
constexpr uint32_t kCrc32Polynomial = 0xEDB88320;

// 256 entries; crc32table[n] is the remainder of the byte n (see crc32.cpp).
extern const uint32_t crc32table[256];

// Updates the running value `hash` with `length` bytes at `data` and returns
// it. The tool always starts at 0. Holds no state; chains over any split.
uint32_t get_crc32(uint32_t hash, const uint8_t* data, uint32_t length);

// The definition: one table look-up per byte. get_crc32 may take a faster
// route but always returns exactly what this returns.
uint32_t crc32_bytewise(uint32_t hash, const uint8_t* data, uint32_t length);

}  // namespace vantrel
