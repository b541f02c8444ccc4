// The XIP word reversal: whole words reversed in place, a 1 to 3 byte tail
// untouched, and its own inverse.
#include "format/xip_words.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {

namespace {

TEST(ReverseWords, ReversesWholeWordsAndKeepsTheTail) {
    // Ten bytes make two whole words and leave 8 and 9 as the tail.
    std::vector<uint8_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    reverse_words(data.data(), data.size());
    EXPECT_EQ(data, (std::vector<uint8_t>{3, 2, 1, 0, 7, 6, 5, 4, 8, 9}));
}

TEST(ReverseWords, AnyLengthAndStartMatchesAPlainReversal) {
    for (size_t start = 0; start < 4; ++start) {
        for (size_t length = 0; length < 68; ++length) {
            // The bytes before start and the three after the range belong to no call, so comparing
            // whole vectors also catches a write outside it.
            std::vector<uint8_t> data(start + length + 3);
            // At most 73 bytes, and 7 is odd, so no value repeats and any misplaced byte shows.
            for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
            std::vector<uint8_t> expected = data;
            // Written as w + 4 <= length because length - 4 would wrap below 4; length 7 reverses
            // only bytes 0 to 3.
            for (size_t w = 0; w + 4 <= length; w += 4)
                for (size_t k = 0; k < 4; ++k) expected[start + w + k] = data[start + w + 3 - k];
            reverse_words(data.data() + start, length);
            EXPECT_EQ(data, expected) << "start " << start << " length " << length;
            reverse_words(data.data() + start, length);
            reverse_words(data.data() + start, length);
            EXPECT_EQ(data, expected) << "twice is the identity";
        }
    }
}

}  // namespace

}  // namespace vantrel
