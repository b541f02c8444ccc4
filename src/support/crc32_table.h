// The checksum's parameters, its table and the byte loop that defines it:
// the bottom of the checksum, which the fast routes (crc32_fast.h) and the
// entry every caller uses (crc32.h) build on.
#pragma once

#include <cstdint>

namespace vantrel {

// p(x), the IEEE 802.3 polynomial, bit-reflected with x^32 implied (see
// crc32_table.cpp for the bit order); every table and constant derives from it.
constexpr uint32_t kCrc32Polynomial = 0xEDB88320;

// r(x)·x mod p(x) in that bit order: a shift right by one, the carry out of
// the x^31 term reduced by XOR with the polynomial.
constexpr uint32_t crc32_times_x(uint32_t r) {
    return (r & 1) ? (r >> 1) ^ kCrc32Polynomial : r >> 1;
}

// x^32·n(x) mod p(x), the remainder of the byte n: entry n of crc32table.
constexpr uint32_t crc32_byte_remainder(uint32_t n) {
    for (int bit = 0; bit < 8; ++bit) n = crc32_times_x(n);
    return n;
}

// 256 entries; crc32table[n] is crc32_byte_remainder(n) (see crc32_table.cpp).
extern const uint32_t crc32table[256];

// The definition: one table look-up per byte. Every faster route returns
// exactly what this returns.
uint32_t crc32_bytewise(uint32_t hash, const uint8_t* data, uint32_t length);

}  // namespace vantrel
