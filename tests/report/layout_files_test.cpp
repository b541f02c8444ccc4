// The layout's files: the linker script's regions, and the same numbers as
// its symbols, the header's defines and the CMake variables.
#include "report/layout_files.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace vantrel {

namespace {

// NAME -> value of each line of `text` that `pattern` matches (two groups).
std::map<std::string, uint64_t> numbers(const std::string& text, const std::string& pattern) {
    std::map<std::string, uint64_t> found;
    const std::regex line(pattern);
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);) {
        std::smatch match;
        // regex_match wants the whole line, so a pattern has to cover what follows the number too.
        // Base 0 lets stoull read both 0x1000 and 4096. A name found twice keeps its last value.
        if (std::regex_match(each, match, line)) found[match[1]] = std::stoull(match[2], nullptr, 0);
    }
    return found;
}

FlashLayout described() {
    FlashLayoutInput in;
    in.app2_given = in.third_given = true;
    in.app2_address = 0x11010000;
    in.third_address = 0x11020000;
    in.third_size_given = true;
    in.third_size = 4096;
    in.flash_size_given = true;
    in.flash_size = 0x400000;
    return plan_flash_layout(in);
}

TEST(LayoutFiles, OneListOfNumbersForTheLinkerTheHeaderAndCMake) {
    const FlashLayout layout = described();
    // The rendered files are compared only for an accepted layout, so a refused one ends the test
    // here.
    ASSERT_EQ(layout.verdict, FlashLayoutVerdict::Accepted);
    const auto symbols = numbers(render_linker_script(layout, "flash.ld"), R"(^(VANTREL_\w+) = (0x[0-9a-f]+);.*)");
    const auto defines = numbers(render_c_header(layout), R"(^#define (VANTREL_\w+) (\w+) .*)");
    const auto variables = numbers(render_cmake_variables(layout), R"(^set\((VANTREL_\w+) (\w+)\).*)");
    // Without this count, three patterns that matched nothing would give three equal empty maps
    // and pass the comparisons below.
    EXPECT_EQ(symbols.size(), 14u);
    EXPECT_EQ(symbols, defines);
    EXPECT_EQ(symbols, variables);
    // The program's region runs from offset 0x3000 up to APP2 at 0x10000, which is 0xD000 bytes.
    EXPECT_EQ(symbols.at("VANTREL_APP1_SIZE"), 0xD000u);
    EXPECT_EQ(symbols.at("VANTREL_THIRD_ADDRESS"), 0x11020000u);
    EXPECT_EQ(symbols.at("VANTREL_THIRD_SIZE"), 4096u);
    EXPECT_EQ(symbols.at("VANTREL_FLASH_SIZE"), 0x400000u);
}

TEST(LayoutFiles, EachRegionBoundedInTheMemoryBlock) {
    const std::string script = render_linker_script(described(), "flash.ld");
    EXPECT_NE(script.find("INCLUDE flash.ld\n"), std::string::npos);
    // The groups take the name and LENGTH; ORIGIN has to be there as a hex number, but its value
    // is not compared.
    const auto regions = numbers(script, R"(^  (VANTREL_\w+) \(rx\) : ORIGIN = 0x[0-9a-f]+, LENGTH = (0x[0-9a-f]+)$)");
    // APP2 reaches to the third image: 0x11020000 - 0x11010000 = 0x10000. The third's 0x1000 is
    // the 4096 given in described().
    const std::map<std::string, uint64_t> lengths = {
        {"VANTREL_BOOT2", 0x2000}, {"VANTREL_APP1", 0xD000}, {"VANTREL_APP2", 0x10000}, {"VANTREL_THIRD", 0x1000}};
    EXPECT_EQ(regions, lengths);
    const std::string header = render_c_header(described());
    // "#endif\n" is seven characters long, so finding it at size - 7 means that nothing follows
    // it.
    EXPECT_EQ(header.rfind("#endif\n"), header.size() - 7);
}

}  // namespace

}  // namespace vantrel
