// A download image given as Intel HEX or S-records, as `pack --format` writes
// it: turned back into the image's bytes, from its base, 0xFF where no record falls.
#include "format/record_image.h"

#include "format/intel_hex.h"
#include "format/layout.h"
#include "format/srecord.h"

namespace {

constexpr uint8_t kErasedFlash = 0xFF;

}  // namespace

LoadedContents read_record_image(const uint8_t* text, size_t size, FileFormat format, bool has_base, uint32_t base) {
    ContentsShape shape;
    shape.largest_span = static_cast<uint64_t>(kLargestImage);
    shape.span_owner = "a download image";
    shape.gap_fill = kErasedFlash;
    shape.has_start = has_base;
    shape.start = base;
    return format == FileFormat::SRecord ? read_srecord(text, size, shape) : read_intel_hex(text, size, shape);
}
