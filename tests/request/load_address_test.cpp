// Settling a program's load address from its option and its file: the option
// wins, the file fills in, and an XIP address that disagrees is a mistake.
#include "request/load_address.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {

namespace {

constexpr uint32_t kNone = 0xDEADBEEF;  // marks "not given" in the table below

struct Case {
    std::string why;
    uint32_t option;  // kNone: the option was left out
    uint32_t file;    // kNone: a raw file, or one that loads nothing
    AddressVerdict verdict;
    uint32_t address;  // when chosen
    AddressSource source;
};

AddressClaims claims_of(const Case& c) {
    AddressClaims claims;
    claims.option_given = c.option != kNone;
    claims.option_address = c.option != kNone ? c.option : 0;
    claims.file_has_address = c.file != kNone;
    claims.file_address = c.file != kNone ? c.file : 0;
    return claims;
}

TEST(ChooseLoadAddress, OptionAndFileHeldAgainstEachOther) {
    using V = AddressVerdict;
    using S = AddressSource;
    const Case cases[] = {
        {"a raw file with its option", 0x11003000, kNone, V::Chosen, 0x11003000, S::Option},
        {"a raw file without it", kNone, kNone, V::Missing, 0, S::Option},
        {"the file's XIP address alone", kNone, 0x11040000, V::Chosen, 0x11040000, S::File},
        {"the file's non-XIP address alone", kNone, 0x00400000, V::Chosen, 0x00400000, S::File},
        {"the file's RAM address above the XIP line", kNone, 0x20010000, V::Chosen, 0x20010000, S::File},
        {"the file's address 0", kNone, 0, V::Chosen, 0, S::File},
        {"both, the same XIP address", 0x11003000, 0x11003000, V::Chosen, 0x11003000, S::Option},
        {"both, the same non-XIP address", 0x00400000, 0x00400000, V::Chosen, 0x00400000, S::Option},
        {"a mistyped XIP option", 0x11050000, 0x11040000, V::Mismatch, 0, S::Option},
        {"an XIP option, a program linked for RAM", 0x11003000, 0x00400000, V::Mismatch, 0, S::Option},
        {"a non-XIP option, a program linked to run in place", 0x00400000, 0x11003000, V::Mismatch, 0, S::Option},
        // Every address above 0x10FFFFFF is XIP to the packer, RAM's too.
        {"two different addresses above the XIP line", 0x20000000, 0x20010000, V::Mismatch, 0, S::Option},
        {"an option just below the XIP window, the file at its start", 0x10FFFFFF, 0x11000000, V::Mismatch, 0,
         S::Option},
        {"a RAM-linked program copied elsewhere", 0x00500000, 0x00400000, V::Chosen, 0x00500000, S::Option},
        {"a non-XIP option, a file at address 0", 0x10000, 0, V::Chosen, 0x10000, S::Option},
        {"the highest non-XIP addresses on both sides", 0x10FFF000, 0x10FF0000, V::Chosen, 0x10FFF000, S::Option},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const AddressChoice choice = choose_load_address(claims_of(c));
        EXPECT_EQ(choice.verdict, c.verdict);
        if (c.verdict != V::Chosen) continue;
        EXPECT_EQ(choice.address, c.address);
        EXPECT_EQ(choice.source, c.source);
    }
}

TEST(ChooseLoadAddress, SourceNames) {
    EXPECT_STREQ(address_source_name(AddressSource::Option), "option");
    EXPECT_STREQ(address_source_name(AddressSource::File), "file");
}

}  // namespace

}  // namespace vantrel
