// The pure pieces of the assembly: each program's entry, and laying the 0xFF
// background only where no input lands.
#include "tool/image_assembly.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks program_entry and fill_outside on small hand-written cases. One test runs a table of
// status bytes and load addresses through program_entry and compares five fields of the result.
// The fill tests start from a zeroed buffer, so a 0xFF byte was written by the fill and a 0x00
// byte was left alone.
TEST(ProgramEntry, StatusAndVersionFlag) {
    const struct {
        int8_t status;
        uint32_t address;
        uint32_t Status, SoftVer;
    } cases[] = {
        {1, 0x11003000, ActiveAStat, 0},
        {2, 0x11003000, ActiveAStat, kSoftVerFlag},
        {127, 0x11003000, ActiveAStat, kSoftVerFlag},
        {-1, 0x11003000, ActiveAStat, 0},  // ff: active, but not greater than 1
        {-128, 0x11003000, ActiveAStat, 0},
        {0, 0x11003000, eInvalidStat, 0},
        {2, 0x10000000, ActiveAStat, 0},  // non-XIP never carries the flag
        {-68, 0x11010000, ActiveAStat, 0},
    };
    for (const auto& c : cases) {
        const ProgramEntry e = program_entry(c.status, c.address, 0x3000, 20000);
        // int() makes the status print as a number, as an int8_t would stream as a character.
        EXPECT_EQ(e.Status, c.Status) << int(c.status);
        EXPECT_EQ(e.SoftVer, c.SoftVer) << int(c.status) << " at " << std::hex << c.address;
        EXPECT_EQ(e.AAddr, 0x3000u);
        EXPECT_EQ(e.ALen, 20000u);
        EXPECT_EQ(e.ALoadAddr, c.address);
    }
}

TEST(FillOutside, LeavesInputSpansAndFillsTheRest) {
    std::vector<uint8_t> image(40, 0x00);
    // The empty span {10, 0} shares its start with {10, 5}, and {30, 10} ends exactly at the
    // buffer's 40 bytes, so bytes 3 to 9 and 15 to 29 get filled.
    const ImageSpan spans[] = {{0, 3}, {10, 0}, {10, 5}, {30, 10}};
    fill_outside(image.data(), image.size(), spans, 4);
    for (size_t i = 0; i < image.size(); ++i) {
        const bool inside = i < 3 || (i >= 10 && i < 15) || i >= 30;
        EXPECT_EQ(image[i], inside ? 0x00 : 0xFF) << "byte " << i;
    }
}

TEST(FillOutside, NoSpansFillsEverything) {
    std::vector<uint8_t> image(17, 0x00);
    fill_outside(image.data(), image.size(), nullptr, 0);
    EXPECT_EQ(image, std::vector<uint8_t>(17, 0xFF));
}

}  // namespace
