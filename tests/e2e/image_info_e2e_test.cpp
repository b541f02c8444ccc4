// vantrel_image_info end to end: images packed by the packer, inspected,
// corrupted and unpacked by the built executables, with standard input closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"
#include <nlohmann/json.hpp>

namespace {

// The layout the packer writes, as a reader of its images sees it.
constexpr uint32_t kSector = 0x1000;
constexpr uint32_t kRecord = 0x2000;
constexpr uint32_t kApp1 = 0x3000;
constexpr uint32_t kXipBase = 0x11000000;
constexpr uint32_t kLastNonXip = 0x10FFFFFF;

uint64_t sectors(size_t bytes) { return (bytes + kSector - 1) / kSector; }

// `size` bytes from `seed`, the last one not 0xFF (boot2 and the third image
// are unpacked up to their last byte that is not 0xFF).
std::string pattern(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    if (!bytes.empty() && bytes.back() == '\xff') bytes.back() = 'Z';
    return bytes;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The JSON value of `text`, or null (and a failure) when it does not parse.
nlohmann::json parsed(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << text;
    return json.is_discarded() ? nlohmann::json() : json;
}

// Packs the worked two-program layout into out.bin and returns it.
std::string pack_overview(const Scratch& s) {
    s.write("boot2.in", pattern(6000, 1));
    s.write("app1.in", pattern(20000, 2));
    s.write("app2.in", pattern(10000, 3));
    s.write("third.in", pattern(5000, 4));
    const RunResult packed = run_tool(s, {"boot2.in", "app1.in", "0x11003000", "1", "app2.in", "0x11010000", "2",
                                          "third.in", "0x11020000", "1", "out.bin", "1"});
    EXPECT_EQ(packed.status, 0) << packed.out;
    return s.read("out.bin");
}

// ---- Round trip -----------------------------------------------------------

struct Layout {
    std::string boot2, app1, app2, third;
    uint32_t addr1, addr2, addr3;
    std::string status1, status2, status3;
    bool two_programs;
};

size_t random_size(std::mt19937& random) {
    static const size_t sizes[] = {0, 1, 3, 4, 5, 255, 256, 257, 4095, 4096, 4097, 8192};
    if (random() % 3 == 0) return random() % 40000;
    return sizes[random() % (sizeof sizes / sizeof sizes[0])];
}

uint32_t non_xip_address(std::mt19937& random) {
    return static_cast<uint32_t>(random() % (uint64_t{kLastNonXip} + 1));
}

// A layout the packer accepts: XIP images on sectors after the region in
// front of them, with 0 to 3 fill sectors; non-XIP ones anywhere.
Layout random_layout(std::mt19937& random, uint32_t seed) {
    static const char* const statuses[] = {"0", "1", "2", "ff", "7f", "10"};
    Layout l;
    l.boot2 = pattern(random() % 4 == 0 ? kRecord : random() % kRecord, seed);
    l.app1 = pattern(random_size(random), seed + 1);
    l.app2 = pattern(random_size(random), seed + 2);
    l.third = pattern(random_size(random), seed + 3);
    l.two_programs = random() % 4 != 0;
    l.addr1 = random() % 2 ? kXipBase + kApp1 : non_xip_address(random);

    uint64_t app2_offset = kApp1 + kSector * sectors(l.app1.size());
    if (random() % 2) {
        app2_offset += kSector * (random() % 4);
        l.addr2 = static_cast<uint32_t>(kXipBase + app2_offset);
    } else {
        l.addr2 = non_xip_address(random);
    }
    const uint64_t app2_end = app2_offset + kSector * sectors(l.app2.size());
    l.addr3 = random() % 2 ? static_cast<uint32_t>(kXipBase + app2_end + kSector * (random() % 4))
                           : non_xip_address(random);
    l.status1 = statuses[random() % 6];
    l.status2 = statuses[random() % 6];
    l.status3 = statuses[random() % 6];
    return l;
}

TEST(ImageInfoEndToEnd, EveryPackedLayoutIsValidAndUnpacksToItsInputs) {
    std::mt19937 random(7);
    for (uint32_t round = 0; round < 24; ++round) {
        const Layout l = random_layout(random, 100 * round);
        SCOPED_TRACE("round " + std::to_string(round) + ": boot2 " + std::to_string(l.boot2.size()) + ", APP1 " +
                     std::to_string(l.app1.size()) + " at " + hex(l.addr1) + ", APP2 " + std::to_string(l.app2.size()) +
                     " at " + hex(l.addr2) + ", third " + std::to_string(l.third.size()) + " at " + hex(l.addr3) +
                     (l.two_programs ? ", two programs" : ", one program"));
        Scratch s;
        s.write("boot2.in", l.boot2);
        s.write("app1.in", l.app1);
        s.write("app2.in", l.app2);
        s.write("third.in", l.third);
        const RunResult packed = run_tool(s, {"boot2.in", "app1.in", hex(l.addr1), l.status1, "app2.in", hex(l.addr2),
                                              l.status2, "third.in", hex(l.addr3), l.status3, "flash.bin",
                                              l.two_programs ? "1" : "0"});
        ASSERT_EQ(packed.status, 0) << packed.out;

        const RunResult text = run_image_info(s, {"flash.bin"});
        EXPECT_EQ(text.status, 0) << text.out;
        EXPECT_TRUE(ends_with(text.out, "Result: valid\n"));
        EXPECT_EQ(text.err, "");

        const RunResult json = run_image_info(s, {"--json", "--extract", "parts", "flash.bin"});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_TRUE(parsed(json.out)["valid"].get<bool>());

        EXPECT_EQ(s.read("parts/app1.bin"), l.app1);
        EXPECT_EQ(s.read("parts/boot2.bin"), l.boot2);
        EXPECT_EQ(s.exists("parts/app2.bin"), l.two_programs);
        EXPECT_EQ(s.exists("parts/third.bin"), l.two_programs && !l.third.empty());
        if (l.two_programs) {
            EXPECT_EQ(s.read("parts/app2.bin"), l.app2);
            if (!l.third.empty()) {
                EXPECT_EQ(s.read("parts/third.bin"), l.third);
            }
        }
    }
}

// ---- Corruption -----------------------------------------------------------

RunResult inspect_with_flip(const Scratch& s, std::string image, size_t at) {
    image[at] = static_cast<char>(image[at] ^ 0x01);
    s.write("bad.bin", image);
    return run_image_info(s, {"bad.bin"});
}

TEST(ImageInfoEndToEnd, AFlippedProgramByteNamesTheEntryAndItsOffset) {
    Scratch s;
    const std::string sound = pack_overview(s);
    ASSERT_EQ(sound.size(), 0x22000u);
    std::mt19937 random(11);
    for (int i = 0; i < 16; ++i) {
        const bool app1 = i % 2 == 0;
        const size_t at = (app1 ? 0x3000 : 0x10000) + random() % (app1 ? 20000 : 10000);
        SCOPED_TRACE(at);
        const RunResult result = inspect_with_flip(s, sound, at);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.out, app1 ? "  0x00003000  entry 0 (APP1) A copy at 0x00003000: ACheck"
                                              : "  0x00010000  entry 1 (APP2) A copy at 0x00010000: ACheck"))
            << result.out;
        EXPECT_EQ(result.err, "vantrel_image_info: bad.bin: not a valid download image (1 problem)\n");
    }
}

TEST(ImageInfoEndToEnd, AFlippedRecordByteBreaksTheSeal) {
    Scratch s;
    const std::string sound = pack_overview(s);
    std::vector<size_t> bytes = {0, 1, 16, 47, 48, 95, 200, 239, 240, 241, 242, 243};
    std::mt19937 random(13);
    for (int i = 0; i < 12; ++i) bytes.push_back(random() % 244);
    for (size_t byte : bytes) {
        SCOPED_TRACE(byte);
        const RunResult result = inspect_with_flip(s, sound, kRecord + byte);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.out, "  0x00002000  boot message: ParamCrc32")) << result.out;

        const RunResult json = run_image_info(s, {"--json", "bad.bin"});
        EXPECT_EQ(json.status, 1);
        const nlohmann::json report = parsed(json.out);
        EXPECT_FALSE(report["valid"].get<bool>());
        EXPECT_FALSE(report["boot_message"]["ParamCrc32"]["valid"].get<bool>());
    }
}

// ---- Files that are not whole images ----------------------------------------

TEST(ImageInfoEndToEnd, TruncatedImagesAreInvalid) {
    Scratch s;
    const std::string sound = pack_overview(s);
    for (size_t size : {size_t{1}, size_t{0x2000}, size_t{0x20FF}, size_t{0x2100}, size_t{0x2FFF}, size_t{0x3000},
                        size_t{0x9000}, size_t{0x11000}, size_t{0x21FFF}}) {
        SCOPED_TRACE(size);
        s.write("cut.bin", sound.substr(0, size));
        const RunResult result = run_image_info(s, {"cut.bin"});
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_TRUE(contains(result.err, "cut.bin: not a valid download image"));
        EXPECT_TRUE(contains(result.out, "\nResult: invalid (")) << result.out;
    }
}

TEST(ImageInfoEndToEnd, EmptyAndRandomFilesAreInvalid) {
    Scratch s;
    s.write("empty.bin", "");
    RunResult result = run_image_info(s, {"empty.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.out, "  0x00000000  the file is empty")) << result.out;

    for (size_t size : {size_t{7}, size_t{5000}, size_t{0x2100}, size_t{200000}}) {
        SCOPED_TRACE(size);
        s.write("noise.bin", pattern(size, static_cast<uint32_t>(size)));
        result = run_image_info(s, {"noise.bin"});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.err, "noise.bin: not a valid download image"));
        const RunResult json = run_image_info(s, {"--json", "--extract", "noise", "noise.bin"});
        EXPECT_EQ(json.status, 1);
        EXPECT_FALSE(parsed(json.out)["valid"].get<bool>());
    }
}

TEST(ImageInfoEndToEnd, AnImageThatCannotBeReadEndsWithStatus2) {
    Scratch s;
    RunResult result = run_image_info(s, {"missing.bin"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("vantrel_image_info: missing.bin: cannot open it: ", 0), 0u) << result.err;

    result = run_image_info(s, {"."});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "vantrel_image_info: .: it is not a regular file\n");
}

// ---- The command line -----------------------------------------------------

TEST(ImageInfoEndToEnd, ExplainsItselfAndRefusesBadCommandLines) {
    Scratch s;
    RunResult result = run_image_info(s, {"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("usage: vantrel_image_info [--json] [--extract DIR] IMAGE\n", 0), 0u);
    EXPECT_TRUE(contains(result.out, "trailing 0xFF bytes of theirs are not restored"));
    EXPECT_EQ(result.err, "");

    result = run_image_info(s, {"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("vantrel_image_info ", 0), 0u);
    EXPECT_TRUE(ends_with(result.out, "\n"));
    EXPECT_FALSE(contains(result.out, "unknown"));

    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--json"}, {"a.bin", "b.bin"},
                                                 {"--frobnicate", "a.bin"}, {"a.bin", "--extract"}}) {
        result = run_image_info(s, args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(contains(result.err, "usage: vantrel_image_info")) << result.err;
    }
}

TEST(ImageInfoEndToEnd, ExtractionThatCannotWriteEndsWithStatus2) {
    Scratch s;
    pack_overview(s);
    s.write("plain", "x");
    const RunResult result = run_image_info(s, {"--extract", "plain/parts", "out.bin"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(contains(result.err, "cannot create the directory plain/parts")) << result.err;
}

TEST(ImageInfoEndToEnd, ExtractionReplacesFilesAndListsThem) {
    Scratch s;
    pack_overview(s);
    run_image_info(s, {"--extract", "parts", "out.bin"});
    s.write("parts/app1.bin", std::string(50000, '\xaa'));
    const RunResult result = run_image_info(s, {"out.bin", "--extract=parts"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(s.read("parts/app1.bin"), s.read("app1.in"));
    EXPECT_TRUE(contains(result.out, "\nExtracted into parts\n"));
    EXPECT_TRUE(contains(result.out, "  app2.bin        10000 bytes  entry 1 (APP2) A copy, XIP word order undone\n"))
        << result.out;
}

}  // namespace
