// Intel HEX: telling a file that claims to be one from a raw binary, and
// decoding its records to the bytes `objcopy -O binary` gives for them.
#include "format/intel_hex.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "format/text_records.h"
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// ---- Record format -------------------------------------------------------

constexpr size_t kFixedRecordBytes = 5;     // length, offset (2), type, checksum
constexpr size_t kRecordHeadDigits = 8;     // the digits of length, offset and type
constexpr uint64_t kOffsetRange = 0x10000;  // what a record's 16-bit offset reaches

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

// ---- Reading records -----------------------------------------------------

struct Record {
    uint64_t line = 0;
    uint8_t type = 0;
    uint16_t offset = 0;
    uint8_t length = 0;
    const uint8_t* data_digits = nullptr;  // 2 * length hex digits
};

// Walks the text line by line; after the end-of-file record only blanks and
// padding may follow.
struct RecordWalk {
    RecordWalk(TextLines& lines, RecordRoute route) : lines(lines), route(route) {}

    TextLines& lines;
    RecordRoute route;   // a vector route reads a data record's line at once
    bool ended = false;  // the end-of-file record has been read
};

enum class Step { Record, Done, Fault };

// Checks the hex digits of a record, those after its ':'.
bool parse_digits(const uint8_t* bytes, size_t digits, Record& record, std::string& what) {
    if (digits % 2 != 0) {
        what = odd_digits_fault(digits);
        return false;
    }
    if (digits < 2 * kFixedRecordBytes) {
        what = "a record needs at least 10 hex digits (length, offset, type, checksum), this one has " +
               std::to_string(digits);
        return false;
    }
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
        what = checksum_fault(stored, expected);
        return false;
    }
    record.length = static_cast<uint8_t>(stated);
    record.offset = static_cast<uint16_t>(hex_byte(bytes + 2) << 8 | hex_byte(bytes + 4));
    record.type = hex_byte(bytes + 6);
    record.data_digits = bytes + 8;
    if (record.type > kStartLinearAddress) {
        what = "unsupported record type " + hex8(record.type);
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

// Checks the record of a line: `line[first]` is its first byte that is not a
// blank, `line[end - 1]` its last; columns are counted from the line's start.
bool parse_record(const uint8_t* line, size_t first, size_t end, Record& record, std::string& what) {
    // The common case at one look-up a byte: ':', an even count of valid
    // digits, the length and checksum right, a type in use. Anything else
    // goes the long way, which tells what is wrong.
    const size_t count = end - first - 1;
    unsigned sum = 0;
    if (first == 0 && line[first] == kIntelHexMark && count % 2 == 0 && count >= 2 * kFixedRecordBytes &&
        sum_hex_pairs(line + first + 1, count / 2, &sum) && (sum & 0xFF) == 0) {
        const uint8_t* bytes = line + first + 1;
        record.length = hex_byte(bytes);
        record.type = hex_byte(bytes + 6);
        if (record.length == count / 2 - kFixedRecordBytes && record.type <= kStartLinearAddress &&
            (kRecordKinds[record.type].data_bytes < 0 || record.length == kRecordKinds[record.type].data_bytes)) {
            record.offset = static_cast<uint16_t>(hex_byte(bytes + 2) << 8 | hex_byte(bytes + 4));
            record.data_digits = bytes + 8;
            return true;
        }
    }
    if (line[first] != kIntelHexMark) {
        what = "a record starts with ':', this line starts with " + shown_byte(line[first]);
        return false;
    }
    if (first != 0) {
        what = leading_blank_fault(line[0]);
        return false;
    }
    size_t digits_end = first + 1;
    while (digits_end < end && hex_digit(line[digits_end]) >= 0)
        ++digits_end;
    if (digits_end == end) return parse_digits(line + first + 1, end - first - 1, record, what);

    // Something that is not a digit: only the end-of-file record may be
    // followed by the padding that ends a file.
    size_t other = 0;
    if (only_blanks_and_padding(line + digits_end, end - digits_end, &other)) {
        if (!parse_digits(line + first + 1, digits_end - first - 1, record, what)) return false;
        if (record.type == kEndOfFile) return true;
    }
    what = "column " + std::to_string(digits_end + 1) + ": " + shown_byte(line[digits_end]) + " is not a hex digit";
    return false;
}

const EndRecordNames kEndOfFileRecord = {"end-of-file record",
                                         "the file ends without an end-of-file record (:00000001FF)"};

Step next_record(RecordWalk& walk, Record& record, InputFault& fault) {
    if (walk.route != RecordRoute::Scalar && !walk.ended) {
        size_t size = 0;
        const uint8_t* text = walk.lines.peek(kQuickRecordView, size);
        QuickRecord quick;
        const size_t length = text ? quick_intel_hex_data(walk.route, text, size, quick) : 0;
        if (length != 0) {
            record.line = walk.lines.skip_line(length);
            fault.place = FaultPlace::Line;  // what the record's checks may yet find
            fault.position = record.line;
            record.type = kData;
            record.offset = static_cast<uint16_t>(quick.address);
            record.length = static_cast<uint8_t>(quick.length);
            record.data_digits = quick.digits;
            return Step::Record;
        }
    }
    TextLine line;
    const LineStep step = next_record_line(walk.lines, walk.ended, kEndOfFileRecord, line, fault);
    if (step != LineStep::Record) return step == LineStep::Done ? Step::Done : Step::Fault;
    if (!parse_record(line.text, line.first, line.end, record, fault.what)) return Step::Fault;
    record.line = line.number;
    if (record.type == kEndOfFile) walk.ended = true;
    return Step::Record;
}

// ---- Addresses -----------------------------------------------------------

enum class AddressMode { None, Segment, Linear };

struct Addressing {
    AddressMode mode = AddressMode::None;
    uint64_t base = 0;
    uint64_t first_segment_line = 0;  // the first 02 record's line, 0 before one
    uint64_t first_linear_line = 0;   // the first 04 record's
};

uint16_t data_word(const Record& record) {
    return static_cast<uint16_t>(hex_byte(record.data_digits) << 8 | hex_byte(record.data_digits + 2));
}

// Takes an address record into `addressing`; false for any other record.
bool take_address_record(const Record& record, Addressing& addressing) {
    if (record.type == kExtendedSegmentAddress) {
        addressing.mode = AddressMode::Segment;
        addressing.base = uint64_t{data_word(record)} << 4;
        if (addressing.first_segment_line == 0) addressing.first_segment_line = record.line;
        return true;
    }
    if (record.type == kExtendedLinearAddress) {
        addressing.mode = AddressMode::Linear;
        addressing.base = uint64_t{data_word(record)} << 16;
        if (addressing.first_linear_line == 0) addressing.first_linear_line = record.line;
        return true;
    }
    return false;
}

// False, with what is wrong, for the first address record of one kind in a
// file that already had one of the other: one tool adds the two bases where
// another lets the later replace the earlier, so the file means different
// bytes to different tools.
bool keeps_one_address_kind(const Record& record, const Addressing& addressing, std::string& what) {
    const bool segment = record.type == kExtendedSegmentAddress;
    const uint64_t other_line = segment ? addressing.first_linear_line : addressing.first_segment_line;
    if ((!segment && record.type != kExtendedLinearAddress) || other_line == 0) return true;
    const std::string kinds[] = {"an extended linear address record (04)", "an extended segment address record (02)"};
    what = kinds[segment] + " in a file whose line " + std::to_string(other_line) + " holds " + kinds[!segment] +
           ": tools disagree on what the two kinds together mean, so a file may use only one of them";
    return false;
}

// The load address of a data record's first byte, or a fault.
bool data_address(const Record& record, const Addressing& addressing, uint64_t& address, std::string& what) {
    address = addressing.base + record.offset;
    if (record.offset + uint64_t{record.length} > kOffsetRange && addressing.mode != AddressMode::Linear) {
        what = "data at offset " + hex16(record.offset) + " with " + count_of(record.length, "byte") +
               " runs past the end of its 64 KiB segment; only an extended linear address lets it go on";
        return false;
    }
    if (address + record.length > kAddressSpaceEnd) {
        what =
            "data at " + hex32(address) + " with " + count_of(record.length, "byte") + " runs past 0xffffffff";
        return false;
    }
    return true;
}

// The records of a text as Intel HEX, their addresses resolved.
class IntelHexReader : public RecordReader {
public:
    IntelHexReader(TextLines& lines, RecordRoute route) : walk_(lines, route) {}

    LineStep next_data(DataRecord& data, InputFault& fault) override {
        Record record;
        for (;;) {
            const RecordPlace before = place();
            const Step step = next_record(walk_, record, fault);
            if (step != Step::Record) return step == Step::Done ? LineStep::Done : LineStep::Fault;
            if (!keeps_one_address_kind(record, addressing_, fault.what)) return LineStep::Fault;
            if (take_address_record(record, addressing_) || record.type != kData || record.length == 0) continue;
            if (!data_address(record, addressing_, data.address, fault.what)) return LineStep::Fault;
            data.length = record.length;
            data.digits = record.data_digits;
            data.line = record.line;
            data.place = before;
            return LineStep::Record;
        }
    }

    RecordPlace place() const override {
        RecordPlace at;
        at.text = walk_.lines.place();
        at.state = addressing_.base;
        at.mode = static_cast<int>(addressing_.mode);
        return at;
    }

    void seek(const RecordPlace& at) override {
        walk_.lines.seek(at.text);
        walk_.ended = false;
        addressing_ = Addressing();
        addressing_.base = at.state;
        addressing_.mode = static_cast<AddressMode>(at.mode);
    }

    RecordRoute route() const override { return walk_.route; }

private:
    RecordWalk walk_;
    Addressing addressing_;
};

}  // namespace

bool opens_intel_hex_record(const uint8_t* text, size_t size) {
    if (size <= kRecordHeadDigits || text[0] != kIntelHexMark) return false;
    for (size_t i = 1; i <= kRecordHeadDigits; ++i)
        if (hex_digit(text[i]) < 0) return false;
    return true;
}

LoadedContents read_intel_hex(const uint8_t* data, size_t size) {
    return read_intel_hex(data, size, ContentsShape{});
}

LoadedContents read_intel_hex(const uint8_t* data, size_t size, const ContentsShape& shape) {
    return read_intel_hex(data, size, shape, chosen_record_route());
}

LoadedContents read_intel_hex(const uint8_t* data, size_t size, const ContentsShape& shape, RecordRoute route) {
    TextLines lines(data, size);
    IntelHexReader reader(lines, route);
    return read_records(reader, shape);
}

std::unique_ptr<RecordReader> intel_hex_reader(TextLines& lines, RecordRoute route) {
    return std::unique_ptr<RecordReader>(new IntelHexReader(lines, route));
}

}  // namespace vantrel
