// A stretch of an image by offset: what differs, what a partial image holds.
#pragma once

#include <cstdint>

namespace vantrel {

struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};

}  // namespace vantrel
