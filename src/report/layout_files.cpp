// The layout's files: one list of numbers for the linker's symbols, the C
// defines and the CMake variables, so that the three cannot differ.
#include "report/layout_files.h"

#include <cinttypes>
#include <vector>

#include "format/boot_message.h"
#include "report/text_format.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

struct Constant {
    std::string name;
    uint64_t value;
    bool address;  // shown as 0x and eight digits; a size in decimal outside the linker script
    std::string meaning;
};

const char* region_meaning(FlashPart part) {
    switch (part) {
    case FlashPart::Boot2:
        return "boot2, the flash's first bytes";
    case FlashPart::App1:
        return "APP1, the first program";
    case FlashPart::App2:
        return "APP2, the second program";
    case FlashPart::Third:
        return "the third image";
    }
    return "";
}

std::vector<Constant> constants(const FlashLayout& layout) {
    std::vector<Constant> list = {
        {"VANTREL_XIP_BASE", kXipBase, true, "where the device sees the flash's first byte"},
        {"VANTREL_XIP_SIZE", kXipWindowSize, false, "the XIP window that the regions lie in"},
        {"VANTREL_FLASH_SIZE", layout.flash_size, false, "the flash the regions end in"},
        {"VANTREL_SECTOR_SIZE", kSectorSize, false, "every program and the third image start on a sector"},
    };
    for (const FlashRegion& region : layout.regions) {
        const std::string stem = region.name;
        list.push_back({stem + "_ADDRESS", region.origin, true, region_meaning(region.part)});
        list.push_back({stem + "_SIZE", region.length, false,
                        region.part == FlashPart::Boot2 ? "the most boot2 may take"
                        : region.length == region.room  ? "to the next part or the flash's end"
                                                        : "the size given for it"});
        if (region.part == FlashPart::Boot2) {
            list.push_back({"VANTREL_BOOT_MESSAGE_ADDRESS", kXipBase + kBootMessageOffset, true,
                            "the boot message record"});
            list.push_back({"VANTREL_BOOT_MESSAGE_SIZE", kBootMessageSize, false, "its length"});
        }
    }
    return list;
}

std::string decimal_or_hex(const Constant& constant) {
    return constant.address ? hex32(constant.value) : std::to_string(constant.value);
}

}  // namespace

std::string render_linker_script(const FlashLayout& layout, const std::string& file_name) {
    std::string text;
    appendf(text,
            "/* %s: the download image's layout for the linker, from the packer's own\n"
            "   constants (written by vantrel_image; do not edit).\n"
            "\n"
            "   In a program's linker script, with this file's folder given by -L:\n"
            "\n"
            "     INCLUDE %s\n"
            "     REGION_ALIAS(\"FLASH\", VANTREL_APP1)   (the program's own region)\n"
            "\n"
            "   A program that does not fit its region fails the link with the\n"
            "   linker's own message naming the region. A program must start at its\n"
            "   region's origin; its script says so with\n"
            "\n"
            "     ASSERT(ADDR(.vectors) == ORIGIN(VANTREL_APP1), \"APP1 must start at the origin of VANTREL_APP1\")\n"
            "\n"
            "   naming its first section. */\n"
            "MEMORY\n"
            "{\n",
            file_name.c_str(), file_name.c_str());
    for (const FlashRegion& region : layout.regions)
        appendf(text, "  %s (rx) : ORIGIN = %s, LENGTH = %s\n", region.name, hex32(region.origin).c_str(),
                hex32(region.length).c_str());
    text += "}\n\n";
    for (const Constant& constant : constants(layout))
        appendf(text, "%s = %s;  /* %s */\n", constant.name.c_str(), hex32(constant.value).c_str(),
                constant.meaning.c_str());
    return text;
}

std::string render_c_header(const FlashLayout& layout) {
    std::string text =
        "/* The download image's layout, from the packer's own constants (written by\n"
        "   vantrel_image; do not edit): addresses as the device sees them, sizes in\n"
        "   bytes. The same numbers as the linker-script include's symbols. */\n"
        "#ifndef VANTREL_FLASH_LAYOUT_H\n"
        "#define VANTREL_FLASH_LAYOUT_H\n"
        "\n";
    for (const Constant& constant : constants(layout))
        appendf(text, "#define %s %s  /* %s */\n", constant.name.c_str(), decimal_or_hex(constant).c_str(),
                constant.meaning.c_str());
    return text + "\n#endif\n";
}

std::string render_cmake_variables(const FlashLayout& layout) {
    std::string text =
        "# The download image's layout, from the packer's own constants (written by\n"
        "# vantrel_image; do not edit): addresses as 0x and eight hexadecimal digits,\n"
        "# sizes in bytes.\n";
    for (const Constant& constant : constants(layout))
        appendf(text, "set(%s %s)  # %s\n", constant.name.c_str(), decimal_or_hex(constant).c_str(),
                constant.meaning.c_str());
    return text;
}

std::string render_layout_table(const FlashLayout& layout) {
    std::string text = "Region         First       Last        Length\n";
    for (const FlashRegion& region : layout.regions)
        appendf(text, "%-14s %s  %s  %" PRIu32 "\n", region.name, hex32(region.origin).c_str(),
                hex32(uint64_t{region.origin} + region.length - 1).c_str(), region.length);
    appendf(text, "Flash          %s  %s  %" PRIu64 "\n", hex32(kXipBase).c_str(),
            hex32(kXipBase + layout.flash_size - 1).c_str(), layout.flash_size);
    return text;
}

}  // namespace vantrel
