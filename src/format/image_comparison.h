// Two download images compared in the image's own terms: the boot message
// words that differ, and for each region of the layout where the bytes differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/byte_range.h"
#include "support/byte_source.h"
#include "support/image_pair_hash.h"

namespace vantrel {

// What a stretch of one image holds by its layout.
enum class PartKind { Boot2, BootMessage, Program, Fill, ThirdImage };

struct ImagePart {
    PartKind kind = PartKind::Fill;
    size_t entry = 0;  // Program: the record's entry
    char slot = 'A';   // Program: the copy, 'A' or 'B'
};

bool operator==(const ImagePart& a, const ImagePart& b);
bool operator!=(const ImagePart& a, const ImagePart& b);

// "boot2", "boot message", "entry 0 (APP1)", "entry 2 B copy", "fill", "third image".
std::string part_name(const ImagePart& part);


// Runs of differing bytes listed per region; the rest are only counted.
constexpr size_t kListedRanges = 4;

// A stretch of both images, inside the shorter one, that holds one part in
// A and one in B (the same part unless their layouts differ there).
struct RegionComparison {
    ImagePart in_a;
    ImagePart in_b;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t differing = 0;         // bytes that differ
    uint64_t first = 0;             // the first of them, when differing > 0
    uint64_t last = 0;              // the last of them
    std::vector<ByteRange> ranges;  // the first kListedRanges runs of differing bytes
    uint64_t more_ranges = 0;       // the runs after those
};

// A word of the boot message that differs.
struct FieldDifference {
    uint64_t offset;  // in the image
    size_t entry;     // kParamUnitCount for ParamCrc32 and RESERVED1
    const char* name;
    uint32_t a;
    uint32_t b;
};

// The bytes the longer image has past the end of the shorter one.
struct ExtraBytes {
    char image = 0;  // 'A' or 'B', the longer; 0 when both are as long
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t not_ff = 0;        // bytes other than 0xFF among them
    uint64_t first_not_ff = 0;  // the first and last of those, when not_ff > 0
    uint64_t last_not_ff = 0;
};

struct ImageComparison {
    uint64_t size_a = 0;
    uint64_t size_b = 0;
    bool records_compared = false;          // both hold the whole boot message
    std::vector<FieldDifference> fields;    // in stored order
    std::vector<RegionComparison> regions;  // all of [0, the shorter size), in file order
    ExtraBytes extra;
    // The 4096-byte sectors (by offset, adjacent ones joined, in image order)
    // in which B differs from A: within both images, and past A's end where
    // B holds a byte other than 0xFF (what erased flash holds there). Past
    // B's end nothing is said of A's sectors: `extra` names them.
    std::vector<ByteRange> changed_sectors;

    uint64_t differing_bytes() const;  // over the regions; the extra bytes not counted
    uint64_t changed_sector_bytes() const;  // the bytes of changed_sectors, whole sectors
    bool identical() const { return size_a == size_b && differing_bytes() == 0; }
};

// Reads each image once, front to back, a window at a time (and before that
// at most the 0xFF run in front of each third image), so the memory it takes
// does not grow with the images. Every byte read is also given to `hashes`,
// when given, in order: A's to A's hash and B's to B's, so each gets the whole
// image; a window the two have alike is given once, for both. When a.failed()
// or b.failed() afterwards, the comparison is not about the real images.
ImageComparison compare_images(ByteSource& a, ByteSource& b, ImagePairHash* hashes = nullptr);

}  // namespace vantrel
