// Releasing pages of the image buffer while it is written out: only whole
// pages inside the range go, every byte around it stays, the buffer stays
// usable.
#include "support/image_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint8_t pattern(size_t i) { return static_cast<uint8_t>(i * 131 + 7); }

TEST(ReleaseImagePages, LeavesEveryByteOutsideTheRange) {
    const size_t size = (9 << 20) + 123;  // huge pages and small ones
    struct Range {
        size_t start;
        size_t length;
    };
    const Range ranges[] = {
        {0, size},                  // all of it
        {1, size - 2},              // all but the first and last byte
        {4095, 4098},               // across two page boundaries, no whole page
        {1000, (5 << 20) + 77},     // unaligned at both ends
        {2 << 20, 2 << 20},         // one huge page exactly
        {size - 5000, 5000},        // the tail
        {12345, 0},                 // nothing
    };
    for (const Range& r : ranges) {
        uint8_t* buffer = allocate_image_buffer(size);
        ASSERT_NE(buffer, nullptr);
        for (size_t i = 0; i < size; ++i) buffer[i] = pattern(i);
        release_image_pages(buffer + r.start, r.length);
        for (size_t i = 0; i < r.start; ++i)
            ASSERT_EQ(buffer[i], pattern(i)) << "byte " << i << " before " << r.start;
        for (size_t i = r.start + r.length; i < size; ++i)
            ASSERT_EQ(buffer[i], pattern(i)) << "byte " << i << " after " << r.start << "+" << r.length;
        // Released memory can be written and read again.
        std::memset(buffer + r.start, 0x5A, r.length);
        for (size_t i = r.start; i < r.start + r.length; ++i) ASSERT_EQ(buffer[i], 0x5A) << "byte " << i;
        release_image_buffer(buffer);
    }
}

TEST(ReleaseImagePages, LeavesNeighbouringHeapBlocksAlone) {
    // Blocks smaller than a page share pages with other allocations.
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < 64; ++i) blocks.emplace_back(3000 + 97 * i, static_cast<uint8_t>(i));
    release_image_pages(blocks[20].data(), blocks[20].size());
    release_image_pages(blocks[40].data() + 1, blocks[40].size() - 1);
    for (int i = 0; i < 64; ++i) {
        if (i == 20 || i == 40) continue;
        for (uint8_t b : blocks[i]) ASSERT_EQ(b, i) << "block " << i;
    }
    EXPECT_EQ(blocks[40][0], 40);
}

}  // namespace
