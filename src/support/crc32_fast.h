// The fast routes to the checksum defined in crc32_table.h: slicing by sixteen
// bytes on every platform, carry-less multiplication folding on x86-64 CPUs
// that have it. get_crc32 (crc32.h) chooses among them.
#pragma once

#include <cstdint>

namespace vantrel {

// Sixteen table look-ups per sixteen bytes. Returns exactly what crc32_bytewise
// returns for the same running value and bytes; any alignment, any length.
uint32_t crc32_slicing(uint32_t hash, const uint8_t* data, uint32_t length);

// True when this build and this CPU can run the folding route (x86-64 with
// PCLMULQDQ and SSE4.1, compiled by GCC or clang); false everywhere else.
bool crc32_clmul_available(void);

// Carry-less multiplication folding, 64 bytes a step; the same results as
// crc32_bytewise. Only to be called when crc32_clmul_available() is true
// (where the route is not compiled in, it is crc32_slicing).
uint32_t crc32_clmul(uint32_t hash, const uint8_t* data, uint32_t length);

}  // namespace vantrel
