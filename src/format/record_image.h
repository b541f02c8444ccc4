// A download image given as Intel HEX or S-records, as `pack --format` writes
// it: turned back into the image's bytes, from its base, 0xFF where no record falls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/firmware_input.h"
#include "format/loaded_contents.h"

// Reads the records of `text` (a file of `format`, IntelHex or SRecord) as a
// whole image: byte 0 of the result is the one at `base` when `has_base`,
// else at the lowest address any record fills; bytes that no record covers
// are erased flash, 0xFF. Data below the base, and an image larger than the
// largest the layout can count, are faults of their line. `load_address` of
// the result is the base. An empty result (no data at all) has no address.
LoadedContents read_record_image(const uint8_t* text, size_t size, FileFormat format, bool has_base, uint32_t base);
