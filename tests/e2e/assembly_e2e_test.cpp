// The written image end to end: the worked two-program run byte for byte,
// one-program mode, APP1 edge sizes, the version flag, and failing inputs.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

// i * 13 alone would repeat every 256 bytes; adding i >> 8 shifts each block by one, so data moved
// by a whole block is noticed. With seed 1, byte 0 is 1, byte 1 is 14 and byte 256 is 2.
std::string pattern(size_t n, uint8_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 13 + (i >> 8));
    return s;
}

void write_all(const Scratch& s, const Files& files) {
    for (const auto& [name, bytes] : files) s.write(name, bytes);
}

// Checks the half-open range from `from` to `to`. A search that finds nothing returns npos, which
// also passes, so a range beyond the end of the image counts as filled; check the image's size
// first.
bool all_ff(const std::string& image, size_t from, size_t to) {
    return image.find_first_not_of('\xff', from) >= to;
}

// Reverses the bytes within each whole 4-byte word and leaves a tail of one to three bytes alone:
// of 10 bytes, 0 to 3 and 4 to 7 are reversed, while 8 and 9 stay.
std::string word_reversed(std::string bytes) {
    for (size_t w = 0; w + 4 <= bytes.size(); w += 4) {
        std::swap(bytes[w], bytes[w + 3]);
        std::swap(bytes[w + 1], bytes[w + 2]);
    }
    return bytes;
}

// The tool's arguments go by position, and the tests change them by index: 2 and 3 are APP1's
// address and status, 5 and 6 are APP2's, 8 is the third image's address, 10 the output path, and
// 11 selects one-program mode when "0".
const std::vector<std::string> kOverview = {"boot2.bin", "app1.bin", "0x11003000", "1", "app2.bin", "0x11010000",
                                            "2", "third.bin", "0x11020000", "1", "out.bin", "1"};

TEST(AssemblyEndToEnd, TheTwoProgramRunByteForByte) {
    Scratch s;
    const Files files = {{"boot2.bin", pattern(6000, 1)}, {"app1.bin", pattern(20000, 2)},
                         {"app2.bin", pattern(10000, 3)}, {"third.bin", pattern(5000, 4)}};
    write_all(s, files);
    const RunResult run = run_tool(s, kOverview);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string image = s.read("out.bin");
    // The third image ends at 0x20000 + 5000 = 136072, which rounds up to 34 sectors of 4096
    // bytes. This has to be an assertion that stops the test, because the substr calls below throw
    // when they start beyond the end.
    ASSERT_EQ(image.size(), 139264u);

    EXPECT_EQ(image.substr(0, 6000), files.at("boot2.bin"));
    EXPECT_TRUE(all_ff(image, 6000, 0x2000));
    EXPECT_TRUE(all_ff(image, 0x2100, 0x3000));
    EXPECT_EQ(image.substr(0x3000, 20000), word_reversed(files.at("app1.bin")));
    EXPECT_TRUE(all_ff(image, 0x3000 + 20000, 0x10000)) << "APP1's last sector and 8 fill sectors";
    EXPECT_EQ(image.substr(0x10000, 10000), word_reversed(files.at("app2.bin")));
    EXPECT_TRUE(all_ff(image, 0x10000 + 10000, 0x20000));
    EXPECT_EQ(image.substr(0x20000, 5000), files.at("third.bin")) << "the third image is never reversed";
    EXPECT_TRUE(all_ff(image, 0x20000 + 5000, image.size()));

    // Pairs of image offset and expected word. The record starts at 0x2000 with entries of 48
    // bytes, so APP2's words lie 48 after APP1's. APP2's status argument "2" is stored as 1 with
    // the version flag 0x8000 beside it.
    const uint32_t expected_words[][2] = {
        {0x2000 + 0, 1},          {0x2000 + 4, 0},        {0x2000 + 12, 0x3000},  {0x2000 + 16, 20000},
        {0x2000 + 32, 0x11003000}, {0x2000 + 48, 1},       {0x2000 + 52, 0x8000},  {0x2000 + 60, 0x10000},
        {0x2000 + 64, 10000},     {0x2000 + 80, 0x11010000},
    };
    for (const auto& w : expected_words) EXPECT_EQ(le32_at(image, w[0]), w[1]) << std::hex << w[0];
    // Program checksums are taken over the image's own bytes, thus after word reversal. The
    // record's checksum, at 240, covers the five 48-byte entries before it.
    EXPECT_EQ(le32_at(image, 0x2000 + 8), model_crc(image, 0x3000, 20000));
    EXPECT_EQ(le32_at(image, 0x2000 + 56), model_crc(image, 0x10000, 10000));
    EXPECT_EQ(le32_at(image, 0x2000 + 240), model_crc(image, 0x2000, 240));
    for (size_t at : {20u, 24u, 28u, 36u, 40u, 44u, 68u, 72u, 76u, 84u, 88u, 92u})
        EXPECT_EQ(le32_at(image, 0x2000 + at), 0u) << "B slot and reserved words at " << at;
    EXPECT_EQ(image.substr(0x2000 + 96, 144), std::string(144, '\0')) << "entries 2 to 4 are zero";
    EXPECT_EQ(image.substr(0x2000 + 244, 12), std::string(12, '\0'));

    char crc_line[64];
    snprintf(crc_line, sizeof crc_line, "\ncrc:%x len:20000\n", le32_at(image, 0x2000 + 8));
    EXPECT_NE(run.out.find(crc_line), std::string::npos);
    // The checks above use literal values and hold without the model; this one compares the whole
    // result. Images go through EXPECT_TRUE, so a mismatch does not print two binaries of 139264
    // bytes.
    const ModelResult m = model_pack(kOverview, files);
    EXPECT_EQ(without_tool_name(run.out), m.console);
    EXPECT_TRUE(image == m.image);
}

TEST(AssemblyEndToEnd, OneProgramModeNeedsNoSecondOrThirdInput) {
    Scratch s;
    const Files files = {{"boot2.bin", pattern(100, 5)}, {"app1.bin", pattern(20000, 6)}};
    write_all(s, files);
    // app2.bin and third.bin are still named in the arguments but do not exist in the scratch
    // directory, so the run succeeds only if one-program mode can do without them.
    std::vector<std::string> args = kOverview;
    args[11] = "0";
    const RunResult run = run_tool(s, args);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string image = s.read("out.bin");
    // APP1 ends at 0x3000 + 20000 = 32288, which rounds up to 32768.
    EXPECT_EQ(image.size(), 0x8000u);
    // 192 bytes are entries 1 to 4, which stay zero when there is one program.
    EXPECT_EQ(image.substr(0x2000 + 48, 192), std::string(192, '\0'));
    EXPECT_NE(run.out.find("all_size:32768\n1\n1\n1\nall_size:32768\n"), std::string::npos);
    const ModelResult m = model_pack(args, files);
    EXPECT_EQ(without_tool_name(run.out), m.console);
    EXPECT_TRUE(image == m.image);
}

// Sizes sit on and just past the edges: nothing at all, 3 bytes (less than a word), 10 (two words
// and a tail), 256 and 257, and 4096 and 4097, where the last byte opens a new sector. Expected
// results come from the model, with one case also checked by hand.
TEST(AssemblyEndToEnd, App1SizesStatusesAndAddresses) {
    const struct {
        size_t size;
        const char* address;
        const char* status;
    } cases[] = {
        {0, "0x11003000", "1"},   {256, "0x11003000", "1"}, {257, "0x11003000", "1"}, {10, "0x11003000", "1"},
        {10, "0x10000000", "2"},  {4096, "0x11003000", "2"}, {4097, "0x11003000", "ff"}, {3, "0x11003000", "0"},
        {1000, "0", "7f"},        {1000, "0x11003000", "80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.address + " " + c.status);
        Scratch s;
        const Files files = {{"boot2.bin", pattern(16, 7)}, {"app1.bin", pattern(c.size, 8)}};
        write_all(s, files);
        std::vector<std::string> args = kOverview;
        args[2] = c.address;
        args[3] = c.status;
        args[11] = "0";
        const RunResult run = run_tool(s, args);
        const ModelResult m = model_pack(args, files);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(without_tool_name(run.out), m.console);
        const std::string image = s.read("out.bin");
        EXPECT_TRUE(image == m.image);
        if (c.size == 10 && std::string(c.address) == "0x11003000") {
            const std::string app1 = files.at("app1.bin");
            EXPECT_EQ(image.substr(0x3000, 10), word_reversed(app1));
            EXPECT_EQ(image.substr(0x3008, 2), app1.substr(8, 2)) << "the tail stays as read";
        }
    }
}

// The expected values fit a hexadecimal status cut to a signed byte: above 1 sets the flag, and
// any nonzero value is stored as 1. "7f" is 127 and gets the flag; "ff" is -1 and does not; "abc"
// keeps 0xbc, which is -68, and does not either.
TEST(AssemblyEndToEnd, VersionFlagFollowsTheSignedStatus) {
    const struct {
        const char* status;
        uint32_t Status, SoftVer;
    } cases[] = {{"2", 1, 0x8000}, {"ff", 1, 0}, {"0", 0, 0}, {"1", 1, 0}, {"7f", 1, 0x8000}, {"abc", 1, 0}};
    for (const auto& c : cases) {
        Scratch s;
        // third.bin is empty but has to exist, since two-program mode ends with an error when it
        // is missing.
        write_all(s, {{"boot2.bin", "b"}, {"app1.bin", pattern(64, 9)}, {"app2.bin", pattern(64, 10)},
                      {"third.bin", ""}});
        std::vector<std::string> args = kOverview;
        args[3] = c.status;
        args[6] = c.status;
        const RunResult run = run_tool(s, args);
        ASSERT_EQ(run.status, 0) << run.out;
        const std::string image = s.read("out.bin");
        // Both programs were given the same status, so both entries must show the same pair of
        // words.
        for (size_t entry : {0u, 1u}) {
            EXPECT_EQ(le32_at(image, 0x2000 + 48 * entry), c.Status) << c.status;
            EXPECT_EQ(le32_at(image, 0x2000 + 48 * entry + 4), c.SoftVer) << c.status;
        }
    }
}

TEST(AssemblyEndToEnd, AMissingInputEndsTheRunBeforeAnythingIsWritten) {
    const Files all = {{"boot2.bin", pattern(100, 1)}, {"app1.bin", pattern(5000, 2)},
                       {"app2.bin", pattern(300, 3)},  {"third.bin", pattern(30, 4)}};
    for (const char* missing : {"boot2.bin", "app1.bin", "app2.bin", "third.bin"}) {
        SCOPED_TRACE(missing);
        Scratch s;
        Files files = all;
        files.erase(missing);
        write_all(s, files);
        s.write("out.bin", "the previous image");
        const RunResult run = run_tool(s, kOverview);
        const ModelResult m = model_pack(kOverview, files);
        // An exit status keeps only the low 8 bits, so -1 is seen as 255.
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(without_tool_name(run.out), m.console);
        EXPECT_EQ(s.read("out.bin"), "the previous image");
        // Three remaining inputs and the old output make four files; a fifth would be something
        // the failed run left behind.
        EXPECT_EQ(s.listing().size(), 4u);
    }
}

// This failure comes late: the sizes and checksum are already on the console when the output
// cannot be opened. One byte of APP1 at 0x3000 takes a whole sector, hence 12288 + 4096 = 16384.
TEST(AssemblyEndToEnd, OutputInAMissingDirectory) {
    Scratch s;
    const Files files = {{"boot2.bin", "b"}, {"app1.bin", "a"}};
    write_all(s, files);
    std::vector<std::string> args = kOverview;
    args[10] = "no-such-dir/out.bin";
    args[11] = "0";
    const RunResult run = run_tool(s, args);
    EXPECT_EQ(run.status, 255);
    const std::string expected_tail = "all_size:16384\n\ncrc:" ;
    EXPECT_NE(run.out.find(expected_tail), std::string::npos);
    const std::string message = "\nCan not open the path: no-such-dir/out.bin \n";
    // Without this check, a shorter output would make the unsigned subtraction below wrap around.
    ASSERT_GE(run.out.size(), message.size());
    EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message);
    EXPECT_EQ(run.out.find("updata file success"), std::string::npos);
}

TEST(AssemblyEndToEnd, AnExistingOutputIsReplacedWhole) {
    Scratch s;
    const Files files = {{"boot2.bin", "b"}, {"app1.bin", pattern(100, 1)}};
    write_all(s, files);
    // The old file is longer than the new image of 16384 bytes, so writing over it without
    // truncating would leave a tail of 'x' and fail the comparison.
    s.write("out.bin", std::string(100000, 'x'));
    std::vector<std::string> args = kOverview;
    args[11] = "0";
    ASSERT_EQ(run_tool(s, args).status, 0);
    EXPECT_TRUE(s.read("out.bin") == model_pack(args, files).image);
}

TEST(AssemblyEndToEnd, AnAllocationThatFailsEndsWithMinusThree) {
    if (under_launcher()) GTEST_SKIP() << "an address-space limit would stop the launcher itself";
#ifdef VANTREL_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    Scratch s;
    write_all(s, {{"boot2.bin", "b"}, {"app1.bin", "a"}, {"app2.bin", "c"}, {"third.bin", ""}});
    s.write("out.bin", "kept");
    // APP2 at an XIP address 1.5 GiB into the flash: a layout the planner
    // accepts but that cannot be allocated under a 256 MiB address space.
    std::vector<std::string> args = kOverview;
    args[5] = "0x71000000";
    args[8] = "0";
    RunOptions limited;
    // The limit is set in the child so that the test process keeps its own address space. Without
    // it, a system that overcommits memory could grant the 1.5 GiB, and the failure would not
    // occur.
    limited.in_child = [] {
        rlimit limit = {256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
    };
    const RunResult run = run_tool(s, args, limited);
    // 253 is -3 in the low 8 bits.
    EXPECT_EQ(run.status, 253);
    // APP2 starts 0x71000000 - 0x11000000 = 1610612736 bytes into the image, and its single byte
    // adds one sector of 4096; the empty third image adds nothing.
    const std::string tail = "all_size:1610616832\nmalloc memory fail !\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    EXPECT_EQ(s.read("out.bin"), "kept");
}

}  // namespace

}  // namespace vantrel
