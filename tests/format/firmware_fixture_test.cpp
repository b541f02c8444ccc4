// The readers on a real toolchain's files: a Cortex-M firmware compiled by
// clang and linked by ld.lld in several layouts, each ELF and Intel HEX file
// converted and compared with llvm-objcopy's binary byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/firmware_input.h"
#include "firmware_fixture.h"

namespace vantrel {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& name) {
    std::ifstream file(kFirmwareDir + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot read " << kFirmwareDir << "/" << name;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Each layout and the lowest load address its linker script gives.
struct Layout {
    const char* name;
    uint32_t lowest_address;
};

const Layout kLayouts[] = {
    {"xip_app1", 0x11003000},      // flash in place; .data loaded after the code
    {"xip_app2", 0x11040000},      // another XIP address
    {"xip_gap", 0x11003000},       // a table 0x6000 into flash, a gap of zeros before it
    {"low_flash", 0x00010000},     // non-XIP, below 1 MiB: Intel HEX by segment addresses
    {"ram", 0x20010000},           // linked to run from RAM
    {"xip_gap_app2", 0x11040000},  // the gap further up
    {"xip_near", 0x11004000},      // the sector after a one-sector APP1
    {"xip_third", 0x11100000},     // 1 MiB into flash
    {"flash_zero", 0x00000000},    // linked at 0
    {"below_xip", 0x10FF0000},     // the highest non-XIP flash
    {"sram", 0x00400000},          // linked to run from RAM at a non-XIP address
};

void expect_converted(const std::string& file, FileFormat format, uint32_t address, const Bytes& expected) {
    SCOPED_TRACE(file);
    const Bytes bytes = read_file(file);
    const ConvertedInput input = convert_input(bytes.data(), bytes.size());
    EXPECT_EQ(input.format, format);
    ASSERT_TRUE(input.ok) << describe_fault(input.fault);
    EXPECT_TRUE(input.has_address);
    EXPECT_EQ(input.load_address, address) << std::hex << input.load_address;
    ASSERT_EQ(input.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), input.data())) << "bytes differ from llvm-objcopy's";
}

TEST(FirmwareFixture, ElfAndHexGiveObjcopysBinary) {
    SKIP_WITHOUT_TOOLCHAIN();
    for (const Layout& layout : kLayouts) {
        const std::string name = layout.name;
        const Bytes binary = read_file(name + ".bin");
        ASSERT_FALSE(binary.empty()) << name;
        const Recognition raw = recognise_input(binary.data(), binary.size());
        EXPECT_EQ(raw.verdict, InputVerdict::Program) << name;
        EXPECT_EQ(raw.format, FileFormat::Raw) << name;
        expect_converted(name + ".elf", FileFormat::Elf, layout.lowest_address, binary);
        expect_converted(name + ".hex", FileFormat::IntelHex, layout.lowest_address, binary);
    }
}

TEST(FirmwareFixture, SRecordsFromObjcopyGiveItsBinary) {
    SKIP_WITHOUT_TOOLCHAIN();
#ifndef VANTREL_FIRMWARE_SREC
    GTEST_SKIP() << "no binutils objcopy was found when the build was configured";
#else
    for (const Layout& layout : kLayouts) {
        const std::string name = layout.name;
        expect_converted(name + ".srec", FileFormat::SRecord, layout.lowest_address, read_file(name + ".bin"));
    }
#endif
}

TEST(FirmwareFixture, GapIsFilledWithZeros) {
    SKIP_WITHOUT_TOOLCHAIN();
    // The table lies 0x6000 bytes into flash: the zeros before it are part of
    // the bytes, as objcopy writes them.
    const Bytes binary = read_file("xip_gap.bin");
    ASSERT_GT(binary.size(), 0x6000u);
    EXPECT_EQ(binary[0x5FFF], 0);
    EXPECT_EQ(binary[0x6000], 0xEF);  // 0xdeadbeef, little-endian
}

// Initialised data loaded at its RAM address rather than after the code:
// the contents would run from flash to RAM, and are refused with the range.
TEST(FirmwareFixture, ContentsSpreadFromFlashToRamAreRefused) {
    SKIP_WITHOUT_TOOLCHAIN();
    for (const char* name : {"wide.elf", "wide.hex"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = read_file(name);
        const ConvertedInput input = convert_input(bytes.data(), bytes.size());
        EXPECT_NE(input.format, FileFormat::Raw);
        ASSERT_FALSE(input.ok);
        const std::string fault = describe_fault(input.fault);
        EXPECT_NE(fault.find("0x11010000"), std::string::npos) << fault;
        EXPECT_NE(fault.find("0x2000"), std::string::npos) << fault;
        EXPECT_TRUE(input.converted.empty());
    }
}

TEST(FirmwareFixture, Elf64GivesTheSameBytes) {
    SKIP_WITHOUT_TOOLCHAIN();
#ifndef VANTREL_FIRMWARE_ELF64
    GTEST_SKIP() << "no objcopy that writes elf64-little was found when the build was configured";
#endif
    const Bytes elf64 = read_file("xip_app1_64.elf");
    ASSERT_GT(elf64.size(), 5u);
    EXPECT_EQ(elf64[4], 2) << "not a 64-bit file";
    expect_converted("xip_app1_64.elf", FileFormat::Elf, 0x11003000, read_file("xip_app1.bin"));
}

TEST(FirmwareFixture, TruncatedFilesAreRefused) {
    SKIP_WITHOUT_TOOLCHAIN();
    // Every cut of the ELF file that keeps its magic loses its section
    // headers, at its end; every cut of the HEX file loses its end-of-file
    // record, but for the line end after it.
    const struct {
        const char* name;
        size_t shortest;
    } files[] = {{"xip_app1.elf", 4}, {"xip_app1.hex", 1}};
    for (const auto& [name, shortest] : files) {
        const Bytes whole = read_file(name);
        size_t last = whole.size();
        while (last > 0 && (whole[last - 1] == '\n' || whole[last - 1] == '\r'))
            --last;
        for (size_t size = shortest; size < last; ++size) {
            const ConvertedInput input = convert_input(whole.data(), size);
            ASSERT_FALSE(input.ok) << name << " cut to " << size << " bytes";
            ASSERT_NE(input.format, FileFormat::Raw) << name << " cut to " << size << " bytes";
        }
    }
}

}  // namespace

}  // namespace vantrel
