// Download images built in memory for the tests, the way the packer lays them
// out: inputs over 0xFF, XIP words reversed, checksums, the sealed record.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "format/boot_message.h"

namespace vantrel {

using Bytes = std::vector<uint8_t>;

// `size` bytes that follow from `seed`; none is 0xFF at the end, so that
// trimming trailing 0xFF gives the same bytes back.
Bytes pattern_bytes(size_t size, uint32_t seed);

struct ProgramContents {
    Bytes bytes;  // the program as the packer reads it
    uint32_t offset;
    uint32_t load_address;
    uint32_t status = ActiveAStat;
    uint32_t soft_ver = 0;
};

struct ImageContents {
    Bytes boot2;
    std::vector<ProgramContents> programs;  // entry 0, entry 1, ...
    Bytes third;
    uint32_t third_offset = 0;  // used when `third` is not empty
};

// The image ends with the last sector that anything occupies, at least 0x3000.
Bytes build_image(const ImageContents& contents);

// The demo layout: boot2 of 6000 bytes, APP1 of 20000 at 0x11003000, APP2 of
// 10000 at 0x11010000 with the version flag, a third image of 5000 at 0x20000.
ImageContents demo_contents();

// Lets `edit` change the record stored in `image`, then seals and stores it
// again: for records that are damaged in a way the checksum does not show.
void edit_record(Bytes& image, const std::function<void(sBOOT_MESSAGE&)>& edit);

// Stores `edit`'s changes without resealing.
void edit_record_unsealed(Bytes& image, const std::function<void(sBOOT_MESSAGE&)>& edit);

}  // namespace vantrel
