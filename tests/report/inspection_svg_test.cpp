// Tests of the SVG map: one group per region with its name, each problem
// numbered beside its region, region heights to scale above a readable
// minimum, and names escaped for XML.
#include "report/inspection_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "test_image.h"

namespace vantrel {

namespace {

// What the tests read back from one drawn region. The strings are kept as the SVG spells them,
// with entities not decoded.
struct DrawnGroup {
    std::string kind;
    std::string offset;
    // Stays -1 when the group has no rect with a whole-number height, which then fails the minimum
    // height check.
    int height;
    std::string text;  // every <text> of the group, joined by " | "
};

// The region groups of `svg`, in order, read with patterns that match the
// renderer's own spelling; the XML as a whole is judged by a real parser in
// the end-to-end test.
std::vector<DrawnGroup> groups_of(const std::string& svg) {
    std::vector<DrawnGroup> groups;
    // [^]*? matches across line breaks and stops at the first closing g tag, so a region group
    // must not contain another group.
    const std::regex group("<g class=\"region ([a-z0-9-]+)\" data-offset=\"(0x[0-9a-f]+)\"[^>]*>([^]*?)</g>");
    const std::regex rect("<rect [^>]*height=\"([0-9]+)\"");
    const std::regex text(">([^<]*)</text>");
    // The iterators keep pointers to the regex and positions in the string, so both must outlive
    // the loop. The default-constructed end serves the inner loop as well.
    for (std::sregex_iterator it(svg.begin(), svg.end(), group), end; it != end; ++it) {
        DrawnGroup drawn{(*it)[1], (*it)[2], -1, ""};
        // A named copy is needed because the matches below refer to positions inside it.
        const std::string body = (*it)[3];
        std::smatch height;
        // Only the first matching rect counts, so the region's own box has to come before any
        // other rect in its group.
        if (std::regex_search(body, height, rect)) drawn.height = std::stoi(height[1]);
        for (std::sregex_iterator t(body.begin(), body.end(), text); t != end; ++t)
            drawn.text += (drawn.text.empty() ? "" : " | ") + std::string((*t)[1]);
        groups.push_back(drawn);
    }
    return groups;
}

// Pads to at least eight lowercase digits, the form looked for in the SVG: 0x3000 gives
// 0x00003000. Larger values simply get longer, and 24 characters hold all 16 digits of a 64-bit
// value.
std::string hex8(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
    return text;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Holding a function rather than the bytes delays building each image until the test runs, instead
// of during static initialization.
struct MapCase {
    const char* what;
    std::function<Bytes()> image;
};

Bytes demo_image() { return build_image(demo_contents()); }

const MapCase kCases[] = {
    {"the demo image", demo_image},
    {"one program, no third image",
     [] {
         ImageContents contents = demo_contents();
         contents.programs.resize(1);
         contents.third.clear();
         return build_image(contents);
     }},
    {"a program whose checksum fails",
     [] {
         Bytes image = demo_image();
         // Four bytes into the first program, which starts at 0x3000. The record is left alone, so
         // its stored check no longer matches.
         image[0x3004] ^= 0x10;
         return image;
     }},
    {"stray bytes in the fill and a damaged record",
     [] {
         Bytes image = demo_image();
         image[0x9000] = 0x12;
         image[0x2100] = 0;
         // The record starts at 0x2000, so this flips one bit of its byte 250.
         image[0x2000 + 250] ^= 1;
         return image;
     }},
    {"an image cut inside APP2", [] {
         Bytes image = demo_image();
         // Leaves 4096 of APP2's 10000 bytes, which leads to the "not checked" wording below.
         image.resize(0x11000);
         return image;
     }},
    {"an empty file", [] { return Bytes(); }},
};

TEST(ImageMapSvg, NamesEveryRegionAndNumbersEveryProblem) {
    for (const MapCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const Bytes image = c.image();
        const ImageReport report = inspect_image(image.data(), image.size());
        const std::string svg = render_svg(report, "flash.bin");
        const std::vector<DrawnGroup> groups = groups_of(svg);

        // Groups and regions are paired by index from here on, so unequal counts must stop the
        // test before report.regions is read.
        ASSERT_EQ(groups.size(), report.regions.size()) << svg;
        for (size_t i = 0; i < groups.size(); ++i) {
            const Region& region = report.regions[i];
            EXPECT_EQ(groups[i].offset, hex8(region.offset));
            EXPECT_NE(groups[i].text.find(hex8(region.offset)), std::string::npos) << groups[i].text;
            // A region is never thinner than the line that names it.
            EXPECT_GE(groups[i].height, 24) << groups[i].text;
            if (region.kind == RegionKind::Program) {
                EXPECT_NE(groups[i].text.find(entry_label(region.entry)), std::string::npos) << groups[i].text;
                const ProgramCopy& copy = report.entries[region.entry].a;
                // The space before each word keeps the two apart: an address followed by " not
                // XIP" does not contain the address followed by " XIP".
                EXPECT_NE(groups[i].text.find(hex8(copy.load_address) + (copy.xip ? " XIP" : " not XIP")),
                          std::string::npos)
                    << groups[i].text;
                EXPECT_NE(groups[i].text.find(std::to_string(region.length) + " bytes"), std::string::npos);
                const std::string check = "ACheck " + hex8(copy.check.stored);
                // Whether the check could be computed is asked first, since without a computed
                // value there is nothing to call valid or invalid.
                const std::string verdict = !copy.check.computable ? check + " not checked"
                                            : copy.check.valid()
                                                ? check + " valid"
                                                : check + " invalid, computed " + hex8(copy.check.computed);
                EXPECT_NE(groups[i].text.find(verdict), std::string::npos) << groups[i].text;
            }
        }
        // Each problem: a numbered marker on the map and a line below it.
        for (size_t i = 0; i < report.problems.size(); ++i) {
            // Problems are numbered from 1 on the map, so problems[0] is looked for as 1.
            const std::string number = std::to_string(i + 1);
            // The bracket before the number and the closing tag after it make the match exact, so
            // 1 is not found inside 11.
            EXPECT_NE(svg.find("font-weight=\"bold\" fill=\"#ffffff\">" + number + "</text>"), std::string::npos);
            EXPECT_NE(svg.find(">" + number + ".</text>"), std::string::npos);
        }
        // The searches above would miss surplus markers. The count also demands that a report
        // without problems draws no circle at all.
        EXPECT_EQ(occurrences(svg, "<circle "), report.problems.size());
        EXPECT_NE(svg.find(report.valid() ? ">Problems: none</text>" : ">Problems</text>"), std::string::npos);
    }
}

TEST(ImageMapSvg, KindsOfRegionAreTheirOwn) {
    Bytes image = demo_image();
    image[0x9000] = 0x12;
    const ImageReport report = inspect_image(image.data(), image.size());
    std::vector<std::string> kinds;
    for (const DrawnGroup& group : groups_of(render_svg(report, "flash.bin"))) kinds.push_back(group.kind);
    // Two more groups than the untouched demo image's 12 regions, because the byte at 0x9000
    // splits one fill into fill, stray data and fill. Neighbouring fills are not merged, so some
    // appear twice in a row.
    const std::vector<std::string> expected = {"boot2", "fill",       "boot-message", "fill", "program",
                                               "fill",  "fill",       "stray-data",   "fill", "program",
                                               "fill",  "fill",       "third-image",  "fill"};
    EXPECT_EQ(kinds, expected);
}

TEST(ImageMapSvg, DrawsLargeRegionsToScale) {
    // APP2 far up the flash: the fill sectors before it take most of the map.
    ImageContents contents = demo_contents();
    // The offset and the load address move together: 0x11000000 + 0x400000 = 0x11400000.
    contents.programs[1].offset = 0x400000;
    contents.programs[1].load_address = 0x11400000;
    // With no third image, APP2 and one closing fill end the map, which puts the long fill third
    // from the end.
    contents.third.clear();
    const Bytes image = build_image(contents);
    const ImageReport report = inspect_image(image.data(), image.size());
    const std::vector<DrawnGroup> groups = groups_of(render_svg(report, "flash.bin"));
    int total = 0, largest = 0;
    for (const DrawnGroup& group : groups) {
        total += group.height;
        largest = std::max(largest, group.height);
    }
    ASSERT_EQ(groups.size(), report.regions.size());
    EXPECT_EQ(groups[groups.size() - 3].kind, "fill");
    EXPECT_EQ(groups[groups.size() - 3].height, largest);
    // The fill is nearly all of the 4 MB image, but the small regions are drawn at a minimum
    // height, so the test asks only for more than half of the total.
    EXPECT_GT(largest * 2, total);
}

TEST(ImageMapSvg, EscapesTheImageNameForXml) {
    const Bytes image = demo_image();
    const ImageReport report = inspect_image(image.data(), image.size());
    const std::string svg = render_svg(report, "a<b>&\"c'.bin");
    // All five special characters are replaced exactly once. Escaping the ampersand after the
    // others would turn &lt; into &amp;lt; and fail here.
    EXPECT_NE(svg.find("Flash map of a&lt;b&gt;&amp;&quot;c&apos;.bin"), std::string::npos);
    EXPECT_EQ(svg.find("a<b>"), std::string::npos);
    EXPECT_EQ(svg.find("&\""), std::string::npos);
}

TEST(ImageMapSvg, XmlTextKeepsUtf8AndReplacesWhatXmlCannotHold) {
    struct Row {
        std::string in, out;
    };
    // EF BF BD is U+FFFD, the replacement character, in UTF-8. Some literals are split because a
    // hex escape takes in every hex digit that follows, so \xFF and b written together would be
    // one escape. Tab and newline stay because XML 1.0 allows them.
    const Row rows[] = {
        {"plain.bin", "plain.bin"},
        {"<&>\"'", "&lt;&amp;&gt;&quot;&apos;"},
        {"\xE9\x95\x9C\xE5\x83\x8F.bin", "\xE9\x95\x9C\xE5\x83\x8F.bin"},  // UTF-8 kept
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                                // not UTF-8
        {"a\x01" "b\x1B", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},                // no control characters in XML 1.0
        {"\xC3", "\xEF\xBF\xBD"},                                          // cut short
        {"tab\tline\n", "tab\tline\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(xml_text(row.in), row.out) << row.in;
}

}  // namespace

}  // namespace vantrel
