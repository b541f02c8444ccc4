// Fuzzes the boot message record: its stored bytes against a byte assembly
// written here, the round trip through them, and what the seal covers.
//
// Input: 64 little-endian words, the record's fields in stored order (missing
// bytes read as 0), then one byte that is XORed into the stored bytes one
// position at a time when probing the seal (0 is taken as 0x80).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/boot_message.h"
#include "fuzz_support.h"
#include "support/crc32.h"

namespace vantrel {

namespace {

constexpr size_t kWordCount = kBootMessageSize / 4;

// The record's fields in stored order: word n is stored at bytes 4n .. 4n+3.
struct StoredWords {
    uint32_t* at[kWordCount];
};

StoredWords stored_words(sBOOT_MESSAGE& record) {
    StoredWords words;
    size_t n = 0;
    for (PARAM_UNIT& unit : record.ParamUnit) {
        uint32_t* const in_order[] = {
            &unit.Status, &unit.SoftVer, &unit.ACheck,    &unit.AAddr,        &unit.ALen,
            &unit.BCheck, &unit.BAddr,   &unit.BLen,      &unit.ALoadAddr,    &unit.BLoadAddr,
            &unit.RESERVED0[0],          &unit.RESERVED0[1],
        };
        for (uint32_t* field : in_order) words.at[n++] = field;
    }
    words.at[n++] = &record.ParamCrc32;
    for (uint32_t& reserved : record.RESERVED1) words.at[n++] = &reserved;
    return words;
}

// The stored form assembled byte by byte, least significant first.
void assemble(const StoredWords& words, uint8_t out[kBootMessageSize]) {
    for (size_t n = 0; n < kWordCount; ++n)
        for (size_t k = 0; k < 4; ++k)
            out[4 * n + k] = static_cast<uint8_t>(*words.at[n] >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes bytes{data, size};
    sBOOT_MESSAGE record = {};
    const StoredWords fields = stored_words(record);
    for (uint32_t* field : fields.at) *field = bytes.word();
    uint8_t flip = bytes.byte();
    if (flip == 0) flip = 0x80;

    uint8_t expected[kBootMessageSize];
    assemble(fields, expected);

    // Serialise: every field little-endian at its offset, on any host.
    uint8_t stored[kBootMessageSize];
    serialise_boot_message(record, stored);
    for (size_t i = 0; i < kBootMessageSize; ++i)
        FUZZ_CHECK(stored[i] == expected[i], "stored byte %zu is 0x%02x, expected 0x%02x", i,
                   stored[i], expected[i]);

    // Parse: the same fields back.
    sBOOT_MESSAGE parsed = parse_boot_message(stored);
    const StoredWords parsed_fields = stored_words(parsed);
    for (size_t n = 0; n < kWordCount; ++n)
        FUZZ_CHECK(*parsed_fields.at[n] == *fields.at[n], "word %zu parsed as 0x%08x, was 0x%08x",
                   n, *parsed_fields.at[n], *fields.at[n]);

    // Seal: ParamCrc32 becomes the checksum of the first 240 stored bytes and
    // nothing else changes.
    sBOOT_MESSAGE sealed = record;
    seal_boot_message(sealed);
    const uint32_t seal = get_crc32(0, expected, kSealedLength);
    FUZZ_CHECK(sealed.ParamCrc32 == seal, "sealed with 0x%08x, bytes 0..239 give 0x%08x",
               sealed.ParamCrc32, seal);
    const StoredWords sealed_fields = stored_words(sealed);
    for (size_t n = 0; n < kWordCount; ++n)
        if (sealed_fields.at[n] != &sealed.ParamCrc32)
            FUZZ_CHECK(*sealed_fields.at[n] == *fields.at[n], "sealing changed word %zu", n);

    // The seal covers bytes 0..239 of the stored form, and only those: any
    // change to one of them changes the checksum, none after them does.
    const uint32_t unchanged = boot_message_checksum(parsed);
    for (size_t i = 0; i < kBootMessageSize; ++i) {
        uint8_t changed[kBootMessageSize];
        std::memcpy(changed, stored, sizeof changed);
        changed[i] ^= flip;
        const uint32_t checksum = boot_message_checksum(parse_boot_message(changed));
        if (i < kSealedLength)
            FUZZ_CHECK(checksum != unchanged, "byte %zu ^ 0x%02x leaves the checksum 0x%08x", i,
                       flip, checksum);
        else
            FUZZ_CHECK(checksum == unchanged, "byte %zu ^ 0x%02x changes the checksum to 0x%08x",
                       i, flip, checksum);
    }
    return 0;
}

}  // namespace vantrel
