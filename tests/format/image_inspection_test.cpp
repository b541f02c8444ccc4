// Tests of the image reader: decoding, checksum verdicts, the region map and
// the problems it finds, on images built here with the record writer.
#include "format/image_inspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "format/layout.h"
#include "support/crc32.h"
#include "test_image.h"

namespace vantrel {

namespace {

// Runs inspect_image over images made by build_image and checks the verdict, the problems and the
// region map it returns. Writing a byte straight into an image leaves the stored checksums stale,
// whereas edit_record seals the record again, so a test picks which check must notice the change.
// EXPECT_PROBLEM looks for one problem by offset and wording, and problems_of prints the whole
// list when a check fails. The window tests inspect the same image a second time through
// FreshCopies and require an equal report.
ImageReport inspect(const Bytes& image) {
    return inspect_image(image.data(), image.size());
}

// Offsets are printed in decimal, one problem to a line. expect_same_report compares this text as
// well, so the order and wording of problems matter there, not just their number.
std::string problems_of(const ImageReport& report) {
    std::string text;
    for (const Problem& problem : report.problems)
        text += "  " + std::to_string(problem.offset) + ": " + problem.message + "\n";
    return text.empty() ? "  (none)\n" : text;
}

// True when a problem at `offset` says `words`.
bool has_problem(const ImageReport& report, uint64_t offset, const std::string& words) {
    // The offset must match exactly, but `words` need only be part of the message. Further
    // problems in the report do no harm; tests that allow just one check the count themselves.
    for (const Problem& problem : report.problems)
        if (problem.offset == offset && problem.message.find(words) != std::string::npos) return true;
    return false;
}

// A macro and not a function, so that a failure is reported at the line of the test that used it.
// The arguments are evaluated again when the message is built, so they should have no side
// effects.
#define EXPECT_PROBLEM(report, offset, words)                                                  \
    EXPECT_TRUE(has_problem(report, offset, words))                                            \
        << "expected a problem at " << (offset) << " saying \"" << (words) << "\"; found:\n" \
        << problems_of(report)

// Holds only what each region is checked for in a list; the entry, xip and sectors of a program's
// region are compared separately.
struct RegionRow {
    RegionKind kind;
    uint64_t offset;
    uint64_t length;
};

void expect_regions(const ImageReport& report, const std::vector<RegionRow>& rows) {
    // Stops here when the counts differ, before the loop could index past the end of the shorter
    // list.
    ASSERT_EQ(report.regions.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("region " + std::to_string(i));
        EXPECT_EQ(report.regions[i].kind, rows[i].kind);
        EXPECT_EQ(report.regions[i].offset, rows[i].offset);
        EXPECT_EQ(report.regions[i].length, rows[i].length);
    }
}

// In a sound image the regions tile the file: in order, no gap, no overlap.
void expect_regions_tile_the_file(const ImageReport& report) {
    // `at` is where the next region has to begin: the end of the one before, and 0 for the first.
    // A gap or an overlap breaks the equality at the next region, and a missing tail breaks the
    // last check against the file size.
    uint64_t at = 0;
    for (const Region& region : report.regions) {
        EXPECT_EQ(region.offset, at);
        at = region.offset + region.length;
    }
    EXPECT_EQ(at, report.file_size);
}

// ---- Sound images ---------------------------------------------------------

TEST(ImageInspection, DecodesTheDemoImageAndFindsItValid) {
    const ImageContents contents = demo_contents();
    const Bytes image = build_image(contents);
    // The third image's 5000 bytes at 0x20000 fill up two sectors of 0x1000, which puts the end of
    // the file at 0x22000.
    ASSERT_EQ(image.size(), 0x22000u);
    const ImageReport report = inspect(image);

    EXPECT_TRUE(report.valid()) << problems_of(report);
    EXPECT_EQ(report.file_size, 0x22000u);
    ASSERT_TRUE(report.has_boot_message);
    EXPECT_TRUE(report.param_crc.valid());
    // The seal covers the record's first 240 bytes; ParamCrc32 itself follows them and is not part
    // of its own sum.
    EXPECT_EQ(report.param_crc.stored, get_crc32(0, image.data() + 0x2000, 240));

    const EntryReport& app1 = report.entries[0];
    EXPECT_FALSE(app1.empty);
    EXPECT_EQ(app1.unit.Status, uint32_t{ActiveAStat});
    EXPECT_EQ(app1.a.addr, 0x3000u);
    EXPECT_EQ(app1.a.length, 20000u);
    EXPECT_EQ(app1.a.load_address, 0x11003000u);
    EXPECT_TRUE(app1.a.xip);
    // 20000 bytes take 4.9 sectors of 4096, rounded up to 5, so APP1 occupies the flash up to
    // 0x8000.
    EXPECT_EQ(app1.a.sectors, 5u);
    EXPECT_TRUE(app1.a.check.valid());
    EXPECT_EQ(app1.a.check.computed, get_crc32(0, image.data() + 0x3000, 20000));
    EXPECT_FALSE(app1.b.described);

    const EntryReport& app2 = report.entries[1];
    EXPECT_EQ(app2.unit.SoftVer, kSoftVerFlag);
    EXPECT_EQ(app2.a.addr, 0x10000u);
    EXPECT_EQ(app2.a.sectors, 3u);
    EXPECT_TRUE(app2.a.check.valid());
    for (size_t n = 2; n < kParamUnitCount; ++n) EXPECT_TRUE(report.entries[n].empty);

    // The rest of a program's last sector and the whole fill sectors after it are separate
    // regions, hence the border at 0x8000 although both sides hold 0xFF. Boot2 and the third image
    // are listed with the length of their data, 6000 and 5000 bytes, and the remainder of each
    // area is fill.
    expect_regions(report, {
                               {RegionKind::Boot2, 0x0, 6000},
                               {RegionKind::Fill, 6000, 0x2000 - 6000},
                               {RegionKind::BootMessage, 0x2000, 0x100},
                               {RegionKind::Fill, 0x2100, 0xF00},
                               {RegionKind::Program, 0x3000, 20000},
                               {RegionKind::Fill, 0x3000 + 20000, 0x8000 - 0x3000 - 20000},
                               {RegionKind::Fill, 0x8000, 8 * 0x1000},  // the fill sectors in front of APP2
                               {RegionKind::Program, 0x10000, 10000},
                               {RegionKind::Fill, 0x10000 + 10000, 0x13000 - 0x10000 - 10000},
                               {RegionKind::Fill, 0x13000, 13 * 0x1000},
                               {RegionKind::ThirdImage, 0x20000, 5000},
                               {RegionKind::Fill, 0x20000 + 5000, 0x22000 - 0x20000 - 5000},
                           });
    // Rows 4 and 7 of the list above are the two programs; `entry` leads from such a region back
    // to its place in the record.
    EXPECT_EQ(report.regions[4].entry, 0u);
    EXPECT_TRUE(report.regions[4].xip);
    EXPECT_EQ(report.regions[7].entry, 1u);
    EXPECT_EQ(report.regions[7].sectors, 3u);
}

// The name is more than a label: FindsEveryPackerLayoutValid recognises "B copy" by it and then
// fills in that layout's B fields.
struct SoundLayout {
    const char* name;
    ImageContents contents;
};

std::vector<SoundLayout> sound_layouts() {
    std::vector<SoundLayout> layouts;
    {
        ImageContents s;  // one program, not XIP, odd length
        s.boot2 = pattern_bytes(100, 5);
        // 4097 bytes are one more than a sector, so the program needs a second sector that is
        // almost all fill.
        s.programs.push_back({pattern_bytes(4097, 6), 0x3000, 0x10000000});
        layouts.push_back({"one non-XIP program", s});
    }
    {
        ImageContents s;  // an empty APP1: the image is only the first 0x3000 bytes
        s.programs.push_back({Bytes(), 0x3000, 0x11003000, eInvalidStat});
        layouts.push_back({"empty APP1, no boot2", s});
    }
    {
        // Neighbours meet without any fill: boot2 ends at 0x2000, where the record starts, and
        // APP1 ends at 0x4000, where APP2 starts.
        ImageContents s;  // APP2 right after APP1, both exactly a sector
        s.boot2 = pattern_bytes(0x2000, 7);
        s.programs.push_back({pattern_bytes(4096, 8), 0x3000, 0x11003000});
        s.programs.push_back({pattern_bytes(4096, 9), 0x4000, 0x11004000});
        layouts.push_back({"adjacent programs, full boot2", s});
    }
    {
        ImageContents s;  // an empty non-XIP APP2 shares its offset with the third image
        s.boot2 = pattern_bytes(10, 10);
        s.programs.push_back({pattern_bytes(10, 11), 0x3000, 0x11003000});
        // With no bytes APP2 takes up no sector, so sharing 0x4000 with the third image must not
        // be reported as an overlap.
        s.programs.push_back({Bytes(), 0x4000, 0x200, eInvalidStat});
        s.third = pattern_bytes(3, 12);
        s.third_offset = 0x4000;
        layouts.push_back({"empty APP2 with a third image at its offset", s});
    }
    {
        ImageContents s;  // a used B slot is verified like the A slot
        s.programs.push_back({pattern_bytes(300, 13), 0x3000, 0x11003000});
        // The B copy is packed as a third image, because the contents describe only A copies. The
        // record does not point to it until the test edits the B fields.
        Bytes image_b = pattern_bytes(200, 14);
        s.third = image_b;  // stands where the B copy says
        s.third_offset = 0x5000;
        layouts.push_back({"B copy", s});
    }
    return layouts;
}

TEST(ImageInspection, FindsEveryPackerLayoutValid) {
    for (const SoundLayout& layout : sound_layouts()) {
        SCOPED_TRACE(layout.name);
        Bytes image = build_image(layout.contents);
        if (std::string(layout.name) == "B copy")
            edit_record(image, [&image](sBOOT_MESSAGE& r) {
                // The bytes at 0x5000 are already in place, so BCheck can be computed from them
                // while the record is edited. The load address 0x11005000 fits the offset 0x5000,
                // as an XIP address must.
                r.ParamUnit[0].BAddr = 0x5000;
                r.ParamUnit[0].BLen = 200;
                r.ParamUnit[0].BLoadAddr = 0x11005000;
                r.ParamUnit[0].BCheck = get_crc32(0, image.data() + 0x5000, 200);
            });
        const ImageReport report = inspect(image);
        // A layout the packer packs, but whose every program is marked
        // invalid, boots nothing: that alone is its problem.
        bool boots_nothing = true;
        // Stays true only if each program has eInvalidStat. It would also be true for a layout
        // without programs, but each layout here has at least one.
        for (const ProgramContents& program : layout.contents.programs)
            boots_nothing = boots_nothing && program.status == eInvalidStat;
        if (boots_nothing) {
            ASSERT_EQ(report.problems.size(), 1u) << problems_of(report);
            EXPECT_EQ(report.problems[0].offset, kBootMessageOffset);
            EXPECT_EQ(report.problems[0].message,
                      "boot message: every program's Status is 0 (eInvalidStat): no program will boot");
        } else {
            EXPECT_TRUE(report.valid()) << problems_of(report);
        }
        // Holds for the layout that boots nothing as well: a Status of 0 is a problem of the
        // record and leaves the region map whole.
        expect_regions_tile_the_file(report);
    }
}

// Programs with status 0 beside one that boots leave the image valid; every
// one marked invalid is a problem at the first one's Status.
TEST(ImageInspection, AnImageWhoseEveryProgramIsInvalidBootsNothing) {
    for (const uint32_t app2_status : {uint32_t{ActiveAStat}, uint32_t{eInvalidStat}}) {
        ImageContents contents = demo_contents();
        // APP1 is invalid in both rounds, so the verdict hangs on APP2 alone: active, the image is
        // valid; invalid too, nothing is left to boot.
        contents.programs[0].status = eInvalidStat;
        contents.programs[1].status = app2_status;
        const ImageReport report = inspect(build_image(contents));
        if (app2_status == ActiveAStat) {
            EXPECT_TRUE(report.valid()) << problems_of(report);
            continue;
        }
        ASSERT_EQ(report.problems.size(), 1u) << problems_of(report);
        EXPECT_EQ(report.problems[0].offset, kBootMessageOffset);
    }
}

TEST(ImageInspection, CallsDataAfterTheLastProgramTheThirdImageFromItsSector) {
    ImageContents contents = demo_contents();
    // The first byte that is not 0xFF can now come no earlier than 0x20064, yet the region must
    // still start at 0x20000, the sector that holds it, and keep its full length of 5000.
    std::fill(contents.third.begin(), contents.third.begin() + 100, 0xFF);  // it starts with 0xFF bytes
    const ImageReport report = inspect(build_image(contents));
    EXPECT_TRUE(report.valid()) << problems_of(report);
    // The last region is the fill behind the third image, so the third image is the one before it.
    const Region& third = report.regions[report.regions.size() - 2];
    EXPECT_EQ(third.kind, RegionKind::ThirdImage);
    EXPECT_EQ(third.offset, 0x20000u);
    EXPECT_EQ(third.length, 5000u);
}

// ---- Corruption -----------------------------------------------------------

TEST(ImageInspection, OneFlippedByteInAProgramNamesItsEntryAndOffset) {
    const Bytes sound = build_image(demo_contents());
    // Takes the first and last byte of each program and one from the middle of APP1, so a checksum
    // that began late or stopped early would be noticed.
    const struct {
        uint64_t at;
        uint64_t program_offset;
        const char* entry;
    } cases[] = {
        {0x3000, 0x3000, "entry 0 (APP1) A copy"},
        {0x3000 + 19999, 0x3000, "entry 0 (APP1) A copy"},
        {0x5123, 0x3000, "entry 0 (APP1) A copy"},
        {0x10000, 0x10000, "entry 1 (APP2) A copy"},
        {0x10000 + 9999, 0x10000, "entry 1 (APP2) A copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        Bytes image = sound;
        image[c.at] ^= 0x01;
        const ImageReport report = inspect(image);
        EXPECT_FALSE(report.valid());
        // Just one problem is allowed: the record was not touched, so its own seal still holds and
        // the other program still matches its checksum.
        ASSERT_EQ(report.problems.size(), 1u) << problems_of(report);
        // The problem stands at the start of the program, since a checksum shows that some byte is
        // wrong but not which one.
        EXPECT_PROBLEM(report, c.program_offset, std::string(c.entry) + " at ");
        EXPECT_PROBLEM(report, c.program_offset, "ACheck");
        const EntryReport& entry = report.entries[c.program_offset == 0x3000 ? 0 : 1];
        EXPECT_TRUE(entry.a.check.computable);
        EXPECT_FALSE(entry.a.check.valid());
        // `computed` is the sum over the damaged bytes as they are in the file, not a copy of the
        // stored value.
        EXPECT_EQ(entry.a.check.computed, get_crc32(0, image.data() + c.program_offset, entry.a.length));
    }
}

TEST(ImageInspection, OneFlippedByteInTheRecordOrItsChecksumBreaksTheSeal) {
    const Bytes sound = build_image(demo_contents());
    // Offsets 0 to 239 lie under the seal, and 240 and 243 are the first and last byte of
    // ParamCrc32 itself. Damage on either side makes the two disagree.
    for (uint64_t byte : {0u, 1u, 12u, 47u, 48u, 100u, 200u, 239u, 240u, 243u}) {
        SCOPED_TRACE(byte);
        Bytes image = sound;
        image[0x2000 + byte] ^= 0x80;
        const ImageReport report = inspect(image);
        EXPECT_FALSE(report.valid());
        EXPECT_FALSE(report.param_crc.valid());
        // The number of problems is left open because a flipped byte can break a layout rule as
        // well: at byte 12 it turns APP1's address 0x3000 into 0x3080.
        ASSERT_FALSE(report.problems.empty());
        EXPECT_PROBLEM(report, 0x2000, "ParamCrc32");
    }
}

TEST(ImageInspection, ReservedWordsOutsideTheSealMustBeZero) {
    Bytes image = build_image(demo_contents());
    // The problem is reported at the start of the 32-bit word, 248, although the changed byte is
    // at 250.
    image[0x2000 + 250] = 0x01;  // RESERVED1[1], not covered by ParamCrc32
    const ImageReport report = inspect(image);
    EXPECT_TRUE(report.param_crc.valid());
    EXPECT_PROBLEM(report, 0x2000 + 248, "RESERVED1[1]");
}

// Records that are sealed again after the change, so that only the layout
// checks can see what is wrong.
TEST(ImageInspection, NamesEachBreachOfTheLayout) {
    // The offset tells what a problem is about: a field, such as Status at 0x2000 + 48, or the
    // program's own address. Overlaps count whole sectors: moved to 0x7000, APP2's 10000 bytes
    // take sectors up to 0x9fff, and APP1's last sector runs to 0x7fff.
    const struct {
        const char* name;
        std::function<void(sBOOT_MESSAGE&)> edit;
        uint64_t offset;
        const char* words;
    } cases[] = {
        {"APP1 elsewhere", [](sBOOT_MESSAGE& r) { r.ParamUnit[0].AAddr = 0x4000; }, 0x2000 + 12,
         "APP1 stands at 0x00003000"},
        {"APP2 off a sector", [](sBOOT_MESSAGE& r) { r.ParamUnit[1].AAddr = 0x10010; }, 0x10010,
         "does not start on a sector"},
        {"APP2 before the programs", [](sBOOT_MESSAGE& r) { r.ParamUnit[1].AAddr = 0x2000; }, 0x2000,
         "starts before 0x00003000"},
        {"APP2 away from its XIP address", [](sBOOT_MESSAGE& r) { r.ParamUnit[1].ALoadAddr = 0x11011000; },
         0x10000, "its XIP load address 0x11011000 puts it at 0x00011000"},
        {"APP2 inside APP1", [](sBOOT_MESSAGE& r) { r.ParamUnit[1].AAddr = 0x7000; }, 0x7000,
         "entry 1 (APP2) A copy (sectors 0x00007000-0x00009fff) overlaps entry 0 (APP1) A copy"},
        {"APP2 longer than the file", [](sBOOT_MESSAGE& r) { r.ParamUnit[1].ALen = 0x20000; }, 0x10000,
         "runs past the end of the file at 0x00022000; ACheck cannot be checked"},
        {"a status that does not exist", [](sBOOT_MESSAGE& r) { r.ParamUnit[1].Status = 9; }, 0x2000 + 48,
         "Status 0x00000009 is not a STATUS_T value"},
        {"RESERVED0 used", [](sBOOT_MESSAGE& r) { r.ParamUnit[0].RESERVED0[1] = 5; }, 0x2000 + 44,
         "RESERVED0[1] is 0x00000005"},
        {"no APP1", [](sBOOT_MESSAGE& r) { r.ParamUnit[0] = PARAM_UNIT{}; }, 0x2000, "describes no program"},
        {"a B copy with a wrong checksum",
         [](sBOOT_MESSAGE& r) {
             // The B copy points at 16 bytes of the third image, which are inside the file, so the
             // checksum can be computed and found not to match the 1 stored here.
             r.ParamUnit[1].BAddr = 0x20000;
             r.ParamUnit[1].BLen = 16;
             r.ParamUnit[1].BCheck = 1;
         },
         0x20000, "entry 1 (APP2) B copy at 0x00020000: BCheck 0x00000001 does not match"},
    };
    const Bytes sound = build_image(demo_contents());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = sound;
        edit_record(image, c.edit);
        const ImageReport report = inspect(image);
        // Confirms that edit_record sealed the record again, so the problem found below comes from
        // the layout check and not from a broken seal.
        EXPECT_TRUE(report.param_crc.valid());
        EXPECT_FALSE(report.valid());
        EXPECT_PROBLEM(report, c.offset, c.words);
    }
}

TEST(ImageInspection, NamesBytesThatShouldBeFill) {
    // Most offsets are the first or last byte of an area. 0x7FFF and 0x8000 are neighbours but
    // belong to different areas: the rest of APP1's fifth sector, and the fill sectors after it.
    const struct {
        uint64_t at;
        const char* area;
    } cases[] = {
        {0x2100, "the gap between the boot message and 0x00003000"},
        {0x2FFF, "the gap between the boot message and 0x00003000"},
        {0x3000 + 20000, "the rest of the last sector of entry 0 (APP1) A copy"},
        {0x7FFF, "the rest of the last sector of entry 0 (APP1) A copy"},
        {0x8000, "the fill between programs"},
        {0xFFFF, "the fill between programs"},
        {0x12FFF, "the rest of the last sector of entry 1 (APP2) A copy"},
    };
    const Bytes sound = build_image(demo_contents());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        Bytes image = sound;
        image[c.at] = 0x00;
        const ImageReport report = inspect(image);
        ASSERT_EQ(report.problems.size(), 1u) << problems_of(report);
        EXPECT_PROBLEM(report, c.at, std::string(c.area) + ", which must be 0xFF");
        bool stray_region = false;
        for (const Region& region : report.regions)
            stray_region |= region.kind == RegionKind::StrayData && region.offset == c.at && region.length == 1;
        EXPECT_TRUE(stray_region);
    }
}

TEST(ImageInspection, CountsEveryStrayByteOfARun) {
    Bytes image = build_image(demo_contents());
    // The two bytes are 0x100 apart with 0xFF between them. They make one problem at the first of
    // them, which counts 2 bytes and gives the range from first to last, not the number of bytes
    // it spans.
    image[0x2200] = 0x01;
    image[0x2300] = 0x02;
    const ImageReport report = inspect(image);
    EXPECT_PROBLEM(report, 0x2200, "2 bytes other than 0xFF at 0x00002200-0x00002300");
}

TEST(ImageInspection, ChangesInTheThirdImageOrBoot2AreNotProblems) {
    Bytes image = build_image(demo_contents());
    // The reader verifies no checksum over boot2 or the third image, so changed bytes there must
    // leave the report valid.
    image[0x20010] ^= 0x5A;
    image[0x100] ^= 0x5A;
    image[0x21FFF] = 0x00;  // the third image now ends at the file's last byte
    const ImageReport report = inspect(image);
    EXPECT_TRUE(report.valid()) << problems_of(report);
    EXPECT_EQ(report.regions.back().kind, RegionKind::ThirdImage);
    // The region grows from 5000 bytes to the full 0x2000 because it reaches to the last byte that
    // is not 0xFF. No fill is left behind it, so it is now the last region.
    EXPECT_EQ(report.regions.back().length, 0x2000u);
}

// ---- Short, empty and foreign files ----------------------------------------

TEST(ImageInspection, ATruncatedImageIsInvalidAndSaysWhereItEnds) {
    const Bytes sound = build_image(demo_contents());
    // Each size cuts the image at another border. 0x12800 is a close one: APP2's data is complete
    // up to 0x1270f, but its last sector should go on to 0x13000.
    const struct {
        size_t size;
        uint64_t offset;
        const char* words;
    } cases[] = {
        {0, 0, "the file is empty"},
        {1, 1, "ends before the end of the boot message"},
        {0x2000, 0x2000, "ends before the end of the boot message"},
        {0x20FF, 0x20FF, "ends before the end of the boot message"},
        {0x2100, 0x2100, "the file has 0x00002100 bytes; a download image has at least 0x00003000 bytes"},
        {0x2FFF, 0x3000, "entry 0 (APP1) A copy (0x00003000-0x00007e1f) runs past the end of the file"},
        {0x11000, 0x10000, "entry 1 (APP2) A copy (0x00010000-0x0001270f) runs past the end of the file at 0x00011000"},
        {0x12800, 0x12800, "the last sector of entry 1 (APP2) A copy ends at 0x00013000"},
        {0x21FFF, 0x21FFF, "the file has 0x00021fff bytes, not a whole number of sectors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes image(sound.begin(), sound.begin() + static_cast<long>(c.size));
        const ImageReport report = inspect(image);
        EXPECT_FALSE(report.valid());
        // The record is decoded only if all of its 0x100 bytes are there; at 0x20FF the last one
        // is missing.
        EXPECT_EQ(report.has_boot_message, c.size >= 0x2100);
        EXPECT_PROBLEM(report, c.offset, c.words);
        // Program regions are exempt because the record gives their extent, which can reach past
        // the cut: in a file of 0x11000 bytes APP2 still claims to run to 0x1270f.
        for (const Region& region : report.regions)
            if (region.kind != RegionKind::Program) {
                EXPECT_LE(region.offset + region.length, c.size);
            }
    }
}

TEST(ImageInspection, AnEmptyFileHasNoRecordAndNoRegions) {
    // A null pointer is allowed together with size 0. The empty file must give a single problem,
    // without a second one about the absent boot message.
    const ImageReport report = inspect_image(nullptr, 0);
    EXPECT_FALSE(report.valid());
    EXPECT_FALSE(report.has_boot_message);
    EXPECT_TRUE(report.regions.empty());
    ASSERT_EQ(report.problems.size(), 1u);
}

// Record values chosen to overflow 32-bit sums and to point far outside the
// file; the reader must stay inside the bytes it was given (the sanitizer
// build checks that as well).
TEST(ImageInspection, HostileLengthsAndAddressesStayInsideTheFile) {
    // In 32 bits 0xFFFFF000 + 0x2000 wraps to 0x1000 and 0x3000 + 0xFFFFFFFF to 0x2FFF, both of
    // which would look as if they were inside the file. The other cases sit at its end: {0x21FFF,
    // 2} passes it by one byte.
    const struct {
        uint32_t addr;
        uint32_t length;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFF000, 0x2000}, {0x3000, 0xFFFFFFFF},
        {0x22000, 0},             {0x22001, 0},         {0x21FFF, 2},
    };
    const Bytes sound = build_image(demo_contents());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.addr) + "+" + std::to_string(c.length));
        Bytes image = sound;
        edit_record(image, [&c](sBOOT_MESSAGE& r) {
            r.ParamUnit[1].AAddr = c.addr;
            r.ParamUnit[1].ALen = c.length;
            // This load address is outside XIP, so no address mismatch is reported on top of the
            // length and offset under test.
            r.ParamUnit[1].ALoadAddr = 0x10000000;
        });
        const ImageReport report = inspect(image);
        EXPECT_FALSE(report.valid());
        // The sum is made in 64 bits and cannot wrap. Only {0x22000, 0} is inside: it starts
        // exactly at the end and has no bytes, so its checksum can be computed, yet the image is
        // still invalid.
        const bool inside = uint64_t{c.addr} + c.length <= image.size();
        EXPECT_EQ(report.entries[1].a.check.computable, inside);
        if (!inside) {
            EXPECT_PROBLEM(report, c.addr, "runs past the end of the file");
        }
    }
}

TEST(ImageInspection, RandomFilesAreInvalidAndMappedInOrder) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    // The sizes are a file without a record, one that ends with its record, one of the least size
    // an image may have, and one that is a byte past a whole sector.
    for (size_t size : {size_t{1}, size_t{0x2100}, size_t{0x3000}, size_t{0x10001}}) {
        for (int round = 0; round < 4; ++round) {
            Bytes bytes(size);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
            const ImageReport report = inspect(bytes);
            EXPECT_FALSE(report.valid());
            // Only the order of the offsets is checked. A random record may describe programs that
            // overlap or start at the same place, so equal offsets are accepted and tiling is not
            // required.
            for (size_t i = 1; i < report.regions.size(); ++i)
                EXPECT_LE(report.regions[i - 1].offset, report.regions[i].offset);
            for (size_t i = 1; i < report.problems.size(); ++i)
                EXPECT_LE(report.problems[i - 1].offset, report.problems[i].offset);
        }
    }
}

// Only the first two entries have a program name to add; later ones are known by their number
// alone.
TEST(ImageInspection, LabelsEntriesByTheirPrograms) {
    EXPECT_EQ(entry_label(0), "entry 0 (APP1)");
    EXPECT_EQ(entry_label(1), "entry 1 (APP2)");
    EXPECT_EQ(entry_label(4), "entry 4");
}

// ---- Reading in windows -----------------------------------------------------
// The reader looks at the image one window of at most ByteSource::kLargestView
// bytes at a time; what it finds must not depend on where windows end.

constexpr uint64_t kWindow = ByteSource::kLargestView;

// Hands out every view in a fresh copy and frees the one before: a view kept
// past the next call would be read after it was freed (which the sanitizer
// build reports) and holds no longer the image's bytes.
class FreshCopies : public ByteSource {
public:
    explicit FreshCopies(const Bytes& image) : image_(image) {}
    uint64_t size() const override { return image_.size(); }
    const uint8_t* view(uint64_t offset, size_t count) override {
        EXPECT_LE(count, kLargestView);
        EXPECT_LE(offset + count, image_.size());
        // The new buffer is allocated before reset frees the old one, so the two never share an
        // address and an old pointer cannot happen to see the new bytes. A count of 0 still gets
        // one byte, so the view has a real address.
        copy_.reset(new uint8_t[count ? count : 1]);
        std::copy(image_.begin() + offset, image_.begin() + offset + count, copy_.get());
        return copy_.get();
    }
    bool failed() const override { return false; }

private:
    // A reference, not a copy: the image must outlive this object.
    const Bytes& image_;
    std::unique_ptr<uint8_t[]> copy_;
};

// APP1 of 2.5 MiB and 3 bytes at 0x3000 (its sectors end at 0x284000), APP2
// of 5000 bytes at 0x600000: between them 3.5 MiB of fill, read in windows
// from 0x284000 forward and from 0x600000 back.
ImageContents large_contents() {
    ImageContents contents;
    contents.boot2 = pattern_bytes(100, 31);
    // 0x280003 bytes do not fit in two windows, so the checksum has to be carried over from one
    // window to the next. The data ends at 0x283003, and its last sector at 0x284000.
    contents.programs.push_back({pattern_bytes(0x280003, 32), 0x3000, 0x11003000});
    contents.programs.push_back({pattern_bytes(5000, 33), 0x600000, 0x11600000});
    return contents;
}

// These limits follow from large_contents: the end of APP1's last sector and the start of APP2.
// They must change together with its sizes and offsets, or the stray bytes below would land
// outside the fill.
constexpr uint64_t kLargeFillBegin = 0x284000;
constexpr uint64_t kLargeFillEnd = 0x600000;

void expect_same_report(const ImageReport& a, const ImageReport& b) {
    EXPECT_EQ(problems_of(a), problems_of(b));
    ASSERT_EQ(a.regions.size(), b.regions.size());
    for (size_t i = 0; i < a.regions.size(); ++i) {
        EXPECT_EQ(a.regions[i].kind, b.regions[i].kind);
        EXPECT_EQ(a.regions[i].offset, b.regions[i].offset);
        EXPECT_EQ(a.regions[i].length, b.regions[i].length);
    }
    // Compares the computed sums and not the verdicts, so a checksum that went wrong at a window's
    // end shows up with its value.
    for (size_t n = 0; n < a.entries.size(); ++n) EXPECT_EQ(a.entries[n].a.check.computed, b.entries[n].a.check.computed);
}

ImageReport inspect_in_fresh_copies(const Bytes& image) {
    FreshCopies bytes(image);
    return inspect_image(bytes);
}

TEST(ImageInspection, ChecksALargeImageAcrossItsWindows) {
    const Bytes image = build_image(large_contents());
    const ImageReport report = inspect(image);
    EXPECT_TRUE(report.valid()) << problems_of(report);
    EXPECT_TRUE(report.entries[0].a.check.valid());
    // The second reading gets each window in new memory. A reader that held on to an earlier view
    // could pass on one fixed array but not here.
    expect_same_report(report, inspect_in_fresh_copies(image));
}

TEST(ImageInspection, FindsStrayBytesWhereverWindowsEnd) {
    struct Case {
        const char* where;
        std::vector<uint64_t> stray;  // offsets set to 0x00 in the fill
        std::string words;            // what the problem says
    };
    // With windows of 0x100000 bytes, the first forward window ends at 0x384000 and the first
    // backward one starts at 0x500000. The fill is about three and a half windows long, so there
    // are several borders at which a byte could be missed or counted twice.
    const uint64_t forward = kLargeFillBegin + kWindow;  // the first forward window ends here
    const uint64_t back = kLargeFillEnd - kWindow;       // the first backward window starts here
    const std::vector<Case> cases = {
        {"the first byte of the second window", {forward}, "byte 0x00 at 0x00384000"},
        {"the last byte of the first window", {forward - 1}, "byte 0x00 at 0x00383fff"},
        {"on both sides of a forward boundary", {forward - 1, forward}, "2 bytes other than 0xFF at 0x00383fff-0x00384000"},
        {"on both sides of a backward boundary", {back - 1, back}, "2 bytes other than 0xFF at 0x004fffff-0x00500000"},
        {"at both ends of the fill", {kLargeFillBegin, kLargeFillEnd - 1}, "2 bytes other than 0xFF at 0x00284000-0x005fffff"},
        {"three windows apart", {kLargeFillBegin + 5, kLargeFillBegin + 5 + 3 * kWindow},
         "2 bytes other than 0xFF at 0x00284005-0x00584005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Bytes image = build_image(large_contents());
        for (uint64_t at : c.stray) image[at] = 0x00;
        const ImageReport report = inspect(image);
        // Stray bytes in different windows must be merged into one problem, with a count and a
        // range that cover them all.
        ASSERT_EQ(report.problems.size(), 1u) << problems_of(report);
        // Each case lists its offsets in ascending order, so front() is the lowest, where the
        // problem is reported.
        EXPECT_PROBLEM(report, c.stray.front(), c.words + " in the fill between programs");
        expect_same_report(report, inspect_in_fresh_copies(image));
    }
}

TEST(ImageInspection, FindsAThirdImageBehindWindowsOfFill) {
    // More than a window of 0xFF on each side of the third image's data.
    ImageContents contents = large_contents();
    // 0x140000 bytes are one and a quarter windows of 0xFF before the data, and the 0x180000 after
    // it are one and a half. A search that gave up after one window of fill would miss the data
    // from either side.
    contents.third.assign(0x140000, 0xFF);
    const Bytes data = pattern_bytes(1000, 34);
    contents.third.insert(contents.third.end(), data.begin(), data.end());
    contents.third.insert(contents.third.end(), 0x180000, 0xFF);
    // APP2's 5000 bytes take two sectors from 0x600000, so this is the first free sector after it.
    contents.third_offset = 0x602000;
    const Bytes image = build_image(contents);
    const ImageReport report = inspect(image);
    EXPECT_TRUE(report.valid()) << problems_of(report);
    const Region* third = nullptr;
    for (const Region& region : report.regions)
        if (region.kind == RegionKind::ThirdImage) third = &region;
    ASSERT_NE(third, nullptr);
    // The region starts with the data, not where the third image was packed. 0x742000 is the start
    // of a sector, so moving back to the sector's start changes nothing.
    EXPECT_EQ(third->offset, 0x602000u + 0x140000u);
    EXPECT_EQ(third->length, 1000u);
    expect_same_report(report, inspect_in_fresh_copies(image));
}

}  // namespace

}  // namespace vantrel
