// The image buffer: every size gives that many usable bytes, laid out for
// huge pages, and a tight address space still gets one; releasing pages
// while the image is written out keeps every byte around them.
#include "support/image_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

uint8_t pattern(size_t i) { return static_cast<uint8_t>(i * 131 + 7); }

// Fills every byte, then reads every byte back.
::testing::AssertionResult holds_every_byte(const ImageBuffer& image) {
    for (size_t i = 0; i < image.size(); ++i) image.data()[i] = pattern(i);
    for (size_t i = 0; i < image.size(); ++i)
        if (image.data()[i] != pattern(i)) return ::testing::AssertionFailure() << "byte " << i;
    return ::testing::AssertionSuccess();
}

TEST(ImageBuffer, GivesEverySizeItsBytesOnAHugePageBoundary) {
    const size_t huge = size_t{2} << 20;
    for (const size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{0xD9000}, huge, huge + 1,
                              (size_t{5} << 20) + 3}) {
        ImageBuffer image(size);
        ASSERT_TRUE(image) << size;
        EXPECT_NE(image.data(), nullptr);
        EXPECT_EQ(image.size(), size);
        EXPECT_TRUE(holds_every_byte(image)) << size;
#if defined(__linux__)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data()) % huge, 0u) << size;
#endif
        image.release();
        EXPECT_FALSE(image);
        EXPECT_EQ(image.size(), 0u);
        image.release();  // a second release does nothing
    }
}

#if defined(__linux__)
// The address space this process has mapped, in bytes.
size_t mapped_now() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(ImageBuffer, FitsAnAddressSpaceTooTightForTheAlignedBlock) {
    // The aligned block needs the image rounded up to huge pages plus one
    // more (6 MiB here); the limit leaves room for the image itself only.
    // Two buffers in turn: the first must give all of its memory back.
    const size_t size = (size_t{3} << 20) + 5;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t room = mapped_now() + size + (size_t{512} << 10);
        const rlimit limit = {room, room};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
        for (int round = 0; round < 2; ++round) {
            ImageBuffer image(size);
            if (!image) _exit(11 + round);
            if (!holds_every_byte(image)) _exit(13);
        }
        // Beyond the limit: no buffer, and no crash.
        ImageBuffer too_large(size_t{64} << 20);
        _exit(too_large || too_large.size() != 0 ? 14 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 limit, 11/12 first/second buffer missing, 13 bytes, 14 no refusal";
}
#endif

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
        ImageBuffer image(size);
        ASSERT_TRUE(image);
        uint8_t* const buffer = image.data();
        for (size_t i = 0; i < size; ++i) buffer[i] = pattern(i);
        release_image_pages(buffer + r.start, r.length);
        for (size_t i = 0; i < r.start; ++i)
            ASSERT_EQ(buffer[i], pattern(i)) << "byte " << i << " before " << r.start;
        for (size_t i = r.start + r.length; i < size; ++i)
            ASSERT_EQ(buffer[i], pattern(i)) << "byte " << i << " after " << r.start << "+" << r.length;
        // Released memory can be written and read again.
        std::memset(buffer + r.start, 0x5A, r.length);
        for (size_t i = r.start; i < r.start + r.length; ++i) ASSERT_EQ(buffer[i], 0x5A) << "byte " << i;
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

}  // namespace vantrel
