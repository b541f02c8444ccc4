// The fast checksum routes and get_crc32 held to the byte loop that defines
// the checksum: every length, start alignment, running value and split.
#include "support/crc32_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/crc32.h"

namespace vantrel {

// Test names and failure messages name the route (found by argument-dependent
// lookup, so in the route's own namespace).
void PrintTo(const Crc32Route& route, std::ostream* os) { *os << route.name; }

namespace {

using Route = Crc32Route;

bool always() { return true; }

// Every route of crc32_fast.h, and get_crc32 with whichever it chose.
std::vector<Route> routes_under_test() {
    std::vector<Route> routes(kCrc32Routes, kCrc32Routes + kCrc32RouteCount);
    routes.push_back({"get_crc32", get_crc32, always, "nothing"});
    return routes;
}

class Crc32RouteTest : public testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        if (!GetParam().runs_here())
            GTEST_SKIP() << GetParam().name << " needs " << GetParam().needs << ", which this CPU or build lacks";
    }
    uint32_t checksum(uint32_t hash, const uint8_t* data, size_t length) const {
        return GetParam().checksum(hash, data, static_cast<uint32_t>(length));
    }
};

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

const uint8_t* bytes_of(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

TEST_P(Crc32RouteTest, GivesTheCheckValues) {
    struct Case {
        std::string data;
        uint32_t expected;
    };
    const Case cases[] = {
        {"123456789", 0x2DFD2D88},
        {"abc", 0xCA6598D0},
        {std::string(4, '\xFF'), 0xDEBB20E3},
        {std::string(1000, '\0'), 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checksum(0, bytes_of(c.data.data()), c.data.size()), c.expected) << c.data.size() << " bytes";
}

TEST_P(Crc32RouteTest, MatchesTheByteLoopAtEveryShortLengthAndAlignment) {
    // Every length through several folding blocks, from every start offset
    // within 16 bytes, with a running value that is not 0.
    const std::vector<uint8_t> data = random_bytes(1100 + 16, 1);
    std::mt19937 rng(2);
    for (size_t start = 0; start < 16; ++start) {
        for (size_t length = 0; length <= 1100; ++length) {
            const uint32_t hash = rng();
            ASSERT_EQ(checksum(hash, data.data() + start, length), crc32_bytewise(hash, data.data() + start, static_cast<uint32_t>(length)))
                << "start " << start << " length " << length;
        }
    }
}

TEST_P(Crc32RouteTest, MatchesTheByteLoopAtEveryLengthTo4KiBFromEveryStartTo63) {
    // Every length 0..4096 from every start offset within 64 bytes (the
    // widest register): each route's every path, its short-length route, its
    // block loops and its tail, on every alignment. The reference grows a
    // byte at a time, so it costs one byte-loop step per case.
    const std::vector<uint8_t> data = random_bytes(4096 + 64, 8);
    std::mt19937 rng(9);
    for (size_t start = 0; start < 64; ++start) {
        const uint32_t hash = start % 8 == 0 ? 0 : rng();
        uint32_t expected = hash;
        for (size_t length = 0; length <= 4096; ++length) {
            if (length > 0) expected = crc32_bytewise(expected, data.data() + start + length - 1, 1);
            ASSERT_EQ(checksum(hash, data.data() + start, length), expected) << "start " << start << " length " << length;
        }
    }
}

TEST_P(Crc32RouteTest, MatchesTheByteLoopAtRandomLengthsUpToSomeKiB) {
    const std::vector<uint8_t> data = random_bytes(8192 + 64, 3);
    std::mt19937 rng(4);
    for (int round = 0; round < 2000; ++round) {
        const size_t start = rng() % 64;
        const size_t length = rng() % 8193;
        const uint32_t hash = round % 4 == 0 ? 0 : rng();
        ASSERT_EQ(checksum(hash, data.data() + start, length), crc32_bytewise(hash, data.data() + start, static_cast<uint32_t>(length)))
            << "start " << start << " length " << length;
    }
}

TEST_P(Crc32RouteTest, MatchesTheByteLoopOverMebibytes) {
    // Sizes like real programs: odd lengths, odd starts.
    const std::vector<uint8_t> data = random_bytes((5 << 20) + 8, 5);
    const struct {
        size_t start;
        size_t length;
        uint32_t hash;
    } cases[] = {
        {0, 1 << 20, 0},
        {3, (3 << 20) + 13, 0x12345678},
        {7, (5 << 20) + 1, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checksum(c.hash, data.data() + c.start, c.length), crc32_bytewise(c.hash, data.data() + c.start, static_cast<uint32_t>(c.length)))
            << "start " << c.start << " length " << c.length;
}

TEST_P(Crc32RouteTest, OfAllOnesAndAllZeroDataMatchesTheByteLoop) {
    // The fill byte of the image and the zeros that leave the value alone.
    for (const uint8_t fill : {uint8_t{0xFF}, uint8_t{0x00}}) {
        const std::vector<uint8_t> data(70000, fill);
        for (const uint32_t hash : {0u, 0xDEADBEEFu})
            EXPECT_EQ(checksum(hash, data.data(), data.size()), crc32_bytewise(hash, data.data(), static_cast<uint32_t>(data.size())))
                << "fill " << int{fill} << " start value " << hash;
    }
}

TEST_P(Crc32RouteTest, ChainsOverAnySplit) {
    // Pieces fed one after the other, each started with the last result,
    // give the value of one call over the whole; so do 256-byte pages.
    const std::vector<uint8_t> data = random_bytes(50000, 6);
    const uint32_t whole = crc32_bytewise(0, data.data(), static_cast<uint32_t>(data.size()));
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        uint32_t hash = 0;
        size_t at = 0;
        while (at < data.size()) {
            const size_t piece = std::min<size_t>(data.size() - at, rng() % (round % 2 ? 300 : 9000));
            hash = checksum(hash, data.data() + at, piece);
            at += piece;
        }
        ASSERT_EQ(hash, whole) << "round " << round;
    }
    uint32_t paged = 0;
    for (size_t at = 0; at < data.size(); at += 256)
        paged = checksum(paged, data.data() + at, std::min<size_t>(256, data.size() - at));
    EXPECT_EQ(paged, whole);
}

TEST(Crc32Choice, TakesTheWidestRouteThisCpuRunsUnlessVectorRoutesAreOff) {
    const char* simd = std::getenv("VANTREL_SIMD");
    std::string widest = "slicing";
    if (simd == nullptr || std::strcmp(simd, "off") != 0)
        for (const Route& route : kCrc32Routes)
            if (route.runs_here()) widest = route.name;
    EXPECT_EQ(crc32_route_name(), widest);
}

TEST(Crc32Choice, WiderRoutesNeedWhatTheNarrowerOnesNeed) {
    // A CPU that runs a route runs every narrower VEX one: the choice never
    // skips to a route it cannot run.
    if (crc32_clmul512_available()) {
        EXPECT_TRUE(crc32_clmul256_available());
    }
    if (crc32_clmul256_available()) {
        EXPECT_TRUE(crc32_clmul128_available());
    }
    if (crc32_clmul128_available()) {
        EXPECT_TRUE(crc32_clmul_sse_available());
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, Crc32RouteTest, testing::ValuesIn(routes_under_test()),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace vantrel
