// The packing core: where each input lands in the image buffer, the 0xFF
// background around them, and the finishing of an image whose inputs are in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/boot_message.h"
#include "format/byte_range.h"
#include "format/layout.h"

namespace vantrel {

// The inputs of an image in file order: boot2, APP1, then with two programs
// APP2 and the third image.
enum InputSlot : size_t { kBoot2Input = 0, kApp1Input = 1, kApp2Input = 2, kThirdInput = 3 };
constexpr size_t kInputSlotCount = 4;

// A stretch of the image that an input fills.
struct ImageSpan {
    uint64_t offset;
    uint64_t length;
};

// Where the inputs of an accepted plan land, in file order; `count` is 2 with
// one program and 4 with two.
struct InputSpans {
    ImageSpan span[kInputSlotCount] = {};
    size_t count = 0;
};

InputSpans input_spans(const LayoutInput& sizes, const LayoutPlan& plan);

// What an update of some parts writes (`parts`: bits 1 << InputSlot), in
// whole sectors, in image order, adjacent ones joined: the boot message's
// sector always; boot2's whole room in front of it; a program's or the third
// image's sectors. A part of no bytes adds nothing.
std::vector<ByteRange> update_sectors(const LayoutInput& sizes, const LayoutPlan& plan, unsigned parts);

// Sets every byte of `image` to 0xFF except those inside `spans`, which must
// be in ascending order, not overlapping, and inside the image.
void fill_outside(uint8_t* image, uint64_t image_size, const ImageSpan* spans, size_t count);

// What the packer is told about each program beyond its size and address: the
// status argument (the low 8 bits, read as signed).
struct ProgramStatuses {
    int8_t status1;  // APP1
    int8_t status2;  // APP2, used with two programs only
};

// The entry of one program: Status 1 (ActiveAStat) for a non-zero status, else
// 0; the SoftVer flag for an XIP program whose status is 2 to 127.
ProgramEntry program_entry(int8_t status, uint32_t load_address, uint32_t offset, uint32_t length);

// Finishes an image of plan.all_size bytes whose inputs already stand at
// their spans over the 0xFF background: fills entry 0 (and entry 1 with two
// programs) of `record`, reverses the words of XIP programs, sets each
// program's ACheck over its bytes as stored, seals the record and stores it
// at kBootMessageOffset. Returns false, with the reason in `error` and the
// image untouched, when the plan was not accepted or `image_size` is not the
// plan's size.
bool finish_image(const LayoutInput& sizes, const LayoutPlan& plan, const ProgramStatuses& statuses, uint8_t* image,
                  uint64_t image_size, sBOOT_MESSAGE& record, std::string* error);

// Puts the `length` bytes of the input in `slot` at `at`; returns "" or what
// went wrong.
using PlaceInput = std::function<std::string(InputSlot slot, uint8_t* at, uint64_t length)>;

// The one pack sequence, which every packer runs: over an image of
// plan.all_size bytes, the 0xFF background where no input lands, each input
// put in place by `place` in file order (boot2, APP1, then with two programs
// APP2 and the third image), then finish_image. Returns "" or the first
// problem, `place`'s own or the finishing's.
std::string pack_image(const LayoutInput& sizes, const LayoutPlan& plan, const ProgramStatuses& statuses,
                       uint8_t* image, sBOOT_MESSAGE& record, const PlaceInput& place);

}  // namespace vantrel
