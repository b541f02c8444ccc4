// The temporary name an image is written under: it fits wherever the output's
// own name fits, stays recognisable, and tells attempts apart.
#include <gtest/gtest.h>

#include <string>

#include "support/replace_file.h"

namespace vantrel {

namespace {

// The tests pin down how a temporary name is built: a dot, as much of the output's name as fits,
// then ".tmp-" and the tag in eight hex digits. Dot and tag take 14 bytes, and what is left under
// the limit decides where the name is cut. This helper checks lead bytes and their continuation
// bytes, which is enough to notice a character cut in half.
bool is_utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        // A length of 0 means a byte that cannot start a character; going on would never advance
        // i. The second test keeps the loop below from reading past the end.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST(TemporaryName, AShortNameKeepsItsWholeName) {
    EXPECT_EQ(temporary_name_for("out.bin", 255, 0x1234abcd), ".out.bin.tmp-1234abcd");
    EXPECT_EQ(temporary_name_for("a", 255, 0), ".a.tmp-00000000");
}

TEST(TemporaryName, NeverLongerThanALongOutputName) {
    for (const size_t length : {size_t{19}, size_t{32}, size_t{33}, size_t{100}, size_t{232}, size_t{233}, size_t{241},
                                size_t{254}, size_t{255}}) {
        const std::string output(length, 'n');
        const std::string temporary = temporary_name_for(output, 255, 0xffffffff);
        // A short output may get a longer temporary name, as "out.bin" does with 21 bytes, so the
        // bound is the larger of the two lengths.
        EXPECT_LE(temporary.size(), std::max(length, kShortTemporaryName)) << length;
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ(temporary.substr(temporary.size() - 13), ".tmp-ffffffff");
        EXPECT_EQ(temporary[0], '.');
    }
}

TEST(TemporaryName, ASmallerNameLimitIsKept) {
    // A file system whose names stop at 143 bytes (an encrypted one, say).
    const std::string temporary = temporary_name_for(std::string(143, 'n'), 143, 1);
    EXPECT_EQ(temporary.size(), 143u);
    // A limit of 20 leaves 6 bytes after the 14 for dot and tag, so "out.bin" is cut to "out.bi".
    EXPECT_EQ(temporary_name_for("out.bin", 20, 1), ".out.bi.tmp-00000001");
    EXPECT_EQ(temporary_name_for("out.bin", 13, 1), "") << "no room for the tag";
}

TEST(TemporaryName, ACutNeverSplitsACharacter) {
    std::string output;
    while (output.size() < 250)
        output += "\xe5\x9b\xbe";  // 图, three bytes
    // The limits run through every remainder of three, so the cut falls at each position within a
    // character. At 240 there is room for 226 bytes: 75 characters take 225, and the odd byte must
    // stay unused.
    for (size_t longest = 240; longest <= 255; ++longest) {
        const std::string temporary = temporary_name_for(output, longest, 7);
        EXPECT_TRUE(is_utf8(temporary)) << longest;
        EXPECT_LE(temporary.size(), longest);
    }
}

TEST(TemporaryName, TagsTellAttemptsApart) {
    // Both names are cut alike, so only a tag kept whole can make them differ.
    EXPECT_NE(temporary_name_for(std::string(255, 'n'), 255, 1), temporary_name_for(std::string(255, 'n'), 255, 2));
}

}  // namespace

}  // namespace vantrel
