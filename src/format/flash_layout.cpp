// The flash's regions from the fixed offsets and a project's addresses.
#include "format/flash_layout.h"

namespace vantrel {

namespace {

bool on_sector(uint32_t address) {
    return (address - kXipBase) % kSectorSize == 0;
}

FlashLayout refused(FlashLayoutVerdict verdict, uint64_t limit = 0) {
    FlashLayout layout;
    layout.verdict = verdict;
    layout.limit = limit;
    return layout;
}

}  // namespace

FlashLayout plan_flash_layout(const FlashLayoutInput& input) {
    const uint64_t flash = input.flash_size_given ? input.flash_size : kXipWindowSize;
    if (flash > kXipWindowSize) return refused(FlashLayoutVerdict::FlashTooLarge, kXipWindowSize);
    if (flash < uint64_t{kApp1Offset} + kSectorSize)
        return refused(FlashLayoutVerdict::FlashTooSmall, uint64_t{kApp1Offset} + kSectorSize);
    if (flash % kSectorSize != 0) return refused(FlashLayoutVerdict::FlashOffSector);
    const uint64_t flash_end = kXipBase + flash;
    const bool app2 = input.app2_given;
    const bool third = app2 && input.third_given;

    if (app2) {
        if (input.app2_address < kXipBase || input.app2_address >= flash_end)
            return refused(FlashLayoutVerdict::App2OutsideFlash, flash_end);
        if (!on_sector(input.app2_address)) return refused(FlashLayoutVerdict::App2OffSector);
        if (input.app2_address < kXipApp1Address + kSectorSize)
            return refused(FlashLayoutVerdict::App2InApp1, kXipApp1Address + kSectorSize);
    }
    if (third) {
        if (input.third_address < kXipBase || input.third_address >= flash_end)
            return refused(FlashLayoutVerdict::ThirdOutsideFlash, flash_end);
        if (!on_sector(input.third_address)) return refused(FlashLayoutVerdict::ThirdOffSector);
        if (input.third_address < uint64_t{input.app2_address} + kSectorSize)
            return refused(FlashLayoutVerdict::ThirdInApp2, uint64_t{input.app2_address} + kSectorSize);
    }
    if ((input.app1_size_given && input.app1_size == 0) || (app2 && input.app2_size_given && input.app2_size == 0) ||
        (third && input.third_size_given && input.third_size == 0))
        return refused(FlashLayoutVerdict::ZeroSize);

    const uint64_t app1_end = app2 ? input.app2_address : flash_end;
    const uint64_t app2_end = third ? input.third_address : flash_end;
    if (input.app1_size_given && kXipApp1Address + input.app1_size > app1_end)
        return refused(FlashLayoutVerdict::App1SizeTooLarge, app1_end);
    if (app2 && input.app2_size_given && input.app2_address + input.app2_size > app2_end)
        return refused(FlashLayoutVerdict::App2SizeTooLarge, app2_end);
    if (third && input.third_size_given && input.third_address + input.third_size > flash_end)
        return refused(FlashLayoutVerdict::ThirdSizeTooLarge, flash_end);

    FlashLayout layout;
    layout.flash_size = flash;
    const auto add = [&layout](FlashPart part, const char* name, uint64_t origin, uint64_t end, bool sized,
                               uint64_t size) {
        const uint32_t room = static_cast<uint32_t>(end - origin);
        layout.regions.push_back(
            {part, name, static_cast<uint32_t>(origin), sized ? static_cast<uint32_t>(size) : room, room});
    };
    add(FlashPart::Boot2, "VANTREL_BOOT2", kXipBase + kBoot2Offset, kXipBase + kBoot2Offset + kBoot2Room, false, 0);
    add(FlashPart::App1, "VANTREL_APP1", kXipApp1Address, app1_end, input.app1_size_given, input.app1_size);
    if (app2)
        add(FlashPart::App2, "VANTREL_APP2", input.app2_address, app2_end, input.app2_size_given, input.app2_size);
    if (third)
        add(FlashPart::Third, "VANTREL_THIRD", input.third_address, flash_end, input.third_size_given,
            input.third_size);
    return layout;
}

const FlashRegion* flash_region(const FlashLayout& layout, FlashPart part) {
    for (const FlashRegion& region : layout.regions)
        if (region.part == part) return &region;
    return nullptr;
}

}  // namespace vantrel
