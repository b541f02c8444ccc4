// Fuzzes the layout planner: the verdict and the plan are re-derived here in
// image offsets, and an accepted plan is checked for what the image relies on.
//
// Input, 29 bytes (missing bytes read as 0):
//   0   bin_size0 .. bin_size3   four little-endian words, the top bit dropped
//   16  laod_addr1 .. laod_addr3 three little-endian words, any value
//   28  mode                     bit 0 set: two programs
#include <cinttypes>
#include <cstddef>
#include <cstdint>

#include "format/layout.h"
#include "fuzz_support.h"

namespace vantrel {

namespace {

const char* verdict_name(LayoutVerdict verdict) {
    switch (verdict) {
        case LayoutVerdict::Accepted: return "Accepted";
        case LayoutVerdict::App1Rejected: return "App1Rejected";
        case LayoutVerdict::App2Rejected: return "App2Rejected";
        case LayoutVerdict::ThirdRejected: return "ThirdRejected";
        case LayoutVerdict::Boot2TooLarge: return "Boot2TooLarge";
        case LayoutVerdict::ImageTooLarge: return "ImageTooLarge";
    }
    return "?";
}

// What the planner must produce, worked out from where each image starts
// rather than from fill counts. Everything in 64 bits: nothing wraps here.
struct Expected {
    LayoutVerdict verdict = LayoutVerdict::Accepted;
    bool placed = false;  // the address checks passed and the offsets mean something
    uint64_t app1_sectors = 0, app2_sectors = 0, third_sectors = 0;
    uint64_t app2_offset = 0, third_offset = 0, end = 0;
};

// Inputs larger than a signed 32-bit count are refused before planning.
constexpr uint32_t kLargestInput = INT32_MAX;

uint64_t region_end(uint64_t sectors_from_app1) {
    return kApp1Offset + uint64_t{kSectorSize} * sectors_from_app1;
}

uint64_t sectors(uint32_t bytes) { return (uint64_t{bytes} + kSectorSize - 1) / kSectorSize; }

bool is_xip(uint32_t address) { return address >= kXipBase; }

// An XIP image may start at its address's offset when that is on a sector
// and not before `earliest`.
bool xip_fits(uint32_t address, uint64_t earliest) {
    const uint64_t offset = uint64_t{address} - kXipBase;
    return offset >= earliest && offset % kSectorSize == 0;
}

Expected expect(const LayoutInput& in) {
    Expected e;
    if (is_xip(in.laod_addr1) && in.laod_addr1 != kXipBase + kApp1Offset) {
        e.verdict = LayoutVerdict::App1Rejected;
        return e;
    }
    e.app1_sectors = sectors(in.bin_size1);
    e.end = region_end(e.app1_sectors);
    if (in.two_programs) {
        if (is_xip(in.laod_addr2) && !xip_fits(in.laod_addr2, e.end)) {
            e.verdict = LayoutVerdict::App2Rejected;
            return e;
        }
        e.app2_offset = is_xip(in.laod_addr2) ? in.laod_addr2 - kXipBase : e.end;
        e.app2_sectors = sectors(in.bin_size2);
        e.end = e.app2_offset + uint64_t{kSectorSize} * e.app2_sectors;

        if (is_xip(in.laod_addr3) && !xip_fits(in.laod_addr3, e.end)) {
            e.verdict = LayoutVerdict::ThirdRejected;
            return e;
        }
        e.third_offset = is_xip(in.laod_addr3) ? in.laod_addr3 - kXipBase : e.end;
        e.third_sectors = sectors(in.bin_size3);
        e.end = e.third_offset + uint64_t{kSectorSize} * e.third_sectors;
    }
    e.placed = true;
    if (in.bin_size0 > kBoot2Room)
        e.verdict = LayoutVerdict::Boot2TooLarge;
    else if (e.end > static_cast<uint64_t>(kLargestImage))
        e.verdict = LayoutVerdict::ImageTooLarge;
    return e;
}

// An accepted plan, checked on its own terms: the regions in file order, none
// sharing a sector, every input inside its region and the file, every XIP
// image at its address's offset.
void check_accepted(const LayoutInput& in, const LayoutPlan& plan) {
    struct Region {
        const char* name;
        uint64_t offset;
        uint64_t sectors;
        uint32_t bytes;
        bool used;
        bool xip;
        uint32_t address;
    };
    const Region regions[] = {
        {"APP1", plan.app1_offset, plan.sectorCNT1, in.bin_size1, true, is_xip(in.laod_addr1),
         in.laod_addr1},
        {"APP2", plan.app2_offset, plan.sectorCNT2, in.bin_size2, in.two_programs,
         is_xip(in.laod_addr2), in.laod_addr2},
        {"third image", plan.third_offset, plan.sectorCNT3, in.bin_size3, in.two_programs,
         is_xip(in.laod_addr3), in.laod_addr3},
    };
    FUZZ_CHECK(plan.app1_offset == kApp1Offset, "APP1 at 0x%" PRIx64, plan.app1_offset);
    FUZZ_CHECK(in.bin_size0 <= kBoot2Room, "boot2 of %u bytes accepted", in.bin_size0);

    uint64_t previous_end = kApp1Offset;
    for (const Region& r : regions) {
        if (!r.used) continue;
        FUZZ_CHECK(r.offset % kSectorSize == 0, "%s at 0x%" PRIx64 ", off a sector", r.name,
                   r.offset);
        FUZZ_CHECK(r.offset >= previous_end,
                   "%s at 0x%" PRIx64 " shares a sector with the region ending at 0x%" PRIx64,
                   r.name, r.offset, previous_end);
        FUZZ_CHECK(r.bytes <= uint64_t{kSectorSize} * r.sectors,
                   "%s: %u bytes in %" PRIu64 " sectors", r.name, r.bytes, r.sectors);
        FUZZ_CHECK(r.offset + r.bytes <= plan.all_size,
                   "%s ends at 0x%" PRIx64 ", past all_size 0x%" PRIx64, r.name,
                   r.offset + r.bytes, plan.all_size);
        if (r.xip)
            FUZZ_CHECK(r.offset == uint64_t{r.address} - kXipBase,
                       "XIP %s for 0x%08x at offset 0x%" PRIx64, r.name, r.address, r.offset);
        previous_end = r.offset + uint64_t{kSectorSize} * r.sectors;
    }
    FUZZ_CHECK(plan.all_size == previous_end,
               "all_size 0x%" PRIx64 ", the last region ends at 0x%" PRIx64, plan.all_size,
               previous_end);
    FUZZ_CHECK(plan.all_size <= static_cast<uint64_t>(kLargestImage),
               "all_size 0x%" PRIx64 " accepted", plan.all_size);

    // The fill counts say the same as the offsets.
    const uint64_t before_app2 = uint64_t{plan.sectorCNT1} + plan.fillCNT;
    FUZZ_CHECK(plan.app2_offset == (in.two_programs ? region_end(before_app2) : 0),
               "APP2 at 0x%" PRIx64 " with sectorCNT1 %u, fillCNT %u", plan.app2_offset,
               plan.sectorCNT1, plan.fillCNT);
    const uint64_t before_third =
        uint64_t{plan.sectorCNT1} + plan.fillCNT + plan.sectorCNT2 + plan.fillCNT1;
    FUZZ_CHECK(plan.third_offset == (in.two_programs ? region_end(before_third) : 0),
               "third image at 0x%" PRIx64 " after %" PRIu64 " sectors", plan.third_offset,
               before_third);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes bytes{data, size};
    LayoutInput in;
    in.bin_size0 = bytes.word() & kLargestInput;
    in.bin_size1 = bytes.word() & kLargestInput;
    in.bin_size2 = bytes.word() & kLargestInput;
    in.bin_size3 = bytes.word() & kLargestInput;
    in.laod_addr1 = bytes.word();
    in.laod_addr2 = bytes.word();
    in.laod_addr3 = bytes.word();
    in.two_programs = (bytes.byte() & 1) != 0;
    std::snprintf(fuzz_input_text, sizeof fuzz_input_text,
                  "sizes %u %u %u %u, laod_addr 0x%08x 0x%08x 0x%08x, %s", in.bin_size0,
                  in.bin_size1, in.bin_size2, in.bin_size3, in.laod_addr1, in.laod_addr2,
                  in.laod_addr3, in.two_programs ? "two programs" : "one program");

    const LayoutPlan plan = plan_layout(in);
    const Expected e = expect(in);

    FUZZ_CHECK(plan.verdict == e.verdict, "verdict %s, expected %s", verdict_name(plan.verdict),
               verdict_name(e.verdict));

    // Whatever the verdict, the size that would be allocated is the true one:
    // the sum of the counts taken in 64 bits, or 0 when no layout was made.
    const uint64_t counted = uint64_t{plan.sectorCNT1} + plan.fillCNT + plan.sectorCNT2 +
                             plan.fillCNT1 + plan.sectorCNT3;
    if (!e.placed) {
        FUZZ_CHECK(plan.all_size == 0, "all_size 0x%" PRIx64 " after an address rejection",
                   plan.all_size);
        return 0;
    }
    FUZZ_CHECK(plan.all_size == region_end(counted),
               "all_size 0x%" PRIx64 ", the counts give 0x%" PRIx64, plan.all_size,
               region_end(counted));
    FUZZ_CHECK(plan.all_size == e.end, "all_size 0x%" PRIx64 ", expected 0x%" PRIx64,
               plan.all_size, e.end);
    FUZZ_CHECK(plan.sectorCNT1 == e.app1_sectors && plan.sectorCNT2 == e.app2_sectors &&
                   plan.sectorCNT3 == e.third_sectors,
               "sector counts %u %u %u, expected %" PRIu64 " %" PRIu64 " %" PRIu64,
               plan.sectorCNT1, plan.sectorCNT2, plan.sectorCNT3, e.app1_sectors, e.app2_sectors,
               e.third_sectors);
    FUZZ_CHECK(plan.app2_offset == e.app2_offset && plan.third_offset == e.third_offset,
               "APP2 at 0x%" PRIx64 ", third at 0x%" PRIx64 "; expected 0x%" PRIx64 ", 0x%" PRIx64,
               plan.app2_offset, plan.third_offset, e.app2_offset, e.third_offset);
    FUZZ_CHECK(plan.fillCNT_from_xip == (in.two_programs && is_xip(in.laod_addr2)) &&
                   plan.fillCNT1_from_xip == (in.two_programs && is_xip(in.laod_addr3)),
               "fill lines flagged %d %d", plan.fillCNT_from_xip, plan.fillCNT1_from_xip);
    if (!plan.fillCNT_from_xip)
        FUZZ_CHECK(plan.fillCNT == 0, "fillCNT %u without an XIP APP2", plan.fillCNT);
    if (!plan.fillCNT1_from_xip)
        FUZZ_CHECK(plan.fillCNT1 == 0, "fillCNT1 %u without an XIP third image", plan.fillCNT1);

    if (plan.verdict == LayoutVerdict::Accepted) check_accepted(in, plan);
    return 0;
}

}  // namespace vantrel
