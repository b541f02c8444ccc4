// The one checksum of the download image: a running CRC-32 with no inversion,
// used for every program's ACheck, the boot message seal and the console line.
#pragma once

#include <cstdint>

// The polynomial, the table and the byte loop that defines the checksum.
#include "support/crc32_table.h"

namespace vantrel {

// Updates the running value `hash` with `length` bytes at `data` and returns
// it. The tool always starts at 0. Holds no state; chains over any split.
// Always returns exactly what crc32_bytewise returns.
uint32_t get_crc32(uint32_t hash, const uint8_t* data, uint32_t length);

// The name of the route get_crc32 takes here (crc32_fast.h's kCrc32Routes),
// for benchmarks and bug reports.
const char* crc32_route_name();

}  // namespace vantrel
