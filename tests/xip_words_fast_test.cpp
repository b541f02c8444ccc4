// The XIP word reversal, fast as it is, held to the plain definition: every
// whole word's four bytes reversed, the last 1 to 3 bytes and all around left.
#include "format/xip_words.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The definition, one word at a time.
std::vector<uint8_t> reversed_plainly(std::vector<uint8_t> bytes, size_t start, size_t length) {
    for (size_t i = 0; i + 4 <= length; i += 4) {
        std::swap(bytes[start + i], bytes[start + i + 3]);
        std::swap(bytes[start + i + 1], bytes[start + i + 2]);
    }
    return bytes;
}

std::vector<uint8_t> numbered_bytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

TEST(ReverseWords, MatchesThePlainReversalAtEveryShortLengthAndStart) {
    // Lengths through four 16-byte steps and a tail, starts off every
    // alignment; the bytes around the range must not move.
    const std::vector<uint8_t> original = numbered_bytes(16 + 67 + 16);
    for (size_t start = 0; start < 16; ++start) {
        for (size_t length = 0; length <= 67; ++length) {
            std::vector<uint8_t> bytes = original;
            reverse_words(bytes.data() + start, length);
            ASSERT_EQ(bytes, reversed_plainly(original, start, length)) << "start " << start << " length " << length;
        }
    }
}

TEST(ReverseWords, MatchesThePlainReversalOverAProgramSizedRange) {
    const size_t length = (1 << 20) + 3;
    const std::vector<uint8_t> original = numbered_bytes(length + 2);
    std::vector<uint8_t> bytes = original;
    reverse_words(bytes.data() + 1, length);
    EXPECT_EQ(bytes, reversed_plainly(original, 1, length));
}

TEST(ReverseWords, ReversesInTheOrderOfTheStoredWord) {
    std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    reverse_words(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x09, 0x0A}));
}

TEST(ReverseWords, UndoesItself) {
    const std::vector<uint8_t> original = numbered_bytes(1001);
    std::vector<uint8_t> bytes = original;
    reverse_words(bytes.data() + 1, 999);
    EXPECT_NE(bytes, original);
    reverse_words(bytes.data() + 1, 999);
    EXPECT_EQ(bytes, original);
}

}  // namespace
