// Intel HEX: telling a file that claims to be one from a raw binary, and
// decoding its records to the bytes `objcopy -O binary` gives for them.
#include "format/intel_hex.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Record format -------------------------------------------------------

constexpr uint8_t kRecordMark = ':';
constexpr size_t kFixedRecordBytes = 5;     // length, offset (2), type, checksum
constexpr size_t kRecordHeadDigits = 8;     // the digits of length, offset and type
constexpr uint64_t kOffsetRange = 0x10000;  // what a record's 16-bit offset reaches
constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

enum RecordType : uint8_t {
    kData = 0x00,
    kEndOfFile = 0x01,
    kExtendedSegmentAddress = 0x02,
    kStartSegmentAddress = 0x03,
    kExtendedLinearAddress = 0x04,
    kStartLinearAddress = 0x05,
};

struct RecordKind {
    const char* name;  // with its article, as a fault uses it
    int data_bytes;    // the length the type requires, -1 for any
};

const RecordKind kRecordKinds[] = {
    {"a data", -1},
    {"an end-of-file", 0},
    {"an extended segment address", 2},
    {"a start segment address", 4},
    {"an extended linear address", 2},
    {"a start linear address", 4},
};

// The value of every byte as a hex digit, -1 for a byte that is not one.
struct HexDigits {
    int8_t value[256];
    constexpr HexDigits() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int d = 0; d < 10; ++d)
            value['0' + d] = static_cast<int8_t>(d);
        for (int d = 0; d < 6; ++d) {
            value['A' + d] = static_cast<int8_t>(10 + d);
            value['a' + d] = static_cast<int8_t>(10 + d);
        }
    }
};
constexpr HexDigits kHexDigits;

int hex_digit(uint8_t c) {
    return kHexDigits.value[c];
}

// Two hex digits already known to be valid.
uint8_t hex_byte(const uint8_t* digits) {
    return static_cast<uint8_t>(kHexDigits.value[digits[0]] << 4 | kHexDigits.value[digits[1]]);
}

bool is_text_byte(uint8_t c) {
    return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n';
}

// A byte as a fault names it: 'G', or byte 0x00 when it does not print.
std::string shown(uint8_t c) {
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + static_cast<char>(c) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", c);
    return text;
}

// Inclusive, as the bytes are named: "0x11003000-0x1100300F".
std::string address_range(uint64_t begin, uint64_t end) {
    return hex_number(begin) + "-" + hex_number(end - 1);
}

std::string lines_of(const LoadPiece& piece) {
    if (piece.first_origin == piece.last_origin) return "line " + std::to_string(piece.first_origin);
    return "lines " + std::to_string(piece.first_origin) + "-" + std::to_string(piece.last_origin);
}

size_t skip_byte_order_mark(const uint8_t* data, size_t size) {
    const size_t mark = sizeof kByteOrderMark;
    return size >= mark && std::memcmp(data, kByteOrderMark, mark) == 0 ? mark : 0;
}

// ---- Reading records -----------------------------------------------------

struct Record {
    uint64_t line = 0;
    uint8_t type = 0;
    uint16_t offset = 0;
    uint8_t length = 0;
    const uint8_t* data_digits = nullptr;  // 2 * length hex digits
};

// Walks the text line by line; after the end-of-file record only blank lines
// may follow.
struct RecordWalk {
    const uint8_t* text;
    size_t size;
    size_t at = 0;
    uint64_t line = 0;
    bool ended = false;  // the end-of-file record has been read
};

enum class Step { Record, Done, Fault };

// Checks one line that is not blank; `line` holds the characters without
// the line end.
bool parse_record(const uint8_t* line, size_t length, Record& record, std::string& what) {
    if (line[0] != kRecordMark) {
        what = "a record starts with ':', this line starts with " + shown(line[0]);
        return false;
    }
    for (size_t i = 1; i < length; ++i)
        if (hex_digit(line[i]) < 0) {
            what = "column " + std::to_string(i + 1) + ": " + shown(line[i]) + " is not a hex digit";
            return false;
        }
    const size_t digits = length - 1;
    if (digits % 2 != 0) {
        what = "a record has an even number of hex digits, this one has " + std::to_string(digits);
        return false;
    }
    if (digits < 2 * kFixedRecordBytes) {
        what = "a record needs at least 10 hex digits (length, offset, type, checksum), this one has " +
               std::to_string(digits);
        return false;
    }
    const uint8_t* bytes = line + 1;
    const size_t stated = hex_byte(bytes);
    const size_t held = digits / 2 - kFixedRecordBytes;
    if (stated != held) {
        what = "the record's length byte says " + std::to_string(stated) + " data bytes, the line holds " +
               std::to_string(held);
        return false;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i + 2 < digits; i += 2)
        sum = static_cast<uint8_t>(sum + hex_byte(bytes + i));
    const uint8_t stored = hex_byte(bytes + digits - 2);
    const uint8_t expected = static_cast<uint8_t>(0x100 - sum);
    if (stored != expected) {
        char text[96];
        std::snprintf(text, sizeof text, "the checksum is 0x%02X, the record's bytes give 0x%02X", stored, expected);
        what = text;
        return false;
    }
    record.length = static_cast<uint8_t>(stated);
    record.offset = static_cast<uint16_t>(hex_byte(bytes + 2) << 8 | hex_byte(bytes + 4));
    record.type = hex_byte(bytes + 6);
    record.data_digits = bytes + 8;
    if (record.type > kStartLinearAddress) {
        char text[64];
        std::snprintf(text, sizeof text, "unsupported record type 0x%02X", record.type);
        what = text;
        return false;
    }
    const RecordKind& kind = kRecordKinds[record.type];
    if (kind.data_bytes >= 0 && record.length != kind.data_bytes) {
        what = std::string(kind.name) + " record has " + std::to_string(kind.data_bytes) +
               " data bytes, this one has " + std::to_string(record.length);
        return false;
    }
    return true;
}

Step next_record(RecordWalk& walk, Record& record, InputFault& fault) {
    while (walk.at < walk.size) {
        const uint8_t* begin = walk.text + walk.at;
        const size_t rest = walk.size - walk.at;
        const void* newline = std::memchr(begin, '\n', rest);
        size_t length = newline ? static_cast<const uint8_t*>(newline) - begin : rest;
        walk.at += newline ? length + 1 : length;
        ++walk.line;
        if (length > 0 && begin[length - 1] == '\r') --length;
        if (length == 0) continue;

        fault.place = FaultPlace::Line;
        fault.position = walk.line;
        if (walk.ended) {
            fault.what = "nothing but blank lines may follow the end-of-file record";
            return Step::Fault;
        }
        if (!parse_record(begin, length, record, fault.what)) return Step::Fault;
        record.line = walk.line;
        if (record.type == kEndOfFile) walk.ended = true;
        return Step::Record;
    }
    if (!walk.ended) {
        fault.place = FaultPlace::Line;
        fault.position = walk.line;
        fault.what = "the file ends without an end-of-file record (:00000001FF)";
        return Step::Fault;
    }
    return Step::Done;
}

// ---- Addresses -----------------------------------------------------------

enum class AddressMode { None, Segment, Linear };

struct Addressing {
    AddressMode mode = AddressMode::None;
    uint64_t base = 0;
};

uint16_t data_word(const Record& record) {
    return static_cast<uint16_t>(hex_byte(record.data_digits) << 8 | hex_byte(record.data_digits + 2));
}

// Takes an address record into `addressing`; false for any other record.
bool take_address_record(const Record& record, Addressing& addressing) {
    if (record.type == kExtendedSegmentAddress) {
        addressing = {AddressMode::Segment, uint64_t{data_word(record)} << 4};
        return true;
    }
    if (record.type == kExtendedLinearAddress) {
        addressing = {AddressMode::Linear, uint64_t{data_word(record)} << 16};
        return true;
    }
    return false;
}

// The load address of a data record's first byte, or a fault.
bool data_address(const Record& record, const Addressing& addressing, uint64_t& address, std::string& what) {
    address = addressing.base + record.offset;
    if (record.offset + uint64_t{record.length} > kOffsetRange && addressing.mode != AddressMode::Linear) {
        what = "data at offset " + hex_number(record.offset) + " with " + std::to_string(record.length) +
               " bytes runs past the end of its 64 KiB segment; only an extended linear address lets it go on";
        return false;
    }
    if (address + record.length > kAddressSpaceEnd) {
        what =
            "data at " + hex_number(address) + " with " + std::to_string(record.length) + " bytes runs past 0xFFFFFFFF";
        return false;
    }
    return true;
}

LoadedContents fault_contents(InputFault fault) {
    LoadedContents contents;
    contents.fault = std::move(fault);
    return contents;
}

}  // namespace

bool claims_intel_hex(const uint8_t* data, size_t size) {
    size_t at = skip_byte_order_mark(data, size);
    while (at < size && (data[at] == '\r' || data[at] == '\n'))
        ++at;
    if (at >= size || data[at] != kRecordMark) return false;
    if (size - at > kRecordHeadDigits) {
        size_t digits = 0;
        while (digits < kRecordHeadDigits && hex_digit(data[at + 1 + digits]) >= 0)
            ++digits;
        if (digits == kRecordHeadDigits) return true;
    }
    for (size_t i = at; i < size; ++i)
        if (!is_text_byte(data[i])) return false;
    return true;
}

bool head_may_claim_intel_hex(const uint8_t* head, size_t size) {
    // A head cut inside the byte-order mark may still open a HEX file.
    if (size == 0) return true;
    if (size < sizeof kByteOrderMark && std::memcmp(head, kByteOrderMark, size) == 0) return true;
    size_t at = skip_byte_order_mark(head, size);
    while (at < size && (head[at] == '\r' || head[at] == '\n'))
        ++at;
    return at >= size || head[at] == kRecordMark;
}

LoadedContents read_intel_hex(const uint8_t* data, size_t size) {
    if (skip_byte_order_mark(data, size) != 0)
        return contents_fault(FaultPlace::Line, 1,
                              "a UTF-8 byte-order mark stands before the first record; Intel HEX is plain ASCII");

    // First pass: every record checked, the data gathered into runs of
    // consecutive bytes.
    std::vector<LoadPiece> pieces;
    RecordWalk walk{data, size};
    Addressing addressing;
    Record record;
    InputFault fault;
    Step step;
    while ((step = next_record(walk, record, fault)) == Step::Record) {
        if (take_address_record(record, addressing) || record.type != kData || record.length == 0) continue;
        uint64_t address;
        if (!data_address(record, addressing, address, fault.what)) return fault_contents(fault);
        if (!pieces.empty() && pieces.back().address + pieces.back().length == address) {
            pieces.back().length += record.length;
            pieces.back().last_origin = record.line;
        } else {
            pieces.push_back({address, record.length, record.line, record.line, 0});
        }
    }
    if (step == Step::Fault) return fault_contents(fault);
    if (pieces.empty()) {
        LoadedContents nothing;
        nothing.ok = true;
        return nothing;
    }

    const PieceLayout layout = lay_out_pieces(pieces);
    if (layout.verdict == PieceVerdict::Overlap) {
        const LoadPiece& later = layout.later;
        const LoadPiece& earlier = layout.earlier;
        return contents_fault(FaultPlace::Line, later.first_origin,
                              "data at " + hex_number(later.address) + " falls on bytes that " + lines_of(earlier) +
                                  " already fill (" + address_range(earlier.address, earlier.address + earlier.length) +
                                  ")");
    }
    if (layout.verdict == PieceVerdict::TooWide)
        return contents_fault(FaultPlace::Line, layout.later.last_origin,
                              "the data spreads over " + address_range(layout.low, layout.high) + " (from " +
                                  lines_of(layout.earlier) + " to " + lines_of(layout.later) + "), " +
                                  std::to_string(layout.high - layout.low) + " bytes: more than the " +
                                  std::to_string(kLargestProgramSpan >> 20) + " MiB one program may span");

    // Second pass over the checked text: the data decoded into place.
    LoadedContents contents = zeroed_contents(layout, FaultPlace::Line);
    if (!contents.ok) return contents;
    RecordWalk again{data, size};
    addressing = {};
    while (next_record(again, record, fault) == Step::Record) {
        if (take_address_record(record, addressing) || record.type != kData || record.length == 0) continue;
        uint8_t* out = contents.bytes.data() + (addressing.base + record.offset - layout.low);
        for (size_t i = 0; i < record.length; ++i)
            out[i] = hex_byte(record.data_digits + 2 * i);
    }
    return contents;
}
