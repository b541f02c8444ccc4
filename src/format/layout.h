// The download image's map: the fixed offsets, the sector arithmetic, and the
// planner that places APP1, APP2 and the third image and sizes the whole file.
#pragma once

#include <cstdint>

namespace vantrel {

// Image offsets and sizes that the device's bootloader and flash map fix.
constexpr uint32_t kBoot2Offset = 0x0000;        // boot2 is the flash's first byte
constexpr uint32_t kBoot2Room = 0x2000;          // bytes boot2 may take before the record
constexpr uint32_t kBootMessageOffset = 0x2000;  // the 256-byte boot message record
constexpr uint32_t kApp1Offset = 0x3000;         // APP1, and the first sector of the programs
constexpr uint32_t kSectorSize = 4096;           // the unit of placement

// The device sees flash byte 0 at kXipBase. A load address above
// kLastNonXipAddress is an XIP address and names the image offset
// address - kXipBase; APP1, when XIP, must be at kXipApp1Address.
constexpr uint32_t kXipBase = 0x11000000;
constexpr uint32_t kLastNonXipAddress = 0x10FFFFFF;
constexpr uint32_t kXipApp1Address = kXipBase + kApp1Offset;
// The window's size as a program's linker sees the flash: 16 MiB, what a
// flash address of three bytes reaches. The planner sets XIP addresses no
// upper bound of its own; this is the room the linker-script include gives
// APP1 (kXipApp1Address to the window's end).
constexpr uint32_t kXipWindowSize = 0x01000000;

// The largest image the run can count: all_size is a signed 32-bit count.
constexpr int64_t kLargestImage = INT32_MAX;

bool is_xip_address(uint32_t load_address);

// Sectors taken by `bytes`, rounded up; 0 bytes take none.
uint32_t sectors_for(uint32_t bytes);

struct LayoutInput {
    uint32_t bin_size0;  // boot2
    uint32_t bin_size1;  // APP1
    uint32_t bin_size2;  // APP2, used in two-program mode only
    uint32_t bin_size3;  // third image, used in two-program mode only
    uint32_t laod_addr1;
    uint32_t laod_addr2;
    uint32_t laod_addr3;
    bool two_programs;
};

// Checks are made in this order; the first that fails is the verdict.
enum class LayoutVerdict {
    Accepted,
    App1Rejected,   // XIP APP1 not at kXipApp1Address
    App2Rejected,   // XIP APP2 inside APP1 or off a sector boundary
    ThirdRejected,  // XIP third image before the end of APP2's region or off a sector
    Boot2TooLarge,  // boot2 longer than kBoot2Room
    ImageTooLarge,  // all_size beyond kLargestImage
};

struct LayoutPlan {
    LayoutVerdict verdict = LayoutVerdict::Accepted;
    uint32_t sectorCNT1 = 0;
    uint32_t fillCNT = 0;
    uint32_t sectorCNT2 = 0;
    uint32_t fillCNT1 = 0;
    uint32_t sectorCNT3 = 0;
    // A fill count computed from an XIP address is reported on the console;
    // these say which ones were, in the order they were computed.
    bool fillCNT_from_xip = false;
    bool fillCNT1_from_xip = false;
    // Offsets and the total in 64 bits, so that an oversized layout shows the
    // size it would need rather than a wrapped one.
    uint64_t app1_offset = kApp1Offset;
    uint64_t app2_offset = 0;
    uint64_t third_offset = 0;
    uint64_t all_size = 0;
};

// Pure: no console, no files. Values of checks that were not reached stay 0.
LayoutPlan plan_layout(const LayoutInput& input);

}  // namespace vantrel
