// The ELF reader on small executables built in memory: which contents are
// taken and where they land, and every damaged header refused with its offset.
#include "format/elf_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "elf_builder.h"

namespace vantrel {

namespace {

using Bytes = std::vector<uint8_t>;

LoadedContents read(const Bytes& bytes) {
    return read_elf(bytes.data(), bytes.size());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes zeros(size_t length) {
    return Bytes(length, 0);
}

// A program as a linker lays one out for this device: code and constants in
// flash from 0x11003000, initialised data linked for RAM at 0x20000000 whose
// load image follows the code in flash, zeroed data in RAM, and a comment
// that is not loaded.
TestElf firmware(bool is64 = false) {
    // Many tests change this program by index. Segment 0 holds .vectors and .text, segment 1 holds
    // .data and segment 2 holds .bss. Reordering them would silently aim those changes at other
    // headers.
    TestElf elf;
    elf.is64 = is64;
    elf.sections = {
        {".vectors", kProgBits, kAlloc, 0x11003000, byte_run(8, 0x10)},
        {".text", kProgBits, kAlloc | 4, 0x11003008, byte_run(24, 0x40)},
        {".data", kProgBits, kAlloc | 1, 0x20000000, byte_run(12, 0x80)},
        {".bss", kNoBits, kAlloc | 1, 0x2000000C, Bytes(64)},
        {".comment", kProgBits, 0, 0, byte_run(10, 'a')},
    };
    // The fields are type, paddr, vaddr, first section, section count and extra memory. Segment 1
    // has paddr 0x11003020, directly after the 8 + 24 bytes of code, so the loaded bytes have no
    // gap. Segment 2 has no file bytes, only 64 bytes of memory.
    elf.segments = {
        {kLoad, 0x11003000, 0x11003000, 0, 2, 0},
        {kLoad, 0x11003020, 0x20000000, 2, 1, 0},
        {kLoad, 0x2000000C, 0x2000000C, 3, 1, 64},
    };
    return elf;
}

// The 44 bytes expected from an unchanged firmware(): .bss and .comment add nothing.
const Bytes kFirmwareBytes = concat({byte_run(8, 0x10), byte_run(24, 0x40), byte_run(12, 0x80)});

void expect_contents(const LoadedContents& contents, uint32_t address, const Bytes& bytes) {
    // A failed ASSERT leaves only this helper, not the calling test, so a loop over cases carries
    // on with the next one. It also keeps the checks below from running on a failed read.
    ASSERT_TRUE(contents.ok) << describe_fault(contents.fault);
    EXPECT_TRUE(contents.has_address);
    EXPECT_EQ(contents.load_address, address) << std::hex << contents.load_address;
    EXPECT_EQ(contents.bytes, bytes);
}

TEST(ReadElf, FirmwareSectionsAtTheirLoadAddresses) {
    // Both classes must give the same address and bytes, although their header sizes and field
    // offsets differ.
    for (bool is64 : {false, true}) {
        SCOPED_TRACE(is64 ? "ELF64" : "ELF32");
        expect_contents(read(build_elf(firmware(is64)).bytes), 0x11003000, kFirmwareBytes);
    }
}

TEST(ReadElf, LayoutCases) {
    struct Case {
        std::string name;
        std::function<void(TestElf&)> change;
        uint32_t address;
        Bytes bytes;
    };
    // Each case changes the program description before it is built, so the builder recomputes
    // offsets and sizes and the file stays consistent. In the first case the code ends at
    // 0x11003020 and .data moves to 0x11003040, which leaves 0x20 zeros between them.
    const Case cases[] = {
        {"a section's load address comes from its segment's p_paddr, not sh_addr",
         [](TestElf& e) { e.segments[1].paddr = 0x11003040; }, 0x11003000,
         concat({byte_run(8, 0x10), byte_run(24, 0x40), zeros(0x20), byte_run(12, 0x80)})},
        {"a section in no segment loads at sh_addr",
         [](TestElf& e) {
             // Dropping segments 1 and 2 leaves .data in no segment, so its own address applies.
             // 0x11003030 lies 0x10 bytes after the end of the code, hence the 0x10 zeros.
             e.segments.resize(1);
             e.sections[2].addr = 0x11003030;
         },
         0x11003000, concat({byte_run(8, 0x10), byte_run(24, 0x40), zeros(0x10), byte_run(12, 0x80)})},
        {"a section loads at p_paddr plus its offset into the segment, whatever its sh_addr",
         [](TestElf& e) {
             // Only the segments move. The sections keep sh_addr 0x11003000 and 0x20000000, so a
             // reader that used those would give another result.
             e.segments[0].paddr = 0x11004000;
             e.segments[1].paddr = 0x11004020;
         },
         0x11004000, kFirmwareBytes},
        {"sections listed out of address order are placed by address",
         [](TestElf& e) { e.segments[1].paddr = 0x11002000; }, 0x11002000,
         concat({byte_run(12, 0x80), zeros(0x1000 - 12), byte_run(8, 0x10), byte_run(24, 0x40)})},
        {"a section that is not loaded, an empty one and a zeroed one add nothing",
         [](TestElf& e) {
             // These are appended so that the indices used by the segments stay valid. The
             // addresses of .empty and .bss2 are far from flash: if either counted towards the
             // range, the span would exceed the limit and the read would fail.
             e.sections.push_back({".note", kProgBits, 0, 0x11003100, byte_run(4, 1)});
             e.sections.push_back({".empty", kProgBits, kAlloc, 0x30000000, {}});
             e.sections.push_back({".bss2", kNoBits, kAlloc, 0x40000000, Bytes(16)});
         },
         0x11003000, kFirmwareBytes},
        {"of two PT_LOAD segments holding a section, the one with the lower offset counts",
         [](TestElf& e) {
             // Segment 3 covers .vectors and .text from the same offset as
             // segment 0 but is listed later; segment 4 starts at .text.
             e.segments.push_back({kLoad, 0x11005000, 0x11005000, 0, 2, 0});
             // Taking the address from one of the added segments would move .text to 0x11005008 or
             // 0x11006000, and the bytes would no longer match.
             e.segments.push_back({kLoad, 0x11006000, 0x11006000, 1, 1, 0});
         },
         0x11003000, kFirmwareBytes},
        {"a segment other than PT_LOAD does not place a section",
         [](TestElf& e) {
             // The note segment goes first and covers the same file bytes as the load segment
             // after it. A reader that ignored the type would place the code at 0x11007000.
             e.segments.insert(e.segments.begin(), TestSegment{kNote, 0x11007000, 0x11007000, 0, 2, 0});
         },
         0x11003000, kFirmwareBytes},
        {"contents may end at the very top of the address space",
         [](TestElf& e) {
             // The 32 bytes from 0xFFFFFFE0 end at 0xFFFFFFFF, the last 32-bit address, so an end
             // computed in 32 bits would wrap to 0. The other sections have to go because .data,
             // left without a segment, would load at 0x20000000, too far away.
             e.segments.resize(1);
             e.segments[0].paddr = 0xFFFFFFE0;
             e.sections.resize(2);
         },
         0xFFFFFFE0, concat({byte_run(8, 0x10), byte_run(24, 0x40)})},
        {"a position-independent executable (ET_DYN) is read too", [](TestElf& e) { e.type = 3; }, 0x11003000,
         kFirmwareBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new program, so no change carries over to the next.
        TestElf elf = firmware();
        c.change(elf);
        expect_contents(read(build_elf(elf).bytes), c.address, c.bytes);
    }
}

TEST(ReadElf, WithoutSectionHeadersTakesLoadSegmentsByPhysicalAddress) {
    TestElf elf = firmware();
    elf.section_headers = false;
    // This segment covers the bytes of .comment. If it were loaded at 0x30000000, the contents
    // would spread too far and the read would fail.
    elf.segments.push_back({kNote, 0x30000000, 0x30000000, 4, 1, 0});  // not loaded
    expect_contents(read(build_elf(elf).bytes), 0x11003000, kFirmwareBytes);
}

TEST(ReadElf, NothingLoadedGivesNoAddress) {
    TestElf elf;
    // One section has file bytes but no kAlloc, the other has kAlloc but no file bytes. Neither
    // gives anything to load, and that counts as a successful read without an address, not as a
    // fault.
    elf.sections = {{".comment", kProgBits, 0, 0, byte_run(10, 'a')}, {".bss", kNoBits, kAlloc, 0x20000000, Bytes(8)}};
    const LoadedContents contents = read(build_elf(elf).bytes);
    ASSERT_TRUE(contents.ok) << describe_fault(contents.fault);
    EXPECT_FALSE(contents.has_address);
    EXPECT_TRUE(contents.bytes.empty());
}

// e_shnum 0 with a section table: section 0's sh_size holds the count.
TEST(ReadElf, SectionCountInSectionZero) {
    BuiltElf built = build_elf(firmware());
    // The table runs to the end of the file, so its length gives the count: (528 - 248) / 40 = 7,
    // including the null section and .shstrtab.
    const uint64_t count = (built.bytes.size() - built.shoff) / built.shentsize;
    put_le(built.bytes, 48, 2, 0);
    // Section 0's header is the first in the table, and its sh_size is at offset 20 in ELF32.
    put_le(built.bytes, built.shoff + 20, 4, count);
    expect_contents(read(built.bytes), 0x11003000, kFirmwareBytes);
}

TEST(ReadElf, SpanLimit) {
    // Two one-byte sections kLargestProgramSpan apart: the span is the limit
    // plus one byte.
    const auto two_far_apart = [](uint64_t distance) {
        TestElf elf;
        elf.sections = {{".a", kProgBits, kAlloc, 0x11000000, {0xAA}},
                        {".b", kProgBits, kAlloc, 0x11000000 + distance, {0xBB}}};
        return build_elf(elf);
    };
    // One byte less than the limit between the two starts gives a span of exactly the limit, the
    // largest that is accepted.
    const LoadedContents fits = read(two_far_apart(kLargestProgramSpan - 1).bytes);
    ASSERT_TRUE(fits.ok) << describe_fault(fits.fault);
    // This has to stop the test on a wrong size, since front() and back() are undefined on an
    // empty vector.
    ASSERT_EQ(fits.bytes.size(), kLargestProgramSpan);
    EXPECT_EQ(fits.bytes.front(), 0xAA);
    EXPECT_EQ(fits.bytes.back(), 0xBB);

    const BuiltElf wide = two_far_apart(kLargestProgramSpan);
    const LoadedContents refused = read(wide.bytes);
    ASSERT_FALSE(refused.ok);
    // The fault is placed at the header of .b, the section that lies farthest out. It is section 2
    // because the null section comes first.
    EXPECT_EQ(refused.fault.position, wide.section_header(2));
    EXPECT_EQ(refused.fault.what,
              "the contents spread over 0x11000000-0x15000000 (from section 1 (.a) to section 2 (.b)), 67108865 "
              "bytes: more than the 64 MiB one program may span");
}

// ---- Refusals ----------------------------------------------------------------

struct Damage {
    std::string name;
    bool is64;
    // Changes the built file; returns the offset the fault must name.
    std::function<uint64_t(BuiltElf&)> damage;
    // Text that must appear somewhere in the fault message; the rest of the message is not
    // checked.
    std::string words;
};

void expect_refusals(const std::vector<Damage>& cases) {
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike LayoutCases, the damage is done to the finished bytes, so one field can
        // contradict the others. The builder would never write such a file.
        BuiltElf built = build_elf(firmware(c.is64));
        // The damage must run before the read, as it both changes the bytes and works out the
        // expected offset.
        const uint64_t offset = c.damage(built);
        const LoadedContents contents = read(built.bytes);
        ASSERT_FALSE(contents.ok);
        EXPECT_EQ(contents.fault.place, FaultPlace::Offset);
        EXPECT_EQ(contents.fault.position, offset) << contents.fault.what;
        EXPECT_NE(contents.fault.what.find(c.words), std::string::npos)
            << "\"" << contents.fault.what << "\" does not say \"" << c.words << "\"";
        // A refused file must not hand over the part read before the fault.
        EXPECT_TRUE(contents.bytes.empty());
    }
}

// Cuts the file to `size` bytes; returns `fault_at`, where the reader must
// find the fault.
uint64_t cut(BuiltElf& b, size_t size, uint64_t fault_at) {
    // Only the bytes shrink. The offsets kept in BuiltElf still describe the whole file.
    b.bytes.resize(size);
    return fault_at;
}

// Stores `value` in the `width` bytes at `at`; returns `fault_at`, where the
// reader must find the fault.
uint64_t poke(BuiltElf& b, uint64_t at, unsigned width, uint64_t value, uint64_t fault_at) {
    put_le(b.bytes, at, width, value);
    return fault_at;
}

TEST(ReadElf, RefusesDamagedIdentificationAndHeader) {
    // A bad value is reported at the offset of its own field, a cut at the new end of the file.
    // The ELF64 file is cut to 52 bytes, which would be enough for an ELF32 header, so the size
    // required has to follow the class. Offset 16 is e_type, where 1 is a relocatable object and 4
    // a core file.
    expect_refusals({
        {"no magic", false, [](BuiltElf& b) { return poke(b, 3, 1, 'f', 0); }, "not an ELF file"},
        {"cut inside the identification", false, [](BuiltElf& b) { return cut(b, 10, 10); },
         "inside the 16-byte ELF identification"},
        {"class 0", false, [](BuiltElf& b) { return poke(b, 4, 1, 0, 4); }, "unsupported ELF class 0"},
        {"class 3", false, [](BuiltElf& b) { return poke(b, 4, 1, 3, 4); }, "unsupported ELF class 3"},
        {"big-endian", false, [](BuiltElf& b) { return poke(b, 5, 1, 2, 5); }, "big-endian"},
        {"unknown encoding", false, [](BuiltElf& b) { return poke(b, 5, 1, 7, 5); }, "unknown ELF data encoding 7"},
        {"unknown version", false, [](BuiltElf& b) { return poke(b, 6, 1, 2, 6); }, "unknown ELF version 2"},
        {"ELF32 cut inside the header", false, [](BuiltElf& b) { return cut(b, 51, 51); },
         "inside the 52-byte ELF32 header"},
        {"ELF64 cut inside the header", true, [](BuiltElf& b) { return cut(b, 52, 52); },
         "inside the 64-byte ELF64 header"},
        {"relocatable object", false, [](BuiltElf& b) { return poke(b, 16, 2, 1, 16); }, "link it into an executable"},
        {"core file", false, [](BuiltElf& b) { return poke(b, 16, 2, 4, 16); }, "ELF type 4 is not an executable"},
    });
}

TEST(ReadElf, RefusesHeaderTablesOutsideTheFile) {
    // A table that does not fit is reported at its offset field, even when the count was damaged:
    // e_shoff is at 32 or 40 and e_phoff at 28 or 32, for ELF32 and ELF64. An entry size that is
    // too small is reported at its own field. The offsets near the top catch sums that wrap:
    // 0xFFFFFFF0 plus 7 * 40 is 0x108 in 32 bits, which lies inside the 528-byte file.
    expect_refusals({
        {"section table cut short", false, [](BuiltElf& b) { return cut(b, b.bytes.size() - 1, 32); },
         "the section header table (7 entries of 40 bytes at 0x"},
        {"section table starts past the end", false, [](BuiltElf& b) { return poke(b, 32, 4, b.bytes.size(), 32); },
         "starts past the end of the file"},
        {"section table offset near 2^32", false, [](BuiltElf& b) { return poke(b, 32, 4, 0xFFFFFFF0, 32); },
         "past the end"},
        {"section table offset near 2^64", true, [](BuiltElf& b) { return poke(b, 40, 8, 0xFFFFFFFFFFFFFFC0, 40); },
         "past the end"},
        {"section count past the end", false, [](BuiltElf& b) { return poke(b, 48, 2, 0xFFFE, 32); }, "65534 entries"},
        {"extended section count past the end", true,
         [](BuiltElf& b) {
             put_le(b.bytes, 60, 2, 0);
             // The count is chosen to overflow when multiplied: 0x0400000000000001 entries of 64
             // bytes come to 64 in 64-bit arithmetic, which would seem to fit. The zero in e_shnum
             // sends the reader to this field, sh_size of section 0.
             put_le(b.bytes, b.shoff + 32, 8, 0x0400000000000001);
             return 40;
         },
         "past the end"},
        {"section entries too small", false, [](BuiltElf& b) { return poke(b, 46, 2, 20, 46); },
         "section header entries of 20 bytes, smaller than the 40"},
        {"program table past the end", false, [](BuiltElf& b) { return poke(b, 28, 4, b.bytes.size() - 40, 28); },
         "the program header table (3 entries of 32 bytes"},
        {"program count near 2^16", true, [](BuiltElf& b) { return poke(b, 56, 2, 0xFFFE, 32); }, "65534 entries"},
        {"program entries too small", true, [](BuiltElf& b) { return poke(b, 54, 2, 32, 54); },
         "program header entries of 32 bytes, smaller than the 56"},
        {"extended program count past the end", false,
         [](BuiltElf& b) {
             // 0xFFFF in e_phnum means that the real count is in sh_info of section 0, at offset
             // 28 of its ELF32 header. The fault is still reported at e_phoff.
             put_le(b.bytes, 44, 2, 0xFFFF);
             put_le(b.bytes, b.shoff + 28, 4, 0x7FFFFFFF);
             return 28;
         },
         "2147483647 entries"},
    });
}

TEST(ReadElf, RefusesSegmentsAndSectionsOutsideTheFile) {
    // These faults are placed at the start of the segment's or section's header, not at the
    // damaged field. Section numbers count the null section, so .data is 3 here although it is
    // sections[2] in firmware(). The overflow cases wrap into the file: .text at 0xFFFFFFF0 with
    // 0x18 bytes would end at 8 in 32 bits.
    expect_refusals({
        {"segment's bytes past the end", false,
         [](BuiltElf& b) { return poke(b, b.segment_header(1) + 16, 4, b.bytes.size(), b.segment_header(1)); },
         "segment 1's file bytes"},
        {"segment's offset past the end", true,
         [](BuiltElf& b) { return poke(b, b.segment_header(0) + 8, 8, b.bytes.size() + 1, b.segment_header(0)); },
         "run past the end of the file"},
        {"segment's offset and size overflow 64 bits", true,
         [](BuiltElf& b) {
             // The offset plus 0x20 wraps to 0x10 in 64 bits, which looks like a place inside the
             // file. File and memory sizes are set equal so that the check for more file than
             // memory bytes cannot be what refuses it.
             put_le(b.bytes, b.segment_header(0) + 8, 8, 0xFFFFFFFFFFFFFFF0);
             put_le(b.bytes, b.segment_header(0) + 32, 8, 0x20);
             put_le(b.bytes, b.segment_header(0) + 40, 8, 0x20);
             return b.segment_header(0);
         },
         "segment 0's file bytes (0x00000020 bytes at 0xfffffffffffffff0)"},
        {"load segment with more file than memory bytes", false,
         [](BuiltElf& b) { return poke(b, b.segment_header(0) + 20, 4, 8, b.segment_header(0)); },
         "segment 0 has more file bytes (0x00000020) than memory bytes (0x00000008)"},
        {"section's contents past the end", false,
         [](BuiltElf& b) { return poke(b, b.section_header(3) + 20, 4, 0x10000, b.section_header(3)); },
         "section 3 (.data)'s contents (0x00010000 bytes at 0x"},
        {"section's offset and size overflow 32 bits", false,
         [](BuiltElf& b) { return poke(b, b.section_header(2) + 16, 4, 0xFFFFFFF0, b.section_header(2)); },
         "section 2 (.text)'s contents (0x00000018 bytes at 0xfffffff0)"},
        {"section's offset and size overflow 64 bits", true,
         [](BuiltElf& b) { return poke(b, b.section_header(1) + 24, 8, 0xFFFFFFFFFFFFFFFF, b.section_header(1)); },
         "past the end of the file"},
        {"a section that is not loaded is checked too", false,
         [](BuiltElf& b) { return poke(b, b.section_header(5) + 16, 4, b.bytes.size() - 2, b.section_header(5)); },
         "section 5 (.comment)'s contents"},
    });
}

TEST(ReadElf, RefusesContentsPastTheAddressSpaceOrOnEachOther) {
    // The damage is mostly in a segment's p_paddr, at 12 in ELF32 and 24 in ELF64, yet the fault
    // names the section that takes its address from it. With segment 0 at 0xFFFFFFF0, .vectors
    // just fits below 0xFFFFFFF8, so .text is the first section to run over the top. In the
    // overlap case .data lands wholly within .text and does not touch .vectors.
    expect_refusals({
        {"ELF64 load address above 32 bits", true,
         [](BuiltElf& b) { return poke(b, b.segment_header(1) + 24, 8, 0x100000000, b.section_header(3)); },
         "section 3 (.data)'s 0x0000000c bytes load at 0x100000000, past 0xffffffff"},
        {"ELF64 load address near 2^64", true,
         [](BuiltElf& b) { return poke(b, b.segment_header(0) + 24, 8, 0xFFFFFFFFFFFFFFF8, b.section_header(1)); },
         "past 0xffffffff"},
        {"ELF32 contents running over the top", false,
         [](BuiltElf& b) { return poke(b, b.segment_header(0) + 12, 4, 0xFFFFFFF0, b.section_header(2)); },
         "section 2 (.text)'s 0x00000018 bytes load at 0xfffffff8, past 0xffffffff"},
        {"section outside segments above 32 bits", true,
         [](BuiltElf& b) {
             put_le(b.bytes, 56, 2, 0);  // no program headers
             // With no program headers left, sh_addr decides, at offset 16 in ELF64. The low 32
             // bits alone, 0xFFFFFFF0, would leave room for the 8 bytes of .vectors, so cutting
             // the address to 32 bits would hide the fault.
             put_le(b.bytes, b.section_header(1) + 16, 8, 0x1FFFFFFF0);
             return b.section_header(1);
         },
         "load at 0x1fffffff0"},
        {"data loaded onto the code", false,
         [](BuiltElf& b) { return poke(b, b.segment_header(1) + 12, 4, 0x11003010, b.section_header(3)); },
         "section 3 (.data) loads at 0x11003010-0x1100301b, onto bytes of section 2 (.text) at "
         "0x11003008-0x1100301f"},
        {"flash and RAM contents too far apart", false,
         [](BuiltElf& b) { return poke(b, b.segment_header(1) + 12, 4, 0x20000000, b.section_header(3)); },
         "spread over 0x11003000-0x2000000b (from section 1 (.vectors) to section 3 (.data))"},
    });
}

// Initialised data linked to run from RAM with no load address in flash
// (`> RAM` without `AT > FLASH`) loads where it runs: the section is named,
// with the fix, and the fault is the link's, not the format's. Data that
// has its load address in flash is read, and code far away keeps the plain
// refusal.
TEST(ReadElf, NamesDataLinkedToRamWithoutALoadAddressInFlash) {
    TestElf elf = firmware();
    elf.segments[1].paddr = 0x20000000;  // the load address is the run address
    const BuiltElf slip = build_elf(elf);
    const LoadedContents refused = read(slip.bytes);
    ASSERT_FALSE(refused.ok);
    EXPECT_TRUE(refused.fault.linked_wrong);
    EXPECT_EQ(refused.fault.position, slip.section_header(3));
    EXPECT_EQ(refused.fault.what,
              "section 3 (.data) is data linked to run from 0x20000000 with no load address in flash, so the "
              "contents spread over 0x11003000-0x2000000b (from section 1 (.vectors) to section 3 (.data)); give "
              ".data a load address in flash in the linker script (> RAM AT > FLASH)");

    expect_contents(read(build_elf(firmware()).bytes), 0x11003000, kFirmwareBytes);

    elf = firmware();
    elf.sections[2].flags = kAlloc;  // not data: a piece of code placed far away
    elf.segments[1].paddr = 0x20000000;
    const LoadedContents far = read(build_elf(elf).bytes);
    ASSERT_FALSE(far.ok);
    EXPECT_FALSE(far.fault.linked_wrong);
    EXPECT_EQ(far.fault.what.find("the contents spread over 0x11003000-0x2000000b"), 0u) << far.fault.what;
}

TEST(ReadElf, RefusesSegmentsWithoutSectionHeaders) {
    TestElf elf = firmware();
    elf.section_headers = false;
    BuiltElf built = build_elf(elf);
    // The 12 bytes of segment 1 now load inside the 32 bytes of segment 0. Without section headers
    // there are no section names to report, so the message and the position refer to segments.
    put_le(built.bytes, built.segment_header(1) + 12, 4, 0x11003004);
    LoadedContents contents = read(built.bytes);
    ASSERT_FALSE(contents.ok);
    EXPECT_EQ(contents.fault.position, built.segment_header(1));
    EXPECT_EQ(contents.fault.what,
              "segment 1 loads at 0x11003004-0x1100300f, onto bytes of segment 0 at 0x11003000-0x1100301f");

    // The second value overwrites the first in the same file, so the overlap is gone and only the
    // range is wrong: 12 bytes from 0xFFFFFFF8 go 4 bytes past the top.
    put_le(built.bytes, built.segment_header(1) + 12, 4, 0xFFFFFFF8);
    contents = read(built.bytes);
    ASSERT_FALSE(contents.ok);
    EXPECT_EQ(contents.fault.what, "segment 1's 0x0000000c bytes load at 0xfffffff8, past 0xffffffff");
}

// Whatever the cut, a truncated executable is refused: never read as less.
TEST(ReadElf, EveryTruncationIsRefused) {
    for (bool is64 : {false, true}) {
        const Bytes whole = build_elf(firmware(is64)).bytes;
        // The loop starts with an empty file and stops one byte short of the whole one. Even the
        // last cut must fail, because the section header table ends at the last byte.
        for (size_t size = 0; size < whole.size(); ++size) {
            // The buffer stays complete and only the length shrinks, so a reader that looked past
            // the given size would find valid bytes there and might accept the file.
            const LoadedContents contents = read_elf(whole.data(), size);
            EXPECT_FALSE(contents.ok) << (is64 ? "ELF64" : "ELF32") << " cut to " << size << " bytes";
        }
    }
}

}  // namespace

}  // namespace vantrel
