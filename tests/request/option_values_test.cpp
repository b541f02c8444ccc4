// The strict number reader: what it accepts, and every kind of text it refuses.
#include "request/option_values.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {

namespace {

struct Accepted {
    std::string text;
    // The upper bound given to parse_number(), itself still allowed: 255 passes with
    // kLargestStatus and 4294967295 with kLargestAddress.
    uint32_t largest;
    uint32_t value;
};

TEST(ParseNumber, ReadsDecimalAndHexadecimal) {
    // The value is what is bounded, not the number of digits: 0x0000000011003000 has sixteen
    // digits and still fits 32 bits. Zeros after 0x are harmless because the base is already
    // settled, while the refusals below include decimal text with a leading 0.
    const Accepted cases[] = {
        {"0", kLargestAddress, 0},
        {"1", kLargestStatus, 1},
        {"255", kLargestStatus, 255},
        {"0xff", kLargestStatus, 255},
        {"0XFF", kLargestStatus, 255},
        {"0x0", kLargestStatus, 0},
        {"11003000", kLargestAddress, 11003000},  // decimal, not 0x11003000
        {"0x11003000", kLargestAddress, 0x11003000},
        {"0X1f", kLargestAddress, 0x1F},
        {"0xaBcD", kLargestAddress, 0xABCD},
        {"4294967295", kLargestAddress, 0xFFFFFFFF},
        {"0xFFFFFFFF", kLargestAddress, 0xFFFFFFFF},
        {"0x0000000011003000", kLargestAddress, 0x11003000},  // leading zeros after 0x
        {"0x000000ff", kLargestStatus, 255},
    };
    for (const Accepted& c : cases) {
        const ParsedNumber number = parse_number(c.text, c.largest);
        EXPECT_TRUE(number.ok) << c.text << ": " << number.problem;
        EXPECT_EQ(number.value, c.value) << c.text;
        // Success leaves no reason behind, so a caller never finds a problem beside a good number.
        EXPECT_EQ(number.problem, "") << c.text;
    }
}

struct Refused {
    // A std::string and not a char pointer, because one case holds a NUL byte in the middle and
    // gives its length, 3; a pointer would end at the NUL and leave a valid "1". The literals with
    // escapes are split in two so that the digit after an escape is not read as part of it.
    std::string text;
    uint32_t largest;
    std::string problem;  // a part of the reason that must be there
};

TEST(ParseNumber, RefusesEverythingElseWithAReason) {
    // The range cases are picked so that a value cut to its low bits would look valid: 0x110030000
    // would become 0x10030000, and 4294967297 would become 1, a good status. The 300 digits
    // overflow any built-in integer, so the check cannot wait until the whole number is summed.
    // The reason follows the bound: 4294967297 is "above 255" for a status, though it is also more
    // than 32 bits.
    const Refused cases[] = {
        {"", kLargestAddress, "is empty"},
        {"0x", kLargestAddress, "no digit after 0x"},
        {"0X", kLargestAddress, "no digit after 0X"},
        {"0x1100300g", kLargestAddress, "not a hexadecimal number"},
        {"12g3", kLargestAddress, "not a decimal number"},
        {"abc", kLargestAddress, "not a decimal number"},  // hexadecimal needs its 0x
        {"ff", kLargestStatus, "not a decimal number"},
        {"off", kLargestStatus, "not a decimal number"},
        {"-1", kLargestStatus, "not a decimal number"},
        {"+1", kLargestStatus, "not a decimal number"},
        {" 1", kLargestStatus, "not a decimal number"},
        {"1 ", kLargestStatus, "not a decimal number"},
        {"1_000", kLargestAddress, "not a decimal number"},
        {"0x1_0", kLargestAddress, "not a hexadecimal number"},
        {"1.5", kLargestAddress, "not a decimal number"},
        {"1e3", kLargestAddress, "not a decimal number"},
        {"0x-1", kLargestAddress, "not a hexadecimal number"},
        {"0x0x5", kLargestAddress, "not a hexadecimal number"},
        {"100x5", kLargestAddress, "not a decimal number"},
        {"x10", kLargestAddress, "not a decimal number"},
        {"0b101", kLargestAddress, "not a decimal number"},
        {"\xb5\xda"
         "1",
         kLargestAddress, "not a decimal number"},
        {std::string("1\0"
                     "2",
                     3),
         kLargestAddress, "not a decimal number"},
        {"0x110030000", kLargestAddress, "more than 32 bits"},  // one digit too many: never wrapped
        {"4294967296", kLargestAddress, "more than 32 bits"},
        {"0x100000000", kLargestAddress, "more than 32 bits"},
        {"99999999999999999999999", kLargestAddress, "more than 32 bits"},
        {"0x" + std::string(300, 'f'), kLargestAddress, "more than 32 bits"},
        {"256", kLargestStatus, "above 255"},
        {"0x100", kLargestStatus, "above 255"},
        {"4294967297", kLargestStatus, "above 255"},  // 0x100000001: its low 8 bits are 1
        {"010", kLargestAddress, "leading 0"},        // octal? decimal? hexadecimal? never guessed
        {"00", kLargestStatus, "leading 0"},
        {"011003000", kLargestAddress, "leading 0"},
    };
    for (const Refused& c : cases) {
        const ParsedNumber number = parse_number(c.text, c.largest);
        EXPECT_FALSE(number.ok) << c.text << " gave " << number.value;
        // Only a part of the reason is compared, so the words around it may change without
        // breaking this test. ParseAddress and ParseSize compare whole reasons.
        EXPECT_NE(number.problem.find(c.problem), std::string::npos) << c.text << ": " << number.problem;
    }
}

// An address is hexadecimal: "0", or 0x and digits. Anything else is refused,
// and digits alone (the twelve-argument packer's way of writing an address)
// are offered their hexadecimal reading when it fits 32 bits.
TEST(ParseAddress, ReadsOnlyHexadecimal) {
    // Plain 0 is let through without its 0x because it means the same in either base. The prefix
    // may be 0x or 0X, and the digits may be of either case.
    const struct {
        std::string text;
        uint32_t value;
    } accepted[] = {
        {"0", 0},
        {"0x0", 0},
        {"0x11003000", 0x11003000},
        {"0X1100300a", 0x1100300A},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        {"0x0000000011003000", 0x11003000},
    };
    for (const auto& c : accepted) {
        const ParsedNumber number = parse_address(c.text);
        EXPECT_TRUE(number.ok) << c.text << ": " << number.problem;
        EXPECT_EQ(number.value, c.value) << c.text;
    }

    // The hint puts 0x before the digits as typed and converts nothing: 4096 is offered as 0x4096,
    // not 0x1000, and 00 as 0x00. Letters a to f count as digits here, so 1100300a gets a hint and
    // 11003000h does not. 110030000 has nine digits, one more than 32 bits can hold, so its hint
    // would be refused in turn.
    const struct {
        std::string text;
        std::string problem;  // the whole reason
    } refused[] = {
        {"11003000", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0); did you mean 0x11003000?"},
        {"1", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0); did you mean 0x1?"},
        {"4096", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0); did you mean 0x4096?"},
        {"00", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0); did you mean 0x00?"},
        {"1100300a", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0); did you mean 0x1100300a?"},
        // No hexadecimal reading to offer: too long, or not digits alone.
        {"110030000", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0)"},
        {"11003000h", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0)"},
        {"-1", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0)"},
        {" 0x11003000", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0)"},
        {"x11003000", "is not hexadecimal: an address is 0x and hexadecimal digits (or 0)"},
        // With its 0x, the faults of any number.
        {"", "is empty; an address is 0x and hexadecimal digits (or 0)"},
        {"0x", "has no digit after 0x"},
        {"0x1100300g", "is not a hexadecimal number; an address is 0x and hexadecimal digits (or 0)"},
        {"0x110030000", "is more than 32 bits (the largest is 0xffffffff)"},
    };
    for (const auto& c : refused) {
        const ParsedNumber number = parse_address(c.text);
        EXPECT_FALSE(number.ok) << c.text << " gave " << number.value;
        // The whole text is compared, so any change of wording in parse_address() has to be made
        // here too.
        EXPECT_EQ(number.problem, c.problem) << c.text;
    }
}

}  // namespace

namespace {

TEST(ParseSize, ReadsNumbersAndKAndMSuffixes) {
    const struct {
        const char* text;
        // 64 bits wide because the largest size, 4 GiB, is 0x100000000, one more than a uint32_t
        // can hold.
        uint64_t value;
    } cases[] = {
        {"1", 1},     {"4096", 4096},     {"0x1000", 4096}, {"0XFFFFFFFF", 0xFFFFFFFF},
        {"4K", 4096}, {"1024K", 1 << 20}, {"2M", 2 << 20},  {"4096M", uint64_t{1} << 32},
        // The whole address space, however it is spelled.
        {"4194304K", uint64_t{1} << 32}, {"4294967296", uint64_t{1} << 32}, {"0x100000000", uint64_t{1} << 32},
    };
    // The same size is reached through several spellings, so the table also shows that the suffix
    // and the base do not change the result.
    for (const auto& c : cases) {
        const ParsedSize size = parse_size(c.text);
        EXPECT_TRUE(size.ok) << c.text << ": " << size.problem;
        EXPECT_EQ(size.value, c.value) << c.text;
    }
}

TEST(ParseSize, RefusesEverythingElse) {
    const struct {
        const char* text;
        // The whole reason, hint included, so a hint that appears where none belongs fails the
        // comparison.
        const char* problem;
    } cases[] = {
        {"", "is empty; a size is decimal digits, 0x and hexadecimal digits, or decimal digits and K (KiB) or M (MiB)"},
        {"K", "is empty; a size is decimal digits, 0x and hexadecimal digits, or decimal digits and K (KiB) or M (MiB)"},
        {"0", "is 0 bytes"},
        {"0K", "is 0 bytes"},
        {"4k", "has a lower-case k suffix; a size is decimal digits, 0x and hexadecimal digits, or decimal digits and "
               "K (KiB) or M (MiB); did you mean 4K?"},
        {"1m", "has a lower-case m suffix; a size is decimal digits, 0x and hexadecimal digits, or decimal digits and "
               "K (KiB) or M (MiB); did you mean 1M?"},
        // No spelling to offer for a size that would still be refused.
        {"8192m", "has a lower-case m suffix; a size is decimal digits, 0x and hexadecimal digits, or decimal digits "
                  "and K (KiB) or M (MiB)"},
        {"4KB", "is not a decimal number; a size is decimal digits, 0x and hexadecimal digits, or decimal digits and "
                "K (KiB) or M (MiB)"},
        {"4 M", "is not a decimal number; a size is decimal digits, 0x and hexadecimal digits, or decimal digits and "
                "K (KiB) or M (MiB)"},
        {"4G", "is not a decimal number; a size is decimal digits, 0x and hexadecimal digits, or decimal digits and "
               "K (KiB) or M (MiB)"},
        {"-4M", "is not a decimal number; a size is decimal digits, 0x and hexadecimal digits, or decimal digits and "
                "K (KiB) or M (MiB)"},
        {"0x1k", "is not a hexadecimal number; a size is decimal digits, 0x and hexadecimal digits, or decimal digits "
                 "and K (KiB) or M (MiB)"},
        {"04M", "has a leading 0; write decimal without it, or hexadecimal after 0x"},
        // One limit, however the size is spelled.
        {"4097M", "is more than 4 GiB, the device's whole address space"},
        {"4194305K", "is more than 4 GiB, the device's whole address space"},
        {"4294967297", "is more than 4 GiB, the device's whole address space"},
        {"0x100000001", "is more than 4 GiB, the device's whole address space"},
        {"99999999999999999999999", "is more than 4 GiB, the device's whole address space"},
        {"0x10M", "has an M suffix after a hexadecimal number; write decimal digits before K or M, or the whole size "
                  "in hexadecimal"},
    };
    for (const auto& c : cases) {
        const ParsedSize size = parse_size(c.text);
        EXPECT_FALSE(size.ok) << c.text;
        // Several faults can share one text, so this also fixes which is reported: 0x1k is a bad
        // hexadecimal number and not a lower-case suffix, while 0x10M is told about its suffix.
        EXPECT_EQ(size.problem, c.problem) << c.text;
    }
}

}  // namespace

}  // namespace vantrel
