// Writes the download image's layout for firmware builds, from the packer's
// own constants: the linker-script include vantrel_layout.ld (memory regions
// and symbols, for GNU ld and ld.lld) and vantrelLayout.cmake (the same
// numbers as CMake variables, which the CMake package includes). Run by the
// build; not installed.
//
//   vantrel_layout_files LINKER_SCRIPT CMAKE_FILE
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "format/boot_message.h"
#include "format/layout.h"

namespace vantrel {

namespace {

constexpr char kProgram[] = "vantrel_layout_files";

struct Constant {
    const char* name;
    uint32_t value;
    bool address;  // shown as 0x and eight digits; a size in decimal for CMake
    const char* meaning;
};

constexpr uint32_t kApp1Room = kXipWindowSize - kApp1Offset;

// One list for both files, so the symbols and the variables cannot differ.
constexpr Constant kConstants[] = {
    {"VANTREL_XIP_BASE", kXipBase, true, "where the device sees the flash's first byte"},
    {"VANTREL_XIP_SIZE", kXipWindowSize, false, "the XIP window that the regions below lie in"},
    {"VANTREL_SECTOR_SIZE", kSectorSize, false, "every program and the third image start on a sector"},
    {"VANTREL_BOOT2_ADDRESS", kXipBase + kBoot2Offset, true, "boot2, the flash's first bytes"},
    {"VANTREL_BOOT2_SIZE", kBoot2Room, false, "the most boot2 may take"},
    {"VANTREL_BOOT_MESSAGE_ADDRESS", kXipBase + kBootMessageOffset, true, "the boot message record"},
    {"VANTREL_BOOT_MESSAGE_SIZE", static_cast<uint32_t>(kBootMessageSize), false, "its length"},
    {"VANTREL_APP1_ADDRESS", kXipApp1Address, true, "where an XIP APP1 must start"},
    {"VANTREL_APP1_SIZE", kApp1Room, false, "from there to the end of the XIP window"},
};

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

std::string linker_script() {
    std::string text =
        "/* vantrel_layout.ld: the download image's layout for the linker, from the\n"
        "   packer's own constants (made by the build of vantrel_image; do not edit).\n"
        "\n"
        "   In a program's linker script, with -L <VANTREL_LINKER_SCRIPT_DIR>:\n"
        "\n"
        "     INCLUDE vantrel_layout.ld\n"
        "     REGION_ALIAS(\"FLASH\", VANTREL_BOOT2)   (boot2; VANTREL_APP1 for APP1)\n"
        "\n"
        "   A boot2 longer than VANTREL_BOOT2 then fails the link with the linker's\n"
        "   own message that the region overflowed. APP1 must start at the region's\n"
        "   origin; its script says so with\n"
        "\n"
        "     ASSERT(ADDR(.vectors) == ORIGIN(VANTREL_APP1), \"APP1 must start at the origin of VANTREL_APP1\")\n"
        "\n"
        "   naming its first section. APP2 and the third image go on a sector of\n"
        "   their own after APP1 (VANTREL_SECTOR_SIZE). */\n"
        "MEMORY\n"
        "{\n";
    text += "  VANTREL_BOOT2 (rx) : ORIGIN = " + hex(kXipBase + kBoot2Offset) + ", LENGTH = " + hex(kBoot2Room) + "\n";
    text += "  VANTREL_APP1 (rx) : ORIGIN = " + hex(kXipApp1Address) + ", LENGTH = " + hex(kApp1Room) + "\n";
    text += "}\n\n";
    for (const Constant& constant : kConstants) {
        text += std::string(constant.name) + " = " + hex(constant.value) + ";  /* " + constant.meaning + " */\n";
    }
    return text;
}

std::string cmake_file() {
    std::string text =
        "# The download image's layout, from the packer's own constants (made by\n"
        "# the build of vantrel_image; do not edit). Included by vantrelConfig.cmake:\n"
        "# addresses as 0x and eight hexadecimal digits, sizes in bytes.\n";
    for (const Constant& constant : kConstants) {
        std::string value = constant.address ? hex(constant.value) : std::to_string(constant.value);
        text += "set(" + std::string(constant.name) + " " + value + ")  # " + constant.meaning + "\n";
    }
    return text;
}

bool write_file(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

}  // namespace vantrel

int main(int argc, char** argv) {
    using namespace vantrel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LINKER_SCRIPT CMAKE_FILE\n", kProgram);
        return 2;
    }
    if (!write_file(argv[1], linker_script()) || !write_file(argv[2], cmake_file())) {
        std::fprintf(stderr, "%s: error: cannot write %s or %s\n", kProgram, argv[1], argv[2]);
        return 1;
    }
    return 0;
}
