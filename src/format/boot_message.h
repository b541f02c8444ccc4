// The boot message: the 256-byte record at image offset 0x2000 that tells the
// device's bootloader where each program lies and which checksum it must have.
//
// On disk every field is an unsigned 32-bit word, little-endian:
//
//   sBOOT_MESSAGE (256 bytes)
//     0    ParamUnit[5]   five PARAM_UNIT entries of 48 bytes, entry n at 48*n
//     240  ParamCrc32     checksum (started at 0) of bytes 0..239 as stored
//     244  RESERVED1[3]   0
//
//   PARAM_UNIT (48 bytes)
//     0    Status         a STATUS_T value
//     4    SoftVer        bit 15 (0x8000) flags a version; other bits 0
//     8    ACheck         checksum of the A copy's bytes as stored
//     12   AAddr          image offset of the A copy
//     16   ALen           length of the A copy in bytes
//     20   BCheck         checksum of the B copy
//     24   BAddr          image offset of the B copy
//     28   BLen           length of the B copy
//     32   ALoadAddr      load address of the A copy
//     36   BLoadAddr      load address of the B copy
//     40   RESERVED0[2]   0
//
// The packer writes entry 0 (APP1) and, with two programs, entry 1 (APP2),
// A slot only; everything else stays 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

enum STATUS_T : uint32_t {
    eInvalidStat = 0,
    ActiveAStat = 1,
    EraseAStat = 2,
    OverwriteAStat = 3,
    ActiveBStat = 4,
    EraseBStat = 5,
    OverwriteBStat = 6,
};

// What a reader of the record may conclude; the packer produces none of these.
enum ERROR_T : uint32_t {
    eErrNone = 0,
    ErrParamDamage = 1,
    ErrOverWrite = 2,
    ErrCheck = 3,
};

struct PARAM_UNIT {
    uint32_t Status;  // a STATUS_T value
    uint32_t SoftVer;
    uint32_t ACheck;
    uint32_t AAddr;
    uint32_t ALen;
    uint32_t BCheck;
    uint32_t BAddr;
    uint32_t BLen;
    uint32_t ALoadAddr;
    uint32_t BLoadAddr;
    uint32_t RESERVED0[2];
};

constexpr size_t kParamUnitCount = 5;

struct sBOOT_MESSAGE {
    PARAM_UNIT ParamUnit[kParamUnitCount];
    uint32_t ParamCrc32;
    uint32_t RESERVED1[3];
};

constexpr size_t kParamUnitSize = 48;
constexpr size_t kBootMessageSize = 256;
constexpr size_t kSealedLength = 240;  // ParamCrc32 covers bytes 0..239
constexpr uint32_t kSoftVerFlag = 0x8000;

// The in-memory structs mirror the stored layout (the serialiser does not
// rely on it, but a mismatch would mean the table below is out of date).
static_assert(sizeof(PARAM_UNIT) == kParamUnitSize, "PARAM_UNIT is 48 bytes");
static_assert(sizeof(sBOOT_MESSAGE) == kBootMessageSize, "sBOOT_MESSAGE is 256 bytes");
static_assert(offsetof(PARAM_UNIT, ALoadAddr) == 32, "ALoadAddr at 32");
static_assert(offsetof(PARAM_UNIT, RESERVED0) == 40, "RESERVED0 at 40");
static_assert(offsetof(sBOOT_MESSAGE, ParamCrc32) == kSealedLength, "ParamCrc32 at 240");
static_assert(offsetof(sBOOT_MESSAGE, RESERVED1) == 244, "RESERVED1 at 244");

// The A-slot words of one entry, as the packer sets them.
struct ProgramEntry {
    uint32_t Status;
    uint32_t SoftVer;
    uint32_t AAddr;
    uint32_t ALen;
    uint32_t ALoadAddr;
};

// Sets Status, SoftVer, AAddr, ALen and ALoadAddr of entry `index`; ACheck is
// set once the program's stored bytes are final.
void fill_param_unit(sBOOT_MESSAGE& record, size_t index, const ProgramEntry& entry);

// The 256 stored bytes, field by field, little-endian on any host.
void serialise_boot_message(const sBOOT_MESSAGE& record, uint8_t out[kBootMessageSize]);

// The record read back from its 256 stored bytes.
sBOOT_MESSAGE parse_boot_message(const uint8_t in[kBootMessageSize]);

// The checksum of the first 240 bytes as stored: what ParamCrc32 must hold.
uint32_t boot_message_checksum(const sBOOT_MESSAGE& record);

// Sets ParamCrc32; done after every entry, checksums included, is final.
void seal_boot_message(sBOOT_MESSAGE& record);

// The enumerator's name of a Status word ("ActiveAStat" ...), or nullptr for
// a value that is not a STATUS_T.
const char* status_name(uint32_t status);

// One stored word of the record: where it lies (from the record's first
// byte), the entry it belongs to (kParamUnitCount for ParamCrc32 and
// RESERVED1), its field's name ("ACheck", "RESERVED0[1]") and its value.
struct BootMessageWord {
    size_t offset;
    size_t entry;
    const char* name;
    uint32_t value;
};

// All 64 words in stored order.
std::vector<BootMessageWord> boot_message_words(const sBOOT_MESSAGE& record);

}  // namespace vantrel
