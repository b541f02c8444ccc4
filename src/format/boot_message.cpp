// The boot message: the 256-byte record at image offset 0x2000 that tells the
// device's bootloader where each program lies and which checksum it must have.
#include "format/boot_message.h"

#include "support/crc32.h"

namespace vantrel {

namespace {

// Shifting the value out byte by byte gives the same stored order on any host and needs no
// alignment of `at`: 0x00002000 is stored as 00 20 00 00.
void put_le32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t get_le32(const uint8_t* at) {
    // Each byte is widened to uint32_t before its shift; a plain uint8_t would promote to int, and
    // a top byte of 0x80 or more shifted by 24 would reach the sign bit.
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The one table of stored offsets, walked by both the writer and the reader:
// `at(offset, word)` is called once for every word of the record.
template <typename Unit, typename Visit>
void visit_param_unit(Unit& unit, size_t base, Visit&& at) {
    at(base + 0, unit.Status);
    at(base + 4, unit.SoftVer);
    at(base + 8, unit.ACheck);
    at(base + 12, unit.AAddr);
    at(base + 16, unit.ALen);
    at(base + 20, unit.BCheck);
    at(base + 24, unit.BAddr);
    at(base + 28, unit.BLen);
    at(base + 32, unit.ALoadAddr);
    at(base + 36, unit.BLoadAddr);
    at(base + 40, unit.RESERVED0[0]);
    at(base + 44, unit.RESERVED0[1]);
}

// Record is deduced const when writing and non-const when parsing, so the visitor gets either
// values to store or references to fill from the same offsets.
template <typename Record, typename Visit>
void visit_boot_message(Record& record, Visit&& at) {
    // Entry n starts at 48*n, so ACheck of entry 1 is visited at 48 + 8 = 56.
    for (size_t n = 0; n < kParamUnitCount; ++n)
        visit_param_unit(record.ParamUnit[n], n * kParamUnitSize, at);
    at(240, record.ParamCrc32);
    at(244, record.RESERVED1[0]);
    at(248, record.RESERVED1[1]);
    at(252, record.RESERVED1[2]);
}

// The names of the words, in the order the visitors above meet them.
const char* const kUnitWordNames[kParamUnitSize / 4] = {
    "Status", "SoftVer", "ACheck", "AAddr", "ALen", "BCheck",
    "BAddr", "BLen", "ALoadAddr", "BLoadAddr", "RESERVED0[0]", "RESERVED0[1]",
};
const char* const kRecordWordNames[(kBootMessageSize - kSealedLength) / 4] = {
    "ParamCrc32", "RESERVED1[0]", "RESERVED1[1]", "RESERVED1[2]",
};

}  // namespace

// Leaves ACheck, the B slot and the reserved words as they were. `index` is not checked and must
// be below kParamUnitCount.
void fill_param_unit(sBOOT_MESSAGE& record, size_t index, const ProgramEntry& entry) {
    PARAM_UNIT& unit = record.ParamUnit[index];
    unit.Status = entry.Status;
    unit.SoftVer = entry.SoftVer;
    unit.AAddr = entry.AAddr;
    unit.ALen = entry.ALen;
    unit.ALoadAddr = entry.ALoadAddr;
}

void serialise_boot_message(const sBOOT_MESSAGE& record, uint8_t out[kBootMessageSize]) {
    visit_boot_message(record, [out](size_t offset, uint32_t word) { put_le32(out + offset, word); });
}

// Takes the words as stored, without judging them; comparing ParamCrc32 with boot_message_checksum
// tells whether the seal matches.
sBOOT_MESSAGE parse_boot_message(const uint8_t in[kBootMessageSize]) {
    sBOOT_MESSAGE record = {};
    visit_boot_message(record, [in](size_t offset, uint32_t& word) { word = get_le32(in + offset); });
    return record;
}

// Serialises first so that the checksum covers the little-endian stored bytes. ParamCrc32 lies
// past the covered length, so its present value does not affect the result and sealing twice gives
// the same word.
uint32_t boot_message_checksum(const sBOOT_MESSAGE& record) {
    uint8_t stored[kBootMessageSize];
    serialise_boot_message(record, stored);
    return get_crc32(0, stored, kSealedLength);
}

void seal_boot_message(sBOOT_MESSAGE& record) {
    record.ParamCrc32 = boot_message_checksum(record);
}

const char* status_name(uint32_t status) {
    switch (status) {
    case eInvalidStat: return "eInvalidStat";
    case ActiveAStat: return "ActiveAStat";
    case EraseAStat: return "EraseAStat";
    case OverwriteAStat: return "OverwriteAStat";
    case ActiveBStat: return "ActiveBStat";
    case EraseBStat: return "EraseBStat";
    case OverwriteBStat: return "OverwriteBStat";
    }
    return nullptr;
}

std::vector<BootMessageWord> boot_message_words(const sBOOT_MESSAGE& record) {
    std::vector<BootMessageWord> words;
    visit_boot_message(record, [&words](size_t offset, uint32_t value) {
        // Offset 56 gives entry 56 / 48 = 1 and name index 56 % 48 / 4 = 2, "ACheck"; offset 244
        // gives (244 - 240) / 4 = 1, "RESERVED1[0]". The names are string literals, so the list
        // stays usable after the record is gone.
        if (offset < kSealedLength)
            words.push_back({offset, offset / kParamUnitSize, kUnitWordNames[offset % kParamUnitSize / 4], value});
        else
            words.push_back({offset, kParamUnitCount, kRecordWordNames[(offset - kSealedLength) / 4], value});
    });
    return words;
}

}  // namespace vantrel
