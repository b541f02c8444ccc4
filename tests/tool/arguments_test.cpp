// The hexadecimal argument reader and the conversion of the command line.
#include "tool/arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {

namespace {

struct AtoiCase {
    std::string text;
    uint32_t value;
};

TEST(MyAtoi, ReadsHexadecimalByItsRules) {
    const AtoiCase cases[] = {
        {"", 0},
        {"0", 0},
        {"0x", 0},
        {"0x10000000", 0x10000000},
        {"10000000", 0x10000000},
        {"0X1f", 0x1F},
        {"10", 0x10},
        {"100x5", 0x105},     // the pair "0x" is stepped over wherever it stands
        {"0x0x5", 5},
        {"12g3", 0x123},      // letters past f are passed over
        {"-1", 1},            // so are signs
        {"1_000", 0x1000},
        {"123456789", 0x23456789},  // the ninth digit pushes the first out
        {"ffffffff", 0xFFFFFFFF},
        {"x10", 0x10},        // a lone x is passed over
        {"0xx5", 5},          // "0x" stepped over, then a lone x
        {"00x1", 1},
        {"xyz", 0},
        {"abc", 0xABC},
        {"off", 0xFF},
        {"no", 0},
        {"\xb5\xda" "1", 1},  // bytes above 0x7F are passed over
        {"1 2\t3", 0x123},
        {"0x11003000", 0x11003000},
        {"11003000", 0x11003000},
    };
    for (const AtoiCase& c : cases) EXPECT_EQ(my_atoi(c.text.c_str()), c.value) << '"' << c.text << '"';
}

TEST(MyAtoi, ReadsALongStringToItsEnd) {
    std::string text(299, '_');
    text += '7';
    EXPECT_EQ(my_atoi(text.c_str()), 7u);
    EXPECT_EQ(my_atoi(std::string(300, 'f').c_str()), 0xFFFFFFFFu);
}

TEST(StatusValue, IsTheLowByteAsSigned) {
    EXPECT_EQ(status_value(0xFF), -1);
    EXPECT_EQ(status_value(0x7F), 127);
    EXPECT_EQ(status_value(0x80), -128);
    EXPECT_EQ(status_value(0xABC), -68);
    EXPECT_EQ(status_value(0x102), 2);
    EXPECT_EQ(status_value(0), 0);
}

TEST(ConvertArguments, TakesEachPositionByItsMeaning) {
    const char* argv[] = {"tool", "b.bin", "a1.bin", "0x11003000", "ff", "a2.bin", "11010000", "2",
                          "t.bin", "0x11020000", "abc", "out.bin", "100", nullptr};
    const Arguments args = convert_arguments(argv);
    EXPECT_STREQ(args.src1, "b.bin");
    EXPECT_STREQ(args.src2, "a1.bin");
    EXPECT_STREQ(args.src3, "a2.bin");
    EXPECT_STREQ(args.src4, "t.bin");
    EXPECT_STREQ(args.des, "out.bin");
    EXPECT_EQ(args.laod_addr1, 0x11003000u);
    EXPECT_EQ(args.laod_addr2, 0x11010000u);
    EXPECT_EQ(args.laod_addr3, 0x11020000u);
    EXPECT_EQ(args.status1, -1);
    EXPECT_EQ(args.status2, 2);
    EXPECT_EQ(args.status3, -68);
    EXPECT_FALSE(args.is_db);  // 0x100: the low 8 bits are zero
}

TEST(ConvertArguments, TwoProgramSwitchLooksAtTheLowByte) {
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"1", true}, {"0", false}, {"100", false}, {"off", true}, {"no", false}, {"101", true}};
    for (const auto& c : cases) {
        const char* argv[] = {"t", "a", "b", "0", "0", "c", "0", "0", "d", "0", "0", "o", c.text, nullptr};
        EXPECT_EQ(convert_arguments(argv).is_db, c.on) << c.text;
    }
}

}  // namespace

}  // namespace vantrel
