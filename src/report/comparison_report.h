// What diff and verify tell: the two images named with their size, format and
// digest, what differs between them, and the renderings as text and JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/image_comparison.h"
#include "support/image_identity.h"

namespace vantrel {

// diff compares two images; verify an image (A) with what its inputs give
// (B), where A may be longer when every byte past B is 0xFF: a read-back of
// the whole flash.
enum class ComparisonKind { Diff, Verify };

struct ComparedImage {
    std::string name;    // the path as given, or what the bytes are
    std::string format;  // "raw", or the records' format name
    ImageIdentity identity;  // of the image's bytes, however the file holds them
    // The file itself, as sha256sum sees it: the image's bytes, or the text
    // of the records the image was read from.
    bool from_records = false;
    uint64_t file_size = 0;
    std::string file_sha256;
};

struct ComparisonReport {
    ComparisonKind kind = ComparisonKind::Diff;
    ComparedImage a;
    ComparedImage b;
    ImageComparison comparison;
    // diff --changed: the file the changed sectors were written into, and
    // its form ("Intel HEX", "S-record"); empty when none was asked for.
    std::string changed_file;
    std::string changed_format;

    // diff: the images are identical. verify: A holds exactly B, then
    // nothing or only 0xFF.
    bool matches() const;
    // verify: A is longer than B by 0xFF bytes only.
    bool erased_tail() const;
};

std::string render_comparison_text(const ComparisonReport& report);

// The note verify adds for an image read from records that leave out whole
// sectors inside the programs (`sectors`, by offset, in image order): which
// they are and why they matter. "" when there are none.
std::string uncovered_sectors_note(const std::vector<ByteRange>& sectors);

// One JSON object, laid out as the inspection's.
std::string render_comparison_json(const ComparisonReport& report);

}  // namespace vantrel
