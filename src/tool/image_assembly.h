// Building the download image in memory and writing it out: the boot message
// entries, the inputs over 0xFF, the XIP word reversal, checksums and the seal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/boot_message.h"
#include "format/layout.h"
#include "tool/arguments.h"

// The entry of one program: Status 1 (ActiveAStat) for a non-zero status, else
// 0; the SoftVer flag for an XIP program whose status is 2 to 127.
ProgramEntry program_entry(int8_t status, uint32_t load_address, uint32_t offset, uint32_t length);

// A stretch of the image that an input fills.
struct ImageSpan {
    uint64_t offset;
    uint64_t length;
};

// Sets every byte of `image` to 0xFF except those inside `spans`, which must
// be in ascending order, not overlapping, and inside the image.
void fill_outside(uint8_t* image, uint64_t image_size, const ImageSpan* spans, size_t count);

// The last stage of the run: builds the image of an accepted plan, writes it
// to args.des and reports each step on the console. Ends the run itself on a
// failure; returns once the file is written and the buffer released.
void assemble_image(const Arguments& args, const LayoutInput& sizes, const LayoutPlan& plan);
