// The packer's warning for a linker's file stored byte for byte: told by
// content, one line naming the file, what it is and what to do instead.
#include "tool/input_warning.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {

namespace {

std::string warning_for(const char* path, const std::string& bytes) {
    return linker_file_warning(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(InputWarning, NamesEachFormatWithItsConversion) {
    const struct {
        const char* path;
        std::string bytes;
        const char* warning;
    } cases[] = {
        {"app1.elf", std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(100, '\0'),
         "vantrel_bootloader2_tool: warning: app1.elf is an ELF file; it is stored byte for byte, not as the "
         "program it holds. Pack it with 'vantrel_image pack', which reads ELF files, or convert it first: "
         "'objcopy -O binary app1.elf app1.bin'"},
        {"fw/app2.hex", ":020000041100E9\r\n:00000001FF\r\n",
         "vantrel_bootloader2_tool: warning: fw/app2.hex is an Intel HEX file; it is stored byte for byte, not as "
         "the program it holds. Pack it with 'vantrel_image pack', which reads Intel HEX files, or convert it "
         "first: 'objcopy -I ihex -O binary fw/app2.hex fw/app2.bin'"},
        {"fw/third.srec", "S00600004844521B\nS1070000DEADBEEFC4\nS9030000FC\n",
         "vantrel_bootloader2_tool: warning: fw/third.srec is an S-record file; it is stored byte for byte, not as "
         "the program it holds. Pack it with 'vantrel_image pack', which reads S-record files, or convert it "
         "first: 'objcopy -I srec -O binary fw/third.srec fw/third.bin'"},
        // Only the first bytes of a long file are looked at: a record cut
        // short at their end still tells the format.
        {"app1.s19", "S1130000" + std::string(32, '0'),
         "vantrel_bootloader2_tool: warning: app1.s19 is an S-record file; it is stored byte for byte, not as the "
         "program it holds. Pack it with 'vantrel_image pack', which reads S-record files, or convert it first: "
         "'objcopy -I srec -O binary app1.s19 app1.bin'"},
    };
    for (const auto& c : cases) EXPECT_EQ(warning_for(c.path, c.bytes), c.warning) << c.path;
}

TEST(InputWarning, TheConvertedFileNeverNamesTheInput) {
    const std::string elf = std::string("\x7f" "ELF", 4) + std::string(60, '\0');
    const struct {
        const char* path;
        const char* command_end;  // how the objcopy command ends
    } cases[] = {
        {"app1.bin", "app1.bin app1.bin.bin'"},  // an ELF file named .bin
        {"firmware", "firmware firmware.bin'"},
        {"build.d/firmware", "build.d/firmware build.d/firmware.bin'"},  // a dot in a folder's name only
        {"out\\app.axf", "out\\app.axf out\\app.bin'"},
    };
    for (const auto& c : cases) {
        const std::string warning = warning_for(c.path, elf);
        const std::string end = c.command_end;
        ASSERT_GE(warning.size(), end.size()) << c.path;
        EXPECT_EQ(warning.substr(warning.size() - end.size()), end) << warning;
    }
}

TEST(InputWarning, ARawFileHasNone) {
    EXPECT_EQ(warning_for("app1.bin", std::string(4096, '\xff')), "");
    EXPECT_EQ(warning_for("app1.bin", ""), "");
    EXPECT_EQ(warning_for("app1.elf", "ELF\x7f but not its magic"), "") << "told by content, not by name";
    EXPECT_EQ(warning_for("notes.txt", "boot2 sample\nboot2 sample\n"), "");
    // Records below a comment are not a linker's file: the packer says
    // nothing of them, as of any other text it stores.
    EXPECT_EQ(warning_for("app1.hex", "; linker output\n:020000041100E9\n:0430000001020304C2\n:00000001FF\n"), "");
}

}  // namespace

}  // namespace vantrel
