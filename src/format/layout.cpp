// The download image's map: the fixed offsets, the sector arithmetic, and the
// planner that places APP1, APP2 and the third image and sizes the whole file.
#include "format/layout.h"

namespace vantrel {

namespace {

// The image offset of the first sector after `sectors` program sectors.
uint64_t offset_after(uint64_t sectors) {
    return kApp1Offset + uint64_t{kSectorSize} * sectors;
}

// An XIP image may start at `load_address` when that lies on a sector and no
// lower than the device address of `earliest_offset`. All in 64 bits: a bound
// past 0xFFFFFFFF is simply never reached.
bool xip_address_fits(uint32_t load_address, uint64_t earliest_offset) {
    return load_address >= kXipBase + earliest_offset && load_address % kSectorSize == 0;
}

// Fill sectors in front of an XIP image at `load_address` whose region would
// otherwise start after `sectors_before` program sectors.
uint32_t fill_sectors(uint32_t load_address, uint64_t sectors_before) {
    return static_cast<uint32_t>((load_address - kXipApp1Address) / kSectorSize - sectors_before);
}

}  // namespace

bool is_xip_address(uint32_t load_address) {
    return load_address > kLastNonXipAddress;
}

uint32_t sectors_for(uint32_t bytes) {
    return static_cast<uint32_t>((uint64_t{bytes} + kSectorSize - 1) / kSectorSize);
}

LayoutPlan plan_layout(const LayoutInput& in) {
    LayoutPlan plan;

    if (is_xip_address(in.laod_addr1) && in.laod_addr1 != kXipApp1Address) {
        plan.verdict = LayoutVerdict::App1Rejected;
        return plan;
    }
    plan.sectorCNT1 = sectors_for(in.bin_size1);

    if (in.two_programs) {
        if (is_xip_address(in.laod_addr2)) {
            if (!xip_address_fits(in.laod_addr2, offset_after(plan.sectorCNT1))) {
                plan.verdict = LayoutVerdict::App2Rejected;
                return plan;
            }
            plan.fillCNT = fill_sectors(in.laod_addr2, plan.sectorCNT1);
            plan.fillCNT_from_xip = true;
        }
        plan.sectorCNT2 = sectors_for(in.bin_size2);

        const uint64_t before_third = uint64_t{plan.sectorCNT1} + plan.fillCNT + plan.sectorCNT2;
        if (is_xip_address(in.laod_addr3)) {
            if (!xip_address_fits(in.laod_addr3, offset_after(before_third))) {
                plan.verdict = LayoutVerdict::ThirdRejected;
                return plan;
            }
            plan.fillCNT1 = fill_sectors(in.laod_addr3, before_third);
            plan.fillCNT1_from_xip = true;
        }
        plan.sectorCNT3 = sectors_for(in.bin_size3);

        plan.app2_offset = offset_after(uint64_t{plan.sectorCNT1} + plan.fillCNT);
        plan.third_offset = offset_after(before_third + plan.fillCNT1);
    }
    plan.all_size = offset_after(uint64_t{plan.sectorCNT1} + plan.fillCNT + plan.sectorCNT2 +
                                 plan.fillCNT1 + plan.sectorCNT3);

    // Beyond the address checks: boot2 must end before the boot message, and
    // the whole image must be countable before anything is allocated.
    if (in.bin_size0 > kBoot2Room)
        plan.verdict = LayoutVerdict::Boot2TooLarge;
    else if (plan.all_size > static_cast<uint64_t>(kLargestImage))
        plan.verdict = LayoutVerdict::ImageTooLarge;
    return plan;
}

}  // namespace vantrel
