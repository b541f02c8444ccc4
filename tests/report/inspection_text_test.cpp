// Tests of the text rendering: fixed-width hex columns, each checksum's
// verdict worded as stored vs computed, the problems and the result line.
#include "report/inspection_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "test_image.h"

namespace vantrel {

namespace {

// Builds flash images in memory, runs inspect_image on them and compares what render_text makes of
// the report, for the most part as exact lines. lines_of cuts the text apart, has_line searches
// the pieces, and EXPECT_LINE shows the whole text when a line is not found. Expected checksums
// come out of the same report through hex8, so those checks pin the wording and not the
// arithmetic. A test that needs a damaged image changes its bytes or its record before inspecting,
// because the report describes the image as it was at that call.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whole lines are compared, so indentation, column padding and anything after the wanted words
// count: "  entry 1 (APP2)" is not found in a longer line that merely starts with it.
bool has_line(const std::string& text, const std::string& wanted) {
    for (const std::string& line : lines_of(text))
        if (line == wanted) return true;
    return false;
}

// A macro rather than a function, so that a failure is reported at the line of the test that used
// it. Both arguments are expanded again in the failure message, so pass expressions without side
// effects.
#define EXPECT_LINE(text, wanted) EXPECT_TRUE(has_line(text, wanted)) << "no line \"" << (wanted) << "\" in:\n" << (text)

std::string hex8(uint32_t value) {
    // "0x", eight digits and the terminator need 11 bytes; a 32-bit value never has more than
    // eight hex digits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string render(const Bytes& image) {
    return render_text(inspect_image(image.data(), image.size()), "flash.bin", nullptr);
}

TEST(ImageInfoText, ShowsTheRecordFieldByField) {
    const Bytes image = build_image(demo_contents());
    const ImageReport report = inspect_image(image.data(), image.size());
    const std::string text = render_text(report, "flash.bin", nullptr);

    EXPECT_LINE(text, "Image  flash.bin");
    // 0x22000 is 2 * 65536 + 8192 = 139264.
    EXPECT_LINE(text, "Size   0x00022000 (139264 bytes)");
    EXPECT_LINE(text, "Boot message at 0x00002000");
    EXPECT_LINE(text, "  ParamCrc32   " + hex8(report.record.ParamCrc32) + "  valid");
    EXPECT_LINE(text, "  entry 1 (APP2)");
    EXPECT_LINE(text, "    Status     0x00000001  ActiveAStat");
    EXPECT_LINE(text, "    SoftVer    0x00008000  version flag 0x8000 set");
    EXPECT_LINE(text, "    ACheck     " + hex8(report.entries[1].unit.ACheck) + "  valid");
    EXPECT_LINE(text, "    AAddr      0x00010000");
    // Sectors are 4096 bytes and a part of one counts as a whole: 10000 bytes fill two (8192) and
    // reach into a third.
    EXPECT_LINE(text, "    ALen       0x00002710  10000 bytes, 3 sectors");
    EXPECT_LINE(text, "    ALoadAddr  0x11010000  XIP");
    EXPECT_EQ(text.find("entry 2"), std::string::npos);
    EXPECT_LINE(text, "Problems: none");
    EXPECT_EQ(lines_of(text).back(), "Result: valid");
}

TEST(ImageInfoText, LinesUpTheRegionMap) {
    const std::string text = render(build_image(demo_contents()));
    EXPECT_LINE(text, "  Offset      Length      Address     Content");
    EXPECT_LINE(text, "  0x00000000  0x00001770              boot2 (up to its last byte that is not 0xFF)");
    EXPECT_LINE(text, "  0x00002000  0x00000100              boot message");
    EXPECT_LINE(text, "  0x00003000  0x00004e20  0x11003000  entry 0 (APP1) A copy, 20000 bytes in 5 sectors");
    // Entry 0 ends at 0x3000 + 0x4e20 = 0x7e20, while its five sectors end at 0x8000. The 0x1e0
    // (480) bytes between get a row of their own.
    EXPECT_LINE(text, "  0x00007e20  0x000001e0              0xFF");
    EXPECT_LINE(text, "  0x00008000  0x00008000              0xFF, 8 sectors");
    EXPECT_LINE(text, "  0x00020000  0x00001388              third image (data the boot message does not describe)");

    // Every row of the map has its columns at the same places.
    bool in_map = false;
    for (const std::string& line : lines_of(text)) {
        if (line == "Regions") {
            in_map = true;
            continue;
        }
        if (!in_map) continue;
        if (line.empty()) break;
        // Two spaces, three 10-character columns and the two-space gap after each put Content at
        // 38. This must stop the test on a short row, since substr throws when its start lies past
        // the end of the string.
        ASSERT_GE(line.size(), 38u) << line;
        EXPECT_EQ(line.substr(0, 2), "  ");
        EXPECT_EQ(line.substr(12, 2), "  ") << line;
        EXPECT_EQ(line.substr(24, 2), "  ") << line;
        EXPECT_EQ(line.substr(36, 2), "  ") << line;
    }
}

TEST(ImageInfoText, WordsAFailedChecksumAsInvalidWithTheComputedValue) {
    Bytes image = build_image(demo_contents());
    // Entry 0's program starts at 0x3000, so one flipped bit here changes the computed checksum
    // while the stored one in the record stays as it was.
    image[0x3004] ^= 0x10;
    const ImageReport report = inspect_image(image.data(), image.size());
    const std::string text = render_text(report, "flash.bin", nullptr);
    EXPECT_LINE(text, "    ACheck     " + hex8(report.entries[0].unit.ACheck) + "  invalid - computed " +
                          hex8(report.entries[0].a.check.computed));
    EXPECT_LINE(text, "Problems");
    // An assertion that ends the test, because the next line indexes problems[0].
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_LINE(text, "  0x00003000  " + report.problems[0].message);
    EXPECT_EQ(lines_of(text).back(), "Result: invalid (1 problem)");
}

TEST(ImageInfoText, SaysWhatCannotBeChecked) {
    Bytes image = build_image(demo_contents());
    // Entry 1 covers 0x10000 up to 0x12710, so the cut at 0x11000 leaves 4096 of its 10000 bytes.
    image.resize(0x11000);
    EXPECT_NE(render(image).find("not checked - its bytes run past the end of the file"), std::string::npos);

    const std::string empty = render(Bytes());
    EXPECT_LINE(empty, "  not in the file");
    EXPECT_EQ(lines_of(empty).back(), "Result: invalid (1 problem)");
}

// A program's Address is the load address its entry gives, 32 bits, also
// where the entry puts it elsewhere than that address names.
TEST(ImageInfoText, AProgramIsShownAtItsOwnLoadAddress) {
    const struct {
        const char* what;
        uint32_t aaddr;
        std::string row;
    } cases[] = {
        {"stored at another sector than its XIP address names", 0x12000,
         "  0x00012000  0x00002710  0x11010000  entry 1 (APP2) A copy, 10000 bytes in 3 sectors"},
        {"an offset whose window address would pass 32 bits", 0xFFFFF000,
         "  0xfffff000  0x00002710  0x11010000  entry 1 (APP2) A copy, 10000 bytes in 3 sectors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = build_image(demo_contents());
        // ALoadAddr stays 0x11010000, which is why both rows show that address whatever the
        // offset. For the second case, 0x11000000 + 0xFFFFF000 would be 0x110fff000, a 33-bit
        // number.
        edit_record(image, [&](sBOOT_MESSAGE& r) { r.ParamUnit[1].AAddr = c.aaddr; });
        const ImageReport report = inspect_image(image.data(), image.size());
        const std::string text = render_text(report, "flash.bin", nullptr);
        EXPECT_LINE(text, c.row);
        EXPECT_EQ(text.find("0x110fff000"), std::string::npos) << "0x11000000 + AAddr, past 32 bits:\n" << text;
    }
}

TEST(ImageInfoText, ListsExtractedFiles) {
    const Bytes image = build_image(demo_contents());
    const ImageReport report = inspect_image(image.data(), image.size());
    // The last member, the list of removed files, starts empty, and then the text must not mention
    // removal at all.
    Extraction extraction{"parts", unpack_image(report), {}};
    std::string text = render_text(report, "flash.bin", &extraction);
    EXPECT_LINE(text, "Extracted into parts");
    EXPECT_LINE(text, "  app1.bin        20000 bytes  entry 0 (APP1) A copy, XIP word order undone");
    EXPECT_LINE(text, "  third.bin        5000 bytes  the third image, trailing 0xFF bytes dropped");
    EXPECT_EQ(text.find("removed"), std::string::npos);

    // The names are set by hand, and each is expected on a line of its own.
    extraction.removed = {"app2.bin", "third.bin"};
    text = render_text(report, "flash.bin", &extraction);
    EXPECT_LINE(text, "  removed: app2.bin, left from an earlier extraction; this image has no such part");
    EXPECT_LINE(text, "  removed: third.bin, left from an earlier extraction; this image has no such part");
}

}  // namespace

}  // namespace vantrel
