// A download image given as Intel HEX or S-records reads back as the binary
// it was packed from: info reports it the same (and names the format and the
// base), unpack gives the same parts, diff finds nothing between the two.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"

namespace {

using Json = nlohmann::json;

// Zero comes out as "0x0", without padding. The report's own line pads to eight digits, so the
// test formats that one separately.
std::string hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The layout the README packs, with a longer APP2 so the image crosses a
// 64 KiB boundary of the records' addresses.
std::vector<std::string> sample_layout(const Scratch& s, uint32_t seed) {
    // Each part gets its own seed, so a part read from the wrong place can't match by chance.
    // APP2's 70000 bytes are 0x11170, so from 0x11010000 it runs past 0x11020000 and still ends
    // below the third program at 0x11030000.
    s.write("boot2.bin", bytes_from(seed, 6000));
    s.write("app1.bin", bytes_from(seed + 1, 20000));
    s.write("app2.bin", bytes_from(seed + 2, 70000));
    s.write("third.bin", bytes_from(seed + 3, 5000));
    return {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000",
            "--app2", "app2.bin", "--app2-addr", "0x11010000", "--third", "third.bin", "--third-addr", "0x11030000"};
}

// Takes `words` by value and extends that copy, so one layout can be reused by several pack
// commands.
std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// info --json without the members that name the file it was read from.
Json report_of(const Scratch& s, const std::vector<std::string>& words) {
    // A function that returns a value can't use ASSERT, so a failed run is recorded here and the
    // parse still goes ahead. Output that isn't JSON then throws, which also fails the test.
    // Erasing a member that is absent does nothing, so reports of both kinds of file can go
    // through here.
    const RunResult info = run_image(s, words);
    EXPECT_EQ(info.status, 0) << info.err;
    Json report = Json::parse(info.out);
    report.erase("image");
    report.erase("format");
    report.erase("base");
    return report;
}

// `name` is both the file pack writes and the one the later commands read. No option in the pack
// command states the format; the two runs differ in the output name alone.
struct Records {
    const char* name;
    const char* format_name;
};
const Records kRecordFiles[] = {{"flash.hex", "Intel HEX"}, {"flash.srec", "S-record"}};

TEST(ImageRecordsRead, InfoUnpackAndDiffReadThemAsTheBinary) {
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 7);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, layout)).status, 0);
    // The report and the from_bin directory are made once from the plain binary and serve as the
    // reference for all six pairs of format and base.
    const Json binary = report_of(s, {"info", "--json", "flash.bin"});
    ASSERT_EQ(run_image(s, {"unpack", "-d", "from_bin", "flash.bin"}).status, 0);

    for (const Records& records : kRecordFiles) {
        // 0x20004000 isn't on a 64 KiB boundary, so the records' upper address changes at other
        // image offsets than with the first two bases: first at offset 0xC000 instead of 0x10000.
        for (const uint32_t base : {0x11000000u, 0x00000000u, 0x20004000u}) {
            SCOPED_TRACE(std::string(records.name) + " from " + hex(base));
            ASSERT_EQ(run_image(s, with({"pack", "-o", records.name, "--base", hex(base)}, layout)).status, 0);

            // The lowest address is byte 0 unless --base says otherwise.
            const RunResult text = run_image(s, {"info", records.name});
            EXPECT_EQ(text.status, 0) << text.err;
            char named[80];
            // The newlines at both ends make the search match a whole line. Base 0 is expected as
            // 0x00000000 here.
            std::snprintf(named, sizeof named, "\nFormat %s, byte 0 at 0x%08x\n", records.format_name, base);
            EXPECT_TRUE(contains(text.out, named)) << text.out;
            const RunResult json = run_image(s, {"info", "--json", "--base", hex(base), records.name});
            ASSERT_EQ(json.status, 0) << json.err;
            // Parsed directly because report_of removes the two members checked next.
            const Json read = Json::parse(json.out);
            EXPECT_EQ(read["format"], records.format_name);
            EXPECT_EQ(read["base"], base);
            // No --base is given here, and the remaining members must equal the binary's, so
            // moving the records to another base may change nothing else in the report.
            EXPECT_EQ(report_of(s, {"info", "--json", records.name}), binary);

            ASSERT_EQ(run_image(s, {"unpack", "-d", "parts", records.name}).status, 0);
            // Comparing the listings first catches a missing or extra part, which the loop over
            // from_bin's names alone could not do for extras.
            EXPECT_EQ(Scratch::listing_of(s.path("parts")), Scratch::listing_of(s.path("from_bin")));
            for (const std::string& part : Scratch::listing_of(s.path("from_bin")))
                EXPECT_EQ(s.read("parts/" + part), s.read("from_bin/" + part)) << part;

            const RunResult diff = run_image(s, {"diff", records.name, "flash.bin"});
            EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
            const RunResult info_tool = run_image_info(s, {"--base", hex(base), records.name});
            EXPECT_EQ(info_tool.status, 0) << info_tool.err;
        }
    }
}

// Erased flash need not be written: bytes that no record covers read as 0xFF.
TEST(ImageRecordsRead, BytesNoRecordCoversAreErasedFlash) {
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 11);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, layout)).status, 0);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.hex"}, layout)).status, 0);
    // Every data record of 0xFF bytes but the last one goes.
    std::istringstream lines(s.read("flash.hex"));
    std::vector<std::string> kept;
    // Index in `kept` of the last data record. That record stays even if it holds nothing but
    // 0xFF, because its end tells a reader how far the image reaches.
    size_t last_data = 0;
    for (std::string line; std::getline(lines, line);) {
        // In an Intel HEX line the colon, two count digits and four address digits come first, so
        // the type is at index 7 and the data starts at 9. Type 00 is data; address and end
        // records have other types.
        const bool data = line.size() > 9 && line.compare(7, 2, "00") == 0;
        if (data) last_data = kept.size();
        kept.push_back(line);
    }
    std::string sparse;
    size_t dropped = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::string& line = kept[i];
        const bool data = line.size() > 9 && line.compare(7, 2, "00") == 0;
        // Cuts off the nine leading characters and the two checksum digits: ":0400000001020304F2"
        // has 19 characters, so 8 are taken, giving "01020304".
        const std::string payload = data ? line.substr(9, line.size() - 11) : std::string();
        // An empty payload also has no character other than F, so without the `data` test the
        // address and end records would be dropped too.
        if (data && i != last_data && payload.find_first_not_of('F') == std::string::npos) {
            ++dropped;
            continue;
        }
        sparse += line + "\n";
    }
    // Guards against a test that passes because nothing was removed. The gap from APP1's last
    // sector, ending at 0x11008000, to APP2 at 0x11010000 is 32 KiB by itself.
    ASSERT_GT(dropped, 100u);
    s.write("sparse.hex", sparse);
    EXPECT_EQ(report_of(s, {"info", "--json", "sparse.hex"}), report_of(s, {"info", "--json", "flash.bin"}));
    EXPECT_EQ(run_image(s, {"diff", "sparse.hex", "flash.bin"}).status, 0);
}

TEST(ImageRecordsRead, WhatCannotBeReadIsRefused) {
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 3);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, layout)).status, 0);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.hex"}, layout)).status, 0);
    // The bytes of a record add up to 0 modulo 256: 04+01+02+03+04 is 0x0E, and 0xF2 completes it
    // to 0x100. The F3 in broken.hex leaves 1 over, so its first line fails the checksum.
    s.write("program.hex", ":0400000001020304F2\n:00000001FF\n");
    s.write("broken.hex", ":0400000001020304F3\n:00000001FF\n");
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"info", "--base", "0x11001000", "flash.hex"},
         "vantrel_image: error: flash.hex: line 2: data at 0x11000000 lies below the base 0x11001000\n"},
        {{"info", "--base", "0x11000000", "flash.bin"},
         "vantrel_image: error: flash.bin: --base is for an image given as Intel HEX or S-records; this file holds "
         "the image's bytes\n"},
        {{"info", "program.hex"},
         "vantrel_image: error: program.hex is an Intel HEX file, not a download image; to make an image from a "
         "program, use 'vantrel_image pack'\n"},
        {{"unpack", "-d", "parts", "broken.hex"}, "vantrel_image: error: broken.hex: line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        const RunResult run = run_image(s, c.words);
        EXPECT_EQ(run.status, 2);
        // Compares just the start of the error output, since the last case stops after the line
        // number and leaves the reason open. The other messages end in a newline and so fix the
        // whole first line.
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
    }
    // The unpack of broken.hex has to fail before it creates its output directory.
    EXPECT_FALSE(s.exists("parts"));
}

}  // namespace
