// The checksum: its table against the polynomial, the check values of this
// uninverted variant, and chaining over any split.
#include "support/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// Starts from a running value of 0, so each result is the checksum of the text alone.
uint32_t crc_of(const std::string& text) {
    return get_crc32(0, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

TEST(Crc32Table, IsRegeneratedFromThePolynomial) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Works one bit per round, lowest first, and applies the polynomial when a 1 is shifted
        // out. For n = 1 the first round gives 0xEDB88320, and the other seven bring it to
        // 0x77073096.
        for (int round = 0; round < 8; ++round) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        EXPECT_EQ(crc32table[n], c) << "entry " << n;
    }
    EXPECT_EQ(crc32table[1], 0x77073096u);
    EXPECT_EQ(crc32table[255], 0x2D02EF8Du);
}

TEST(GetCrc32, CheckValues) {
    EXPECT_EQ(crc_of("123456789"), 0x2DFD2D88u);
    EXPECT_EQ(crc_of("abc"), 0xCA6598D0u);
    EXPECT_EQ(crc_of(std::string(4, '\xff')), 0xDEBB20E3u);
    // Nothing is inverted at the start or the end, so zero bytes leave a value of 0 unchanged,
    // however many there are.
    EXPECT_EQ(crc_of(std::string(1000, '\0')), 0u);
    EXPECT_EQ(crc_of(""), 0u);
    // With length 0 the running value comes back unchanged and the null pointer is not read.
    EXPECT_EQ(get_crc32(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(GetCrc32, ChainsOverAnySplit) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(3000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const uint32_t whole = get_crc32(0, data.data(), static_cast<uint32_t>(data.size()));
    // Splits run 0, 37, up to 2997, so the first piece is empty once and the second never is.
    for (uint32_t split = 0; split <= data.size(); split += 37) {
        const uint32_t first = get_crc32(0, data.data(), split);
        EXPECT_EQ(get_crc32(first, data.data() + split, static_cast<uint32_t>(data.size()) - split), whole)
            << "split at " << split;
    }
}

TEST(GetCrc32, AgreesWithTheByteLoop) {
    std::mt19937 rng(11);
    std::vector<uint8_t> data(70000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (uint32_t start = 0; start < 9; ++start) {
        // The lengths sit on and beside 16, 64 and 256. The longest, read from start 8, ends at
        // 65544, within the 70000 bytes.
        for (uint32_t length : {0u, 1u, 7u, 15u, 16u, 63u, 64u, 65u, 255u, 256u, 4097u, 65536u}) {
            const uint32_t seed = rng();
            EXPECT_EQ(get_crc32(seed, data.data() + start, length), crc32_bytewise(seed, data.data() + start, length))
                << "start " << start << " length " << length;
        }
    }
}

}  // namespace

}  // namespace vantrel
