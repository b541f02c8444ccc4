// Reading a download image back: the boot message decoded, every checksum
// recomputed, the map of the image's regions and each place its layout breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/boot_message.h"
#include "support/image_identity.h"
#include "support/byte_source.h"

namespace vantrel {

// A checksum as the record stores it and as the image's bytes give it.
struct ChecksumCheck {
    uint32_t stored = 0;
    uint32_t computed = 0;
    bool computable = false;  // false when the bytes it covers are not all in the file
    bool valid() const { return computable && stored == computed; }
};

// One copy of a program, the A or the B slot of its entry.
struct ProgramCopy {
    char slot = 'A';            // 'A' or 'B'
    bool described = false;     // one of its four words (check, addr, len, load address) is not 0
    uint32_t addr = 0;          // AAddr / BAddr: image offset
    uint32_t length = 0;        // ALen / BLen: bytes
    uint32_t load_address = 0;  // ALoadAddr / BLoadAddr
    bool xip = false;           // load_address is an XIP address
    uint32_t sectors = 0;       // sectors the copy takes from addr
    ChecksumCheck check;        // ACheck / BCheck over the bytes at addr
};

struct EntryReport {
    size_t index = 0;
    PARAM_UNIT unit = {};  // the words as stored
    bool empty = true;     // all twelve words are 0
    ProgramCopy a;
    ProgramCopy b;
};

enum class RegionKind {
    Boot2,        // boot2's bytes up to its last one that is not 0xFF
    BootMessage,  // the record (shorter when the file ends inside it)
    Program,      // a described copy: its stored bytes (the rest of its last sector follows)
    Fill,         // 0xFF
    ThirdImage,   // data after the last program that the record does not describe
    StrayData,    // bytes other than 0xFF where the layout has 0xFF
};

struct Region {
    RegionKind kind = RegionKind::Fill;
    uint64_t offset = 0;
    uint64_t length = 0;  // a Program region may run past the end of the file
    // Program only:
    size_t entry = 0;
    char slot = 'A';
    uint32_t sectors = 0;
    bool xip = false;           // its load address is an XIP address
    uint32_t load_address = 0;  // the entry's ALoadAddr / BLoadAddr: where it runs, even
                                // when it is stored elsewhere (a problem says so)
};

struct Problem {
    uint64_t offset;      // where in the image it shows
    std::string message;  // one English sentence naming the field or region
};

struct ImageReport {
    uint64_t file_size = 0;
    // The SHA-256 and CRC-32 of every byte, set by whoever holds them all
    // (inspect_image reads only what it checks).
    ImageIdentity identity;
    bool has_boot_message = false;  // the file holds the whole record
    sBOOT_MESSAGE record = {};
    ChecksumCheck param_crc;       // ParamCrc32 over the record's first 240 bytes
    std::vector<EntryReport> entries;  // all kParamUnitCount, empty ones included
    std::vector<Region> regions;       // in file order
    std::vector<Problem> problems;     // in file order; none means valid
    // Set by whoever read the image from a file of records rather than of its
    // bytes: "Intel HEX" or "S-record", and the address of the image's byte 0.
    const char* record_format = nullptr;
    uint32_t record_base = 0;
    bool valid() const { return problems.empty(); }
};

// Reads only the bytes [0, bytes.size()), whatever the record claims, one
// window at a time: the memory it takes does not grow with the image. When
// bytes.failed() afterwards, the report is not about the real image.
ImageReport inspect_image(ByteSource& bytes);

// Pure: the same for an image in memory.
ImageReport inspect_image(const uint8_t* data, size_t size);

// "APP1" for entry 0, "APP2" for entry 1, nullptr for the others.
const char* program_name(size_t entry_index);

// How messages and renderings name an entry: "entry 1 (APP2)", "entry 3".
std::string entry_label(size_t entry_index);

}  // namespace vantrel
