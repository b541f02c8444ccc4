// The flash's regions: where each part's region starts and ends, the order of
// the refusals, and that programs filling their regions are what the pack's
// planner accepts.
#include "format/flash_layout.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// What a row expects of one region. The end is not stored: it is origin + length, the first
// address after the region.
struct Region {
    std::string name;
    uint32_t origin, length;
};

// One row of the table, used by both parameterised tests below. `limit` is a size or an address
// depending on the verdict, and 0 where the refusal has no bound to tell.
struct FlashCase {
    std::string name;
    FlashLayoutInput in;
    FlashLayoutVerdict verdict;
    uint64_t limit;               // when refused
    std::vector<Region> regions;  // when accepted
};

// An address of 0 stands for "not given", so a row can leave out either part. The sizes and the
// flash size are left as FlashLayoutInput sets them.
FlashLayoutInput places(uint32_t app2, uint32_t third = 0) {
    FlashLayoutInput in;
    in.app2_given = app2 != 0;
    in.app2_address = app2;
    in.third_given = third != 0;
    in.third_address = third;
    return in;
}
// Takes the input by value and returns it, so places, sized and flash nest in one table row. A
// size of 0 means "not given" here, which is why the row for a given size of 0 sets its flag by
// hand.
FlashLayoutInput sized(FlashLayoutInput in, uint64_t app1, uint64_t app2, uint64_t third) {
    in.app1_size_given = app1 != 0;
    in.app1_size = app1;
    in.app2_size_given = app2 != 0;
    in.app2_size = app2;
    in.third_size_given = third != 0;
    in.third_size = third;
    return in;
}
// Unlike the helpers above, this marks the size as given whatever its value.
FlashLayoutInput flash(FlashLayoutInput in, uint64_t size) {
    in.flash_size_given = true;
    in.flash_size = size;
    return in;
}

// Boot2 ends at 0x11002000 and APP1 starts at 0x11003000; the sector between them belongs to no
// region. This must stay above kCases, which copies it while the file's globals are initialised in
// order.
const Region kBoot2 = {"VANTREL_BOOT2", 0x11000000, 0x2000};
constexpr auto OK = FlashLayoutVerdict::Accepted;

// A region without a size runs to the next part or to the flash's end. The window ends at
// 0x12000000, so APP1 alone gets 0x12000000 - 0x11003000 = 0xFFD000; with 4 MiB the end is
// 0x11400000. Sectors are 0x1000 bytes, and each part needs at least one: APP2 at 0x11010000 puts
// the earliest third image at 0x11011000. An APP1 of 0xD001 bytes would end at 0x11010001, one
// byte into APP2, while 0xD000 fits.
const FlashCase kCases[] = {
    {"nothing chosen: APP1 has the window", {}, OK, 0, {kBoot2, {"VANTREL_APP1", 0x11003000, 0xFFD000}}},
    {"APP2 and the third image",
     places(0x11010000, 0x11020000),
     OK,
     0,
     {kBoot2,
      {"VANTREL_APP1", 0x11003000, 0xD000},
      {"VANTREL_APP2", 0x11010000, 0x10000},
      {"VANTREL_THIRD", 0x11020000, 0xFE0000}}},
    {"sizes and a 4 MiB flash",
     flash(sized(places(0x11010000, 0x11020000), 0x8000, 0x1000, 0x1000), 0x400000),
     OK,
     0,
     {kBoot2,
      {"VANTREL_APP1", 0x11003000, 0x8000},
      {"VANTREL_APP2", 0x11010000, 0x1000},
      {"VANTREL_THIRD", 0x11020000, 0x1000}}},
    {"sizes that fill their rooms exactly",
     flash(sized(places(0x11010000, 0x11020000), 0xD000, 0x10000, 0x3E0000), 0x400000),
     OK,
     0,
     {kBoot2,
      {"VANTREL_APP1", 0x11003000, 0xD000},
      {"VANTREL_APP2", 0x11010000, 0x10000},
      {"VANTREL_THIRD", 0x11020000, 0x3E0000}}},
    {"APP2 on APP1's second sector, the earliest",
     places(0x11004000),
     OK,
     0,
     {kBoot2, {"VANTREL_APP1", 0x11003000, 0x1000}, {"VANTREL_APP2", 0x11004000, 0xFFC000}}},
    {"a third image without APP2 is not described", places(0, 0x11020000), OK, 0,
     {kBoot2, {"VANTREL_APP1", 0x11003000, 0xFFD000}}},
    {"flash past the XIP window", flash({}, 0x1001000), FlashLayoutVerdict::FlashTooLarge, 0x1000000, {}},
    {"flash with no sector for APP1", flash({}, 0x3000), FlashLayoutVerdict::FlashTooSmall, 0x4000, {}},
    {"flash off a sector", flash({}, 0x100800), FlashLayoutVerdict::FlashOffSector, 0, {}},
    {"APP2 not an XIP address", places(0x00010000), FlashLayoutVerdict::App2OutsideFlash, 0x12000000, {}},
    {"APP2 at the flash's end", flash(places(0x11400000), 0x400000), FlashLayoutVerdict::App2OutsideFlash,
     0x11400000, {}},
    {"APP2 off a sector", places(0x11010800), FlashLayoutVerdict::App2OffSector, 0, {}},
    {"APP2 on APP1's first sector", places(0x11003000), FlashLayoutVerdict::App2InApp1, 0x11004000, {}},
    {"APP2 over boot2", places(0x11001000), FlashLayoutVerdict::App2InApp1, 0x11004000, {}},
    {"third image past the flash", flash(places(0x11010000, 0x11400000), 0x400000),
     FlashLayoutVerdict::ThirdOutsideFlash, 0x11400000, {}},
    {"third image off a sector", places(0x11010000, 0x11020010), FlashLayoutVerdict::ThirdOffSector, 0, {}},
    {"third image where APP2 starts", places(0x11010000, 0x11010000), FlashLayoutVerdict::ThirdInApp2, 0x11011000,
     {}},
    {"third image before APP2", places(0x11010000, 0x11008000), FlashLayoutVerdict::ThirdInApp2, 0x11011000, {}},
    {"APP1 into APP2", sized(places(0x11010000), 0xD001, 0, 0), FlashLayoutVerdict::App1SizeTooLarge, 0x11010000,
     {}},
    {"APP1 past the flash", flash(sized({}, 0x3FE000, 0, 0), 0x400000), FlashLayoutVerdict::App1SizeTooLarge,
     0x11400000, {}},
    {"APP2 into the third image", sized(places(0x11010000, 0x11020000), 0, 0x10001, 0),
     FlashLayoutVerdict::App2SizeTooLarge, 0x11020000, {}},
    {"third image past the flash's end", flash(sized(places(0x11010000, 0x11020000), 0, 0, 0x3E1000), 0x400000),
     FlashLayoutVerdict::ThirdSizeTooLarge, 0x11400000, {}},
    {"a size of 0", [] {
         // The flag is set and the size left alone, since sized() would read a 0 as no size at
         // all.
         FlashLayoutInput in = places(0x11010000);
         in.app2_size_given = true;
         return in;
     }(),
     FlashLayoutVerdict::ZeroSize, 0, {}},
    // An overlap is told before a size: the places first.
    {"places before sizes", sized(places(0x11010000, 0x11010000), 0xE000, 0, 0), FlashLayoutVerdict::ThirdInApp2,
     0x11011000, {}},
};

// The fixture holds no state; it ties the two tests to the same table, so a new row runs through
// both.
class FlashLayoutCases : public ::testing::TestWithParam<FlashCase> {};

TEST_P(FlashLayoutCases, RegionsOrRefusal) {
    const FlashCase& c = GetParam();
    const FlashLayout layout = plan_flash_layout(c.in);
    // An assertion, because the rest of the test reads the fields that belong to the expected
    // verdict.
    ASSERT_EQ(layout.verdict, c.verdict);
    if (c.verdict != OK) {
        EXPECT_EQ(layout.limit, c.limit);
        // A refusal gives no regions, not even those that were fine before the fault.
        EXPECT_TRUE(layout.regions.empty());
        return;
    }
    // Stops the test on a different count, so the loop cannot index past the end of
    // layout.regions.
    ASSERT_EQ(layout.regions.size(), c.regions.size());
    for (size_t i = 0; i < c.regions.size(); ++i) {
        EXPECT_EQ(layout.regions[i].name, c.regions[i].name);
        EXPECT_EQ(layout.regions[i].origin, c.regions[i].origin) << c.regions[i].name;
        EXPECT_EQ(layout.regions[i].length, c.regions[i].length) << c.regions[i].name;
        // `room` is the space up to the next part or the flash's end, `length` what the region
        // takes of it: an APP1 sized 0x8000 before an APP2 at 0x11010000 has a room of 0xD000.
        EXPECT_LE(layout.regions[i].length, layout.regions[i].room) << c.regions[i].name;
    }
}

// Programs that fill their regions to the last byte, stored at the regions'
// origins, are a layout the pack's planner accepts, within the flash: what
// the link lets through, the pack does not refuse.
TEST_P(FlashLayoutCases, FilledRegionsPack) {
    const FlashCase& c = GetParam();
    const FlashLayout layout = plan_flash_layout(c.in);
    // Refused rows pass here without a check; the test above covers them.
    if (layout.verdict != OK) return;
    const FlashRegion* app2 = flash_region(layout, FlashPart::App2);
    if (!app2) return;  // one program: APP1 runs to the flash's end
    const FlashRegion* third = flash_region(layout, FlashPart::Third);
    // Filled by position, so the order must follow LayoutInput's members: four sizes, then three
    // addresses. A third image that is not there has size 0 and address 0.
    LayoutInput packed = {kBoot2Room,
                          flash_region(layout, FlashPart::App1)->length,
                          app2->length,
                          third ? third->length : 0,
                          kXipApp1Address,
                          app2->origin,
                          third ? third->origin : 0,
                          true};
    // Without a third image its address becomes the end of APP2's room, so the planner still has
    // an upper bound for APP2: 0x11004000 + 0xFFC000 = 0x12000000 in the row that gets here.
    if (!third) packed.laod_addr3 = app2->origin + app2->room;
    const LayoutPlan plan = plan_layout(packed);
    EXPECT_EQ(plan.verdict, LayoutVerdict::Accepted);
    // The plan counts from the start of flash, the regions in addresses, so kXipBase is taken off
    // before comparing.
    EXPECT_EQ(plan.app2_offset, app2->origin - kXipBase);
    if (third) {
        EXPECT_EQ(plan.third_offset, third->origin - kXipBase);
        // The third image is filled to its last byte, so this catches a pack that would grow
        // beyond the flash the layout was made for.
        EXPECT_LE(plan.all_size, layout.flash_size);
    }
}

// Test names may hold letters, digits and underscores, so other characters become '_': "a size of
// 0" runs as a_size_of_0. Names must stay unique after that, so two rows must differ in more than
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, FlashLayoutCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FlashCase>& info) {
                             std::string name;
                             // The cast is needed because isalnum is undefined for a negative
                             // char.
                             for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace

}  // namespace vantrel
