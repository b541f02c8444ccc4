// What diff and verify tell: the two images named with their size, format and
// digest, what differs between them, and the renderings as text and JSON.
#pragma once

#include <cstdint>
#include <string>

#include "format/image_comparison.h"

// diff compares two images; verify an image (A) with what its inputs give
// (B), where A may be longer when every byte past B is 0xFF: a read-back of
// the whole flash.
enum class ComparisonKind { Diff, Verify };

struct ComparedImage {
    std::string name;    // the path as given, or what the bytes are
    std::string format;  // "raw"
    uint64_t size = 0;
    std::string sha256;  // 64 hex digits
};

struct ComparisonReport {
    ComparisonKind kind = ComparisonKind::Diff;
    ComparedImage a;
    ComparedImage b;
    ImageComparison comparison;

    // diff: the images are identical. verify: A holds exactly B, then
    // nothing or only 0xFF.
    bool matches() const;
    // verify: A is longer than B by 0xFF bytes only.
    bool erased_tail() const;
};

std::string render_comparison_text(const ComparisonReport& report);

// One JSON object, laid out as the inspection's.
std::string render_comparison_json(const ComparisonReport& report);
