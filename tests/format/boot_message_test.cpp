// The boot message record: field offsets, little-endian storage, the seal
// over bytes 0..239, and reading a stored record back.
#include "format/boot_message.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "support/crc32.h"

namespace vantrel {

namespace {

using Bytes = std::array<uint8_t, kBootMessageSize>;

// Checks the 256-byte boot message record against bytes assembled independently in the test. A
// numbered record goes through serialising, parsing, sealing and the word listing, and each result
// is compared with the stored bytes or with fixed offsets. Five entries of 48 bytes fill bytes
// 0..239, and four closing words follow. Sealing comes after the other fields are set, because the
// checksum depends on them.
Bytes stored(const sBOOT_MESSAGE& record) {
    Bytes out;
    // A byte the serialiser skips keeps 0xAA and shows up in the comparison, where a zero could
    // pass unseen.
    out.fill(0xAA);
    serialise_boot_message(record, out.data());
    return out;
}

// Shifts make the result independent of the host's byte order: 0x8000 at offset 4 gives 00 80 00
// 00 in bytes 4..7.
void put(Bytes& b, size_t at, uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
    b[at + 2] = (v >> 16) & 0xFF;
    b[at + 3] = v >> 24;
}

// Every word a different value, so a field at the wrong offset shows.
sBOOT_MESSAGE numbered_record() {
    sBOOT_MESSAGE r = {};
    for (size_t n = 0; n < kParamUnitCount; ++n) {
        PARAM_UNIT& u = r.ParamUnit[n];
        // The top byte tells the entry: Status is 0x01010203 in entry 0, and ALoadAddr is
        // 0x04191A1B in entry 3.
        const uint32_t base = 0x01000000u * static_cast<uint32_t>(n + 1);
        u.Status = base + 0x010203;
        u.SoftVer = base + 0x040506;
        u.ACheck = base + 0x070809;
        u.AAddr = base + 0x0A0B0C;
        u.ALen = base + 0x0D0E0F;
        u.BCheck = base + 0x101112;
        u.BAddr = base + 0x131415;
        u.BLen = base + 0x161718;
        u.ALoadAddr = base + 0x191A1B;
        u.BLoadAddr = base + 0x1C1D1E;
        u.RESERVED0[0] = base + 0x1F2021;
        u.RESERVED0[1] = base + 0x222324;
    }
    // A placeholder, not a real checksum, until a test seals the record.
    r.ParamCrc32 = 0xC0C1C2C3;
    r.RESERVED1[0] = 0xD0D1D2D3;
    r.RESERVED1[1] = 0xE0E1E2E3;
    r.RESERVED1[2] = 0xF0F1F2F3;
    return r;
}

TEST(BootMessage, EveryFieldAtItsOffsetLittleEndian) {
    const sBOOT_MESSAGE r = numbered_record();
    // Needs no initial fill, as the puts below cover all 256 bytes.
    Bytes expected;
    for (size_t n = 0; n < kParamUnitCount; ++n) {
        const PARAM_UNIT& u = r.ParamUnit[n];
        const size_t e = 48 * n;
        put(expected, e + 0, u.Status);
        put(expected, e + 4, u.SoftVer);
        put(expected, e + 8, u.ACheck);
        put(expected, e + 12, u.AAddr);
        put(expected, e + 16, u.ALen);
        put(expected, e + 20, u.BCheck);
        put(expected, e + 24, u.BAddr);
        put(expected, e + 28, u.BLen);
        put(expected, e + 32, u.ALoadAddr);
        put(expected, e + 36, u.BLoadAddr);
        put(expected, e + 40, u.RESERVED0[0]);
        put(expected, e + 44, u.RESERVED0[1]);
    }
    put(expected, 240, r.ParamCrc32);
    put(expected, 244, r.RESERVED1[0]);
    put(expected, 248, r.RESERVED1[1]);
    put(expected, 252, r.RESERVED1[2]);
    EXPECT_EQ(stored(r), expected);
}

TEST(BootMessage, ReadsBackWhatItWrote) {
    const sBOOT_MESSAGE r = numbered_record();
    const Bytes b = stored(r);
    const sBOOT_MESSAGE back = parse_boot_message(b.data());
    EXPECT_EQ(stored(back), b);
    // Direct field checks catch a parser and serialiser that share the same mistake, which would
    // cancel out in the round trip.
    EXPECT_EQ(back.ParamUnit[3].ALoadAddr, r.ParamUnit[3].ALoadAddr);
    EXPECT_EQ(back.RESERVED1[2], r.RESERVED1[2]);
}

TEST(BootMessage, SealCoversExactlyTheFirst240Bytes) {
    sBOOT_MESSAGE r = numbered_record();
    seal_boot_message(r);
    const Bytes sealed = stored(r);
    EXPECT_EQ(r.ParamCrc32, get_crc32(0, sealed.data(), 240));

    sBOOT_MESSAGE again = r;
    // Would give another value if the old ParamCrc32 were part of the sum.
    seal_boot_message(again);
    EXPECT_EQ(again.ParamCrc32, r.ParamCrc32) << "sealing twice changes nothing";

    for (size_t at = 0; at < kBootMessageSize; ++at) {
        Bytes changed = sealed;
        // A CRC changes with any single flipped bit, so no covered byte can slip through by
        // chance. Bytes 240..255, the stored checksum included, must leave the result as it was.
        changed[at] ^= 0x01;
        const bool covered = boot_message_checksum(parse_boot_message(changed.data())) != r.ParamCrc32;
        EXPECT_EQ(covered, at < 240) << "byte " << at;
    }
}

TEST(BootMessage, HandBuiltRecordOfOneProgram) {
    // Entry 0 as the packer fills it for an XIP APP1 of 20000 bytes.
    Bytes hand = {};
    // Literals on this side, named constants on the other: a changed ActiveAStat or kSoftVerFlag
    // fails the comparison. The words not put here must be zero in the record too.
    put(hand, 0, 1);
    put(hand, 4, 0x8000);
    put(hand, 8, 0x12345678);
    put(hand, 12, 0x3000);
    put(hand, 16, 20000);
    put(hand, 32, 0x11003000);
    // Comes last, since it sums the words put above.
    put(hand, 240, get_crc32(0, hand.data(), 240));

    sBOOT_MESSAGE r = {};
    fill_param_unit(r, 0, {ActiveAStat, kSoftVerFlag, 0x3000, 20000, 0x11003000});
    // ACheck is not among the values given to fill_param_unit, so it is set separately, and before
    // the seal that covers it.
    r.ParamUnit[0].ACheck = 0x12345678;
    seal_boot_message(r);
    EXPECT_EQ(stored(r), hand);
}

TEST(BootMessage, FillingAnEntryLeavesTheOthersAlone) {
    sBOOT_MESSAGE r = {};
    fill_param_unit(r, 1, {eInvalidStat, 0, 0x10000, 10000, 0x11010000});
    const Bytes b = stored(r);
    for (size_t at = 0; at < kBootMessageSize; ++at) {
        // Entry 1 occupies bytes 48..95; everything outside must still be zero.
        if (at >= 48 && at < 96) continue;
        EXPECT_EQ(b[at], 0) << "byte " << at;
    }
    EXPECT_EQ(r.ParamUnit[1].AAddr, 0x10000u);
    EXPECT_EQ(r.ParamUnit[1].ALen, 10000u);
    EXPECT_EQ(r.ParamUnit[1].ALoadAddr, 0x11010000u);
    EXPECT_EQ(r.ParamUnit[1].ACheck, 0u);
}

}  // namespace

namespace {

TEST(BootMessage, WordsNameEveryStoredWordWithItsValue) {
    const sBOOT_MESSAGE r = numbered_record();
    const Bytes b = stored(r);
    const std::vector<BootMessageWord> words = boot_message_words(r);
    // Asserted, because the fixed indexes below, up to 63, would otherwise read past the end.
    ASSERT_EQ(words.size(), kBootMessageSize / 4);
    for (size_t k = 0; k < words.size(); ++k) {
        EXPECT_EQ(words[k].offset, 4 * k);
        const uint32_t stored_value = uint32_t{b[4 * k]} | uint32_t{b[4 * k + 1]} << 8 |
                                      uint32_t{b[4 * k + 2]} << 16 | uint32_t{b[4 * k + 3]} << 24;
        EXPECT_EQ(words[k].value, stored_value) << words[k].name;
    }
    // An index is 12 * entry + word within the entry: 12 + 8 is ALoadAddr of entry 1, at byte 80.
    // Words from 60 on belong to no entry and carry kParamUnitCount instead.
    const struct {
        size_t index;
        size_t entry;
        const char* name;
    } named[] = {
        {0, 0, "Status"},         {2, 0, "ACheck"},       {12 + 4, 1, "ALen"},     {12 + 8, 1, "ALoadAddr"},
        {4 * 12 - 1, 3, "RESERVED0[1]"}, {4 * 12 + 6, 4, "BAddr"}, {60, kParamUnitCount, "ParamCrc32"},
        {63, kParamUnitCount, "RESERVED1[2]"},
    };
    for (const auto& n : named) {
        EXPECT_EQ(words[n.index].entry, n.entry) << n.name;
        EXPECT_STREQ(words[n.index].name, n.name);
    }
}

}  // namespace

}  // namespace vantrel
