// The whole flash described once: where each part of the download image may
// lie, as bounded regions for the programs' links, from the format's fixed
// offsets and the addresses a project chooses for APP2 and the third image.
#pragma once

#include <cstdint>
#include <vector>

#include "format/layout.h"

namespace vantrel {

// What a project chooses; every address is an XIP address (the device's view
// of the flash), every size in bytes.
struct FlashLayoutInput {
    bool app2_given = false;
    uint32_t app2_address = 0;
    bool third_given = false;  // only with app2
    uint32_t third_address = 0;
    bool app1_size_given = false;
    uint64_t app1_size = 0;
    bool app2_size_given = false;
    uint64_t app2_size = 0;
    bool third_size_given = false;
    uint64_t third_size = 0;
    bool flash_size_given = false;
    uint64_t flash_size = kXipWindowSize;
};

// The checks in the order they are made; the first that fails is the verdict.
enum class FlashLayoutVerdict {
    Accepted,
    FlashTooLarge,    // the flash is larger than the XIP window
    FlashTooSmall,    // the flash ends before APP1's first sector does
    FlashOffSector,   // the flash is not a whole number of sectors
    App2OutsideFlash, // APP2's address is below the XIP base or at or past the flash's end
    App2OffSector,    // APP2 does not start on a sector
    App2InApp1,       // APP2 starts before APP1's first sector ends
    ThirdOutsideFlash,
    ThirdOffSector,
    ThirdInApp2,      // the third image starts before APP2's first sector ends
    App1SizeTooLarge, // APP1_SIZE runs into APP2 (or past the flash's end)
    App2SizeTooLarge, // APP2_SIZE runs into the third image (or past the flash's end)
    ThirdSizeTooLarge,
    ZeroSize,         // a size given as 0
};

enum class FlashPart { Boot2, App1, App2, Third };

struct FlashRegion {
    FlashPart part;
    const char* name;  // "VANTREL_APP2": the linker's region, the symbols' stem
    uint32_t origin;
    uint32_t length;
    // The room up to the next part (or the flash's end); `length` is less
    // when a size was given.
    uint32_t room;
};

struct FlashLayout {
    FlashLayoutVerdict verdict = FlashLayoutVerdict::Accepted;
    // When refused: the region whose room it is about, and that room's end
    // (the next part's address, or the flash's end).
    uint64_t limit = 0;
    uint64_t flash_size = kXipWindowSize;
    // The regions for the linker in flash order: boot2, APP1, then APP2 and
    // the third image when described. The boot message is a fixed record,
    // no program's region.
    std::vector<FlashRegion> regions;
};

// Pure: no console, no files.
FlashLayout plan_flash_layout(const FlashLayoutInput& input);

// The region of `part`, or null when the layout has none.
const FlashRegion* flash_region(const FlashLayout& layout, FlashPart part);

}  // namespace vantrel
