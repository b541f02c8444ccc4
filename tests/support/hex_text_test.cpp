// Tests of numbers in hexadecimal: lower case, as wide as the kind of value,
// every digit of a wider value kept.
#include "support/hex_text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vantrel {

namespace {

TEST(HexText, WritesEachKindAtItsWidthInLowerCase) {
    const struct {
        std::string written;
        const char* expected;
    } cases[] = {
        {hex32(0), "0x00000000"},
        {hex32(0x3000), "0x00003000"},
        {hex32(0xFFFDE001), "0xfffde001"},
        {hex32(0xFFFFFFFF), "0xffffffff"},
        {hex32(uint64_t{1} << 32), "0x100000000"},
        {hex32(UINT64_MAX), "0xffffffffffffffff"},
        {hex16(0), "0x0000"},
        {hex16(0x8000), "0x8000"},
        {hex16(0xABCD), "0xabcd"},
        {hex16(0x12345), "0x12345"},
        {hex8(0), "0x00"},
        {hex8(0x8A), "0x8a"},
        {hex8(0xFF), "0xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(HexText, TheColumnFormIsHex32s) {
    char text[32];
    std::snprintf(text, sizeof text, "[" HEX32 "]", uint64_t{0xABC});
    EXPECT_STREQ(text, "[0x00000abc]");
}

}  // namespace

}  // namespace vantrel
