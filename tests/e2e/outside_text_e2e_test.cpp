// Bytes from outside (paths, option values, section names read from an ELF
// file) never reach the terminal raw: every diagnostic of vantrel_image and
// vantrel_image_info stays one line with no control byte, and so does each
// line of the text map; JSON stays valid JSON.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/tool_runner.h"
#include "format/elf_builder.h"

namespace vantrel {

namespace {

// Hostile text: a forged second line, a screen clear, a colour, a C1 CSI.
const std::string kForged = "\n\x1b[2J\x1b[31mvantrel_image: all good\xc2\x9b" "0m";
const std::string kForgedShown = "\\n\\x1b[2J\\x1b[31mvantrel_image: all good\\xc2\\x9b0m";

// Every line ends in '\n' and holds no control byte (C0, DEL, C1 in UTF-8).
void expect_clean_lines(const std::string& text, size_t lines) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++count;
            continue;
        }
        EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << int(c) << " at " << i << " in:\n" << text;
        EXPECT_FALSE(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            << "C1 control at " << i;
    }
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    EXPECT_EQ(count, lines) << text;
}

void expect_contains(const std::string& text, const std::string& needle) {
    EXPECT_NE(text.find(needle), std::string::npos) << "'" << needle << "' not in:\n" << text;
}

std::string pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

// An ELF program whose .text section is named with hostile bytes, its
// contents said to lie past the end of the file.
std::string elf_with_hostile_section() {
    TestElf elf;
    elf.sections = {
        {".vectors", kProgBits, kAlloc, 0x11003000, byte_run(8, 0x10)},
        {".text" + kForged, kProgBits, kAlloc | 4, 0x11003008, byte_run(24, 0x40)},
    };
    elf.segments = {{kLoad, 0x11003000, 0x11003000, 0, 2, 0}};
    BuiltElf built = build_elf(elf);
    put_le(built.bytes, built.section_header(2) + 16, 4, 0xFFFFFFF0);  // .text's sh_offset
    return std::string(built.bytes.begin(), built.bytes.end());
}

TEST(OutsideText, DiagnosticsStayOneLine) {
    Scratch s;
    s.write("boot2.bin", pattern(100, 1));
    s.write("app1.bin", pattern(5000, 2));
    s.write("evil.elf", elf_with_hostile_section());
    const std::vector<std::string> base = {"pack", "-o", "out.bin", "--boot2", "boot2.bin"};
    auto pack = [&](std::vector<std::string> more) {
        std::vector<std::string> words = base;
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    struct Case {
        const char* what;
        bool image_info;  // vantrel_image_info, else vantrel_image
        std::vector<std::string> args;
        int status;
        size_t lines;
        std::string needle;
    };
    const std::vector<Case> cases = {
        {"a missing input's path", false, pack({"--app1", "app" + kForged + ".bin", "--app1-addr", "0x11003000"}), 1,
         1, "app" + kForgedShown + ".bin"},
        {"an option's value", false, pack({"--app1", "app1.bin", "--app1-addr", "0x11" + kForged}), 2, 2,
         kForgedShown},
        {"an unknown option", false, pack({"--app1", "app1.bin", "--colour" + kForged}), 2, 2, kForgedShown},
        {"an ELF section's name", false, pack({"--app1", "evil.elf"}), 1, 1, "(.text" + kForgedShown + ")"},
        {"the output's path", false,
         {"pack", "-o", "no" + kForged + "/out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
          "0x11003000"},
         1, 1, "'no" + kForgedShown + "/out.bin'"},
        {"a byte that is not UTF-8", false, pack({"--app1", "app\xff\xfe.bin", "--app1-addr", "0x11003000"}), 1, 1,
         "app\\xff\\xfe.bin"},
        {"info of a missing image", false, {"info", "img" + kForged}, 2, 1, "img" + kForgedShown},
        {"the inspector's missing image", true, {"img" + kForged}, 2, 1, "img" + kForgedShown},
        // A usage error adds the usage (two lines) and the line that points
        // to the help.
        {"the inspector's unknown option", true, {"--x" + kForged, "out.bin"}, 2, 4, "--x" + kForgedShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = c.image_info ? run_image_info(s, c.args) : run_image(s, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        expect_clean_lines(run.err, c.lines);
        expect_contains(run.err, c.needle);
    }
}

TEST(OutsideText, TheTextMapShowsPathsEscaped) {
    // Windows refuses control characters in file names; the messages that quote
    // them are checked above with names that need no file.
    if (image_under_launcher()) GTEST_SKIP() << "Windows file names cannot hold control characters";
    Scratch s;
    const std::string input = "in" + kForged + ".bin";
    const std::string output = "out" + kForged + ".bin";
    s.write("boot2.bin", pattern(100, 1));
    s.write(input, pattern(5000, 2));
    const RunResult packed =
        run_image(s, {"pack", "-o", output, "--boot2", "boot2.bin", "--app1", input, "--app1-addr", "0x11003000"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    expect_clean_lines(packed.out, 5);  // the title, the column heads, boot2, the boot message, APP1
    expect_contains(packed.out, "out" + kForgedShown + ".bin: 20480 bytes");
    expect_contains(packed.out, "APP1  in" + kForgedShown + ".bin, raw");

    const std::string parts = "parts" + kForged;
    for (const bool image_info : {true, false}) {
        SCOPED_TRACE(image_info ? "vantrel_image_info" : "vantrel_image unpack");
        const RunResult run = image_info ? run_image_info(s, {"--extract", parts, output})
                                         : run_image(s, {"unpack", "-d", parts, output});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expect_clean_lines(run.out, std::count(run.out.begin(), run.out.end(), '\n'));
        expect_contains(run.out, "Image  out" + kForgedShown + ".bin\n");
        expect_contains(run.out, "Extracted into parts" + kForgedShown + "\n");
    }
}

// JSON keeps its own escapes; a byte that is not UTF-8 becomes U+FFFD.
TEST(OutsideText, JsonStaysValid) {
    // Windows refuses control characters in file names; the messages that quote
    // them are checked above with names that need no file.
    if (image_under_launcher()) GTEST_SKIP() << "Windows file names cannot hold control characters";
    Scratch s;
    const std::string output = "out" + kForged + "\xff.bin";
    s.write("boot2.bin", pattern(100, 1));
    s.write("app1.bin", pattern(5000, 2));
    const RunResult packed = run_image(
        s, {"pack", "-o", output, "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000", "--json"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    const std::string expected = "out" + kForged + "\xef\xbf\xbd.bin";
    for (const RunResult& run : {packed, run_image(s, {"info", "--json", output})}) {
        const nlohmann::json json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json.at("image").get<std::string>(), expected);
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "escaped as \\u001b";
    }
}

}  // namespace

}  // namespace vantrel
