// The layout planner: placement, fill sectors, the order of the address
// checks, and the refusals that keep wrapped sizes away from the allocation.
#include "format/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {

namespace {

constexpr LayoutVerdict OK = LayoutVerdict::Accepted;

// A row holds one planner input and the whole plan expected from it. A refused row lists what was
// worked out before the refusal, so the zeros after that point pin the order of the checks.
struct PlanCase {
    std::string name;
    LayoutInput in;
    LayoutVerdict verdict;
    // Whole 4096-byte sectors, in flash order: APP1, fill, APP2, fill, third image. APP1 of 20000
    // bytes takes 5, which from 0x3000 ends at 0x8000.
    uint32_t sectorCNT1, fillCNT, sectorCNT2, fillCNT1, sectorCNT3;
    // True when an XIP address set the fill, even to nothing: with APP2 at 0x11008000 the fill is
    // 0 and the flag is still true.
    bool fill_from_xip, fill1_from_xip;
    // 64 bits wide because two images of 0x7FFFF000 bytes after 0x3000 end at 0x100001000, which
    // 32 bits would cut to 0x1000.
    uint64_t app2_offset, third_offset, all_size;
};

// boot2 6000 bytes, APP1 20000 (5 sectors), APP2 10000 (3), third 5000 (2).
LayoutInput overview(uint32_t addr2 = 0x11010000, uint32_t addr3 = 0x11020000) {
    // Four sizes, then three addresses, then the two-program flag. By default APP2 lands at
    // 0x10000, 8 sectors past APP1's end at 0x8000; it ends at 0x13000, so 13 fill sectors lead to
    // the third image at 0x20000 and the total is 0x22000.
    return {6000, 20000, 10000, 5000, 0x11003000, addr2, addr3, true};
}

// Works on its own copy and leaves the third address alone: with size 0 the 13 fill sectors before
// 0x20000 stay, and the image ends there.
LayoutInput with_third_size(LayoutInput in, uint32_t size) {
    in.bin_size3 = size;
    return in;
}

// The flag is false, so APP2 and the third image take no part; a row of the table gives them
// unusable addresses to show that they are not judged.
LayoutInput one_program(uint32_t size1, uint32_t addr1 = 0x11003000) {
    return {100, size1, 0, 0, addr1, 0, 0, false};
}

TEST(PlanLayout, Cases) {
    // App1Rejected leaves every count at zero, App2Rejected keeps APP1's sectors, and
    // ThirdRejected also keeps APP2's fill and sectors, all three with a total of 0. Boot2TooLarge
    // and ImageTooLarge come after the sums, so their rows carry a full total.
    const PlanCase cases[] = {
        {"one program", one_program(20000), OK, 5, 0, 0, 0, 0, false, false, 0, 0, 0x8000},
        {"APP1 of one sector", one_program(4096), OK, 1, 0, 0, 0, 0, false, false, 0, 0, 0x4000},
        {"APP1 one byte over a sector", one_program(4097), OK, 2, 0, 0, 0, 0, false, false, 0, 0, 0x5000},
        {"empty APP1", one_program(0), OK, 0, 0, 0, 0, 0, false, false, 0, 0, 0x3000},
        {"APP1 non-XIP", one_program(20000, 0x10000000), OK, 5, 0, 0, 0, 0, false, false, 0, 0, 0x8000},
        {"APP1 at the last non-XIP address", one_program(1, 0x10FFFFFF), OK, 1, 0, 0, 0, 0, false, false, 0, 0,
         0x4000},
        {"APP1 XIP elsewhere", one_program(20000, 0x11004000), LayoutVerdict::App1Rejected, 0, 0, 0, 0, 0, false,
         false, 0, 0, 0},
        {"APP1 at the XIP base", one_program(20000, 0x11000000), LayoutVerdict::App1Rejected, 0, 0, 0, 0, 0,
         false, false, 0, 0, 0},
        {"one program ignores APP2 and third", {100, 20000, 0, 0, 0x11003000, 0x11003800, 0x11000000, false}, OK,
         5, 0, 0, 0, 0, false, false, 0, 0, 0x8000},
        {"overview", overview(), OK, 5, 8, 3, 13, 2, true, true, 0x10000, 0x20000, 0x22000},
        {"APP2 right after APP1", overview(0x11008000, 0x11020000), OK, 5, 0, 3, 21, 2, true, true, 0x8000,
         0x20000, 0x22000},
        {"APP2 inside APP1", overview(0x11007000), LayoutVerdict::App2Rejected, 5, 0, 0, 0, 0, false, false, 0, 0,
         0},
        {"APP2 off a sector", overview(0x11008800), LayoutVerdict::App2Rejected, 5, 0, 0, 0, 0, false, false, 0,
         0, 0},
        {"third inside APP2", overview(0x11010000, 0x11012000), LayoutVerdict::ThirdRejected, 5, 8, 3, 0, 0, true,
         false, 0, 0, 0},
        {"third inside APP2's fill", overview(0x11010000, 0x1100B000), LayoutVerdict::ThirdRejected, 5, 8, 3, 0,
         0, true, false, 0, 0, 0},
        {"third off a sector", overview(0x11010000, 0x11020010), LayoutVerdict::ThirdRejected, 5, 8, 3, 0, 0, true,
         false, 0, 0, 0},
        {"third right after APP2", overview(0x11010000, 0x11013000), OK, 5, 8, 3, 0, 2, true, true, 0x10000,
         0x13000, 0x15000},
        {"empty third", with_third_size(overview(), 0), OK, 5, 8, 3, 13, 0, true, true, 0x10000, 0x20000, 0x20000},
        {"both non-XIP", overview(0x10000000, 0x0), OK, 5, 0, 3, 0, 2, false, false, 0x8000, 0xB000, 0xD000},
        {"APP2 non-XIP, third XIP after it", {6000, 20000, 10000, 5000, 0x11003000, 0x100, 0x1100B000, true}, OK,
         5, 0, 3, 0, 2, false, true, 0x8000, 0xB000, 0xD000},
        {"APP2 non-XIP, third XIP inside it", {6000, 20000, 10000, 5000, 0x11003000, 0x100, 0x1100A000, true},
         LayoutVerdict::ThirdRejected, 5, 0, 3, 0, 0, false, false, 0, 0, 0},
        // The third image's bound lies beyond 0xFFFFFFFF: it must not wrap
        // around and let 0x11020000 through.
        {"bound past 32 bits", {6000, 20000, 8192, 5000, 0x11003000, 0xFFFFF000, 0x11020000, true},
         LayoutVerdict::ThirdRejected, 5, 978935, 2, 0, 0, true, false, 0, 0, 0},
        {"boot2 fills its room", {0x2000, 20000, 0, 0, 0x11003000, 0, 0, false}, OK, 5, 0, 0, 0, 0, false, false,
         0, 0, 0x8000},
        {"boot2 one byte too long", {0x2001, 20000, 0, 0, 0x11003000, 0, 0, false}, LayoutVerdict::Boot2TooLarge,
         5, 0, 0, 0, 0, false, false, 0, 0, 0x8000},
        // An XIP address near the top puts APP2 past what a signed count holds.
        {"image past 2 GiB", {0, 20000, 8192, 0, 0x11003000, 0xFFFFF000, 0, true}, LayoutVerdict::ImageTooLarge, 5,
         978935, 2, 0, 0, true, false, 0xEEFFF000, 0xEF001000, 0xEF001000},
        {"largest countable image", {0, 0, 4096, 0, 0x11003000, 0x11000000u + 0x7FFFE000u, 0, true}, OK, 0,
         0x7FFFB, 1, 0, 0, true, false, 0x7FFFE000, 0x7FFFF000, 0x7FFFF000},
        {"inputs together past 2 GiB", {0, 0x7FFFF000, 0x7FFFF000, 0, 0x11003000, 0, 0, true},
         LayoutVerdict::ImageTooLarge, 0x7FFFF, 0, 0x7FFFF, 0, 0, false, false, 0x7FFFF000ull + 0x3000,
         0xFFFFE000ull + 0x3000, 0xFFFFE000ull + 0x3000},
        {"boot2 is judged before the total", {0x3000, 0, 0x7FFFF000, 0x7FFFF000, 0, 0, 0, true},
         LayoutVerdict::Boot2TooLarge, 0, 0, 0x7FFFF, 0, 0x7FFFF, false, false, 0x3000, 0x7FFFF000ull + 0x3000,
         0xFFFFE000ull + 0x3000},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutPlan plan = plan_layout(c.in);
        EXPECT_EQ(plan.verdict, c.verdict);
        EXPECT_EQ(plan.sectorCNT1, c.sectorCNT1);
        EXPECT_EQ(plan.fillCNT, c.fillCNT);
        EXPECT_EQ(plan.sectorCNT2, c.sectorCNT2);
        EXPECT_EQ(plan.fillCNT1, c.fillCNT1);
        EXPECT_EQ(plan.sectorCNT3, c.sectorCNT3);
        EXPECT_EQ(plan.fillCNT_from_xip, c.fill_from_xip);
        EXPECT_EQ(plan.fillCNT1_from_xip, c.fill1_from_xip);
        // Holds for every verdict, refusals included, so it needs no column in the table.
        EXPECT_EQ(plan.app1_offset, kApp1Offset);
        // Offsets count only when there are two programs and the total was reached. Address
        // refusals have a total of 0 and are skipped here; size refusals are still compared. A
        // total that is wrongly 0 does not slip by, as the check after this block catches it.
        if (c.in.two_programs && plan.all_size != 0) {
            EXPECT_EQ(plan.app2_offset, c.app2_offset);
            EXPECT_EQ(plan.third_offset, c.third_offset);
        }
        EXPECT_EQ(plan.all_size, c.all_size);
    }
}

// Walks all 16 pairs of 0 to 3 fill sectors. With fill2 = 2 and gap3 = 1, APP2 goes to 0xA000,
// ends at 0xD000, and the third image goes to 0xE000.
TEST(PlanLayout, XipImagesLandWhereTheirAddressPoints) {
    for (uint32_t fill2 = 0; fill2 < 4; ++fill2) {
        for (uint32_t gap3 = 0; gap3 < 4; ++gap3) {
            // 0x8000 is where APP1's 5 sectors end, the lowest place APP2 may take; fill2 = 0
            // tests that bound itself.
            const uint32_t addr2 = kXipBase + 0x8000 + fill2 * kSectorSize;
            // APP2's 10000 bytes round up to 3 sectors, so gap3 = 0 puts the third image directly
            // behind them.
            const uint32_t addr3 = addr2 + 3 * kSectorSize + gap3 * kSectorSize;
            const LayoutPlan plan = plan_layout({6000, 20000, 10000, 5000, kXipApp1Address, addr2, addr3, true});
            ASSERT_EQ(plan.verdict, OK);
            EXPECT_EQ(plan.app2_offset, addr2 - kXipBase);
            EXPECT_EQ(plan.third_offset, addr3 - kXipBase);
            EXPECT_EQ(plan.fillCNT, fill2);
            EXPECT_EQ(plan.fillCNT1, gap3);
        }
    }
}

TEST(SectorsFor, RoundsUp) {
    EXPECT_EQ(sectors_for(0), 0u);
    EXPECT_EQ(sectors_for(1), 1u);
    EXPECT_EQ(sectors_for(4096), 1u);
    EXPECT_EQ(sectors_for(4097), 2u);
    // Adding 4095 in 32 bits would wrap to 0xFFE and give 0 sectors, so the rounding has to
    // survive the largest size.
    EXPECT_EQ(sectors_for(0xFFFFFFFF), 0x100000u);
}

TEST(IsXipAddress, StartsAbove0x10FFFFFF) {
    EXPECT_FALSE(is_xip_address(0));
    EXPECT_FALSE(is_xip_address(0x10FFFFFF));
    EXPECT_TRUE(is_xip_address(0x11000000));
    // There is no upper limit here: an address near the top counts as XIP, and it is left to the
    // planner's total to refuse the image.
    EXPECT_TRUE(is_xip_address(0xFFFFFFFF));
}

}  // namespace

}  // namespace vantrel
