// The plan end to end: every rejection with its exact bytes and status, the
// refusals of boot2 and oversized layouts, and random layouts against the model.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

// One packer run to try: sizes are in bytes and may be 0, addresses stay text because they go onto
// the command line exactly as spelled. `two` is the last argument; with "0" the run takes one
// program, and bad addresses for APP2 and the third image are ignored.
struct Layout {
    size_t boot2, app1, app2, third;
    std::string addr1, addr2, addr3, two;
};

// The same layout and seed give the same bytes, so a caller can build the inputs twice and model
// the same run both times.
Files inputs_for(const Layout& l, uint32_t seed) {
    std::mt19937 rng(seed);
    auto bytes = [&](size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(rng());
        return s;
    };
    // A braced list is evaluated left to right, so the files draw from the generator in a fixed
    // order; reordering them changes their contents.
    return {{"boot2.bin", bytes(l.boot2)}, {"app1.bin", bytes(l.app1)}, {"app2.bin", bytes(l.app2)},
            {"third.bin", bytes(l.third)}};
}

// The two statuses belong to APP1 and APP2; the third image's is fixed at "1".
std::vector<std::string> command_for(const Layout& l, const std::string& status1 = "1",
                                     const std::string& status2 = "1") {
    return {"boot2.bin", "app1.bin", l.addr1, status1, "app2.bin", l.addr2, status2,
            "third.bin", l.addr3,    "1",     "out.bin", l.two};
}

// Runs the packer over an existing output file and checks everything
// against the model; a run that writes nothing must leave that file as it was.
void expect_as_modelled(const Layout& l, uint32_t seed, const std::vector<std::string>& args) {
    Scratch s;
    const Files files = inputs_for(l, seed);
    for (const auto& [name, bytes] : files) s.write(name, bytes);
    const std::string previous = "previous image";
    s.write("out.bin", previous);

    const RunResult run = run_tool(s, args);
    const ModelResult expected = model_pack(args, files);
    EXPECT_EQ(run.status, expected.status);
    EXPECT_EQ(without_tool_name(run.out), expected.console);
    EXPECT_FALSE(run.bare_line_feed);
    EXPECT_TRUE(run.err.empty()) << run.err;
    if (expected.writes_image) {
        const std::string image = s.read("out.bin");
        // Sizes are compared first, since a mismatch here returns at once and skips the remaining
        // checks.
        ASSERT_EQ(image.size(), expected.image.size());
        EXPECT_TRUE(image == expected.image) << "image differs from the model";
    } else {
        EXPECT_EQ(s.read("out.bin"), previous);
    }
    // Four inputs plus out.bin make five, whether the image was replaced or left alone; a leftover
    // temporary file would make six.
    EXPECT_EQ(s.listing().size(), 5u) << "no file left behind";
}

TEST(LayoutEndToEnd, RejectionsAndEdges) {
    // Ends are rounded up to 4096-byte sectors: 20000 bytes of APP1 take five, so 0x11003000 ends
    // at 0x11008000 and APP2 may start right there. In the 32-bit case, 0xFFFFF000 plus 0x2000
    // gives 0x100001000, which no longer fits.
    const struct {
        const char* name;
        Layout layout;
        int status;
    } cases[] = {
        {"APP1 XIP elsewhere", {6000, 20000, 0, 0, "0x11004000", "0", "0", "0"}, 255},
        {"APP2 inside APP1", {6000, 20000, 10000, 5000, "0x11003000", "0x11007000", "0x11020000", "1"}, 255},
        {"APP2 off a sector", {6000, 20000, 10000, 5000, "0x11003000", "0x11008800", "0x11020000", "1"}, 255},
        {"third inside APP2", {6000, 20000, 10000, 5000, "0x11003000", "0x11010000", "0x11012000", "1"}, 255},
        {"third inside APP2's fill", {6000, 20000, 10000, 5000, "0x11003000", "0x11010000", "0x1100B000", "1"}, 255},
        {"third bound past 32 bits", {6000, 20000, 8192, 5000, "0x11003000", "0xFFFFF000", "0x11020000", "1"}, 255},
        {"APP2 right after APP1", {6000, 20000, 10000, 5000, "0x11003000", "0x11008000", "0x11020000", "1"}, 0},
        {"third right after APP2", {6000, 20000, 10000, 5000, "0x11003000", "0x11010000", "0x11013000", "1"}, 0},
        {"empty third", {6000, 20000, 10000, 0, "0x11003000", "0x11010000", "0x11020000", "1"}, 0},
        {"both non-XIP", {6000, 20000, 10000, 5000, "0x11003000", "0x10000000", "0", "1"}, 0},
        {"APP1 non-XIP", {6000, 20000, 0, 0, "0x10000000", "0", "0", "0"}, 0},
        {"one program ignores bad addresses", {6000, 20000, 0, 0, "0x11003000", "0x11003800", "0x11000001", "0"},
         0},
        {"sector edges", {0x2000, 4097, 4096, 1, "0x11003000", "0x11005000", "0x11006000", "1"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelResult m = model_pack(command_for(c.layout), inputs_for(c.layout, 1));
        // The model is held to the handwritten status first, so an error shared by model and
        // packer cannot pass unnoticed.
        EXPECT_EQ(m.status, c.status);
        expect_as_modelled(c.layout, 1, command_for(c.layout));
    }
}

TEST(LayoutEndToEnd, RandomLayoutsMatchTheModel) {
    std::mt19937 rng(2026);
    // Yields 0 to n - 1, so n must not be 0.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto hex = [](uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "%x", v);
        return std::string(b);
    };
    for (int i = 0; i < 60; ++i) {
        Layout l;
        // Up to and including 0x2000, the size the sector edges case accepts.
        l.boot2 = pick(0x2001);
        // One time in three a tiny file of 0 to 8 bytes, which includes an empty APP1.
        l.app1 = pick(3) == 0 ? pick(9) : pick(40000);
        l.app2 = pick(30000);
        l.third = pick(4) == 0 ? 0 : pick(20000);
        // Rounds up to a whole sector: 4097 bytes give 0x11005000, and an empty APP1 ends where it
        // starts.
        const uint32_t app1_end = 0x11003000 + 4096 * ((static_cast<uint32_t>(l.app1) + 4095) / 4096);
        // Mostly valid addresses with some slack, now and then a bad one.
        const uint32_t addr2 = pick(4) == 0 ? pick(0x11000000) : app1_end + 4096 * pick(6) + (pick(8) == 0 ? 0x800 : 0) - (pick(8) == 0 ? 4096 : 0);
        // An APP2 address below 0x11000000 takes no room after APP1, so the third image is then
        // placed relative to APP1's end.
        const uint32_t app2_end = (addr2 > 0x10FFFFFF ? addr2 : app1_end) + 4096 * ((static_cast<uint32_t>(l.app2) + 4095) / 4096);
        // Stepping back a sector reaches into APP2 only when the slack drawn is 0; otherwise it
        // just narrows the gap.
        const uint32_t addr3 = pick(4) == 0 ? pick(0x11000000) : app2_end + 4096 * pick(6) - (pick(8) == 0 ? 4096 : 0);
        // One time in ten an address from 0x11003000 to 0x11005000, of which only the first is the
        // accepted XIP place. Prefixed and bare spellings are mixed so that both get parsed.
        l.addr1 = pick(10) == 0 ? "0x" + hex(0x11003000 + 4096 * pick(3)) : (pick(5) == 0 ? hex(pick(0x11000000)) : "11003000");
        l.addr2 = "0x" + hex(addr2);
        l.addr3 = hex(addr3);
        l.two = pick(3) == 0 ? "0" : "1";
        const char* statuses[] = {"0", "1", "2", "ff", "7f", "80"};
        SCOPED_TRACE("layout " + std::to_string(i));
        expect_as_modelled(l, static_cast<uint32_t>(i), command_for(l, statuses[pick(6)], statuses[pick(6)]));
    }
}

}  // namespace

}  // namespace vantrel
