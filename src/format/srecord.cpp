// Motorola S-record: telling a file that opens with one of its records, and
// decoding its records to the bytes `objcopy -O binary` gives for them.
#include "format/srecord.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "format/text_records.h"
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

constexpr size_t kHeadDigits = 6;  // the count and two address bytes, after "Sn"

enum class Kind { Header, Data, Reserved, Count, End };

// The address width drives both the parsing and the shortest valid length. S4 has width 0, which
// no check relies on because reserved records are turned away before their digits are measured.
struct RecordType {
    Kind kind;
    int address_bytes;
};

// By type digit: S0 to S9.
const RecordType kTypes[10] = {
    {Kind::Header, 2}, {Kind::Data, 2},  {Kind::Data, 3}, {Kind::Data, 4}, {Kind::Reserved, 0},
    {Kind::Count, 2},  {Kind::Count, 3}, {Kind::End, 4},  {Kind::End, 3},  {Kind::End, 2},
};

// One parsed record of any type. Nothing is copied: data_digits points at hex digits inside the
// line's own text, two for each data byte.
struct Record {
    uint64_t line = 0;
    Kind kind = Kind::Data;
    int type = 0;
    // A count record (S5, S6) keeps its number of data records in this field, and next_record
    // compares it with the tally.
    uint32_t address = 0;
    const uint8_t* data_digits = nullptr;
    size_t length = 0;  // data bytes
};

// Checks the record of a trimmed line.
bool parse_record(const TextLine& line, Record& record, std::string& what) {
    const uint8_t* text = line.text;
    // The mark is tested before the indentation, so an indented line that is no record is told
    // about its first character and not about the blank.
    if (text[line.first] != kSRecordMark) {
        what = "a record starts with 'S', this line starts with " + shown_byte(text[line.first]);
        return false;
    }
    if (line.first != 0) {
        what = leading_blank_fault(text[0]);
        return false;
    }
    // The length test must come first: a line holding only 'S' has no type character to read.
    if (line.end - line.first < 2 || text[line.first + 1] < '0' || text[line.first + 1] > '9') {
        what = line.end - line.first < 2 ? std::string("the line ends after its 'S'")
                                         : "column " + std::to_string(line.first + 2) + ": " +
                                               shown_byte(text[line.first + 1]) + " is not a record type (0 to 9)";
        return false;
    }
    record.type = text[line.first + 1] - '0';
    // The digit test above keeps the index within the table's ten entries.
    const RecordType& type = kTypes[record.type];
    // The common case at one look-up a byte: an even count of valid digits,
    // the count and checksum right, data only in data records. Anything else
    // goes the long way, which tells what is wrong.
    {
        const size_t digits = line.end - line.first - 2;
        const size_t least = 2 + 2 * static_cast<size_t>(type.address_bytes) + 2;
        const uint8_t* bytes = text + line.first + 2;
        unsigned sum = 0;
        // The sum takes in the checksum byte, which is the complement of the rest, so a sound
        // record totals 0xFF in its low byte. For S9030000FC the eight digits give 03+00+00+FC =
        // FF, and the count 3 equals 8/2 - 1. The digits are proven valid before hex_byte reads
        // the count, and the minimum length keeps the subtraction below from wrapping.
        if (type.kind != Kind::Reserved && digits % 2 == 0 && digits >= least &&
            sum_hex_pairs(bytes, digits / 2, &sum) && (sum & 0xFF) == 0xFF && hex_byte(bytes) == digits / 2 - 1) {
            const size_t length = digits / 2 - 1 - static_cast<size_t>(type.address_bytes) - 1;
            // A count or end record with data falls through to the long way, which words that
            // fault.
            if (length == 0 || type.kind == Kind::Data || type.kind == Kind::Header) {
                record.kind = type.kind;
                record.address = 0;
                for (int i = 0; i < type.address_bytes; ++i)
                    record.address = record.address << 8 | hex_byte(bytes + 2 + 2 * i);
                record.data_digits = bytes + 2 + 2 * type.address_bytes;
                record.length = length;
                return true;
            }
        }
    }
    // This stands before the digit checks, so an S4 line is reported for its type whatever follows
    // it.
    if (type.kind == Kind::Reserved) {
        what = "S4 is not a record type in use";
        return false;
    }
    const size_t begin = line.first + 2;
    // Stray characters are looked for before the digits are counted, so a bad character is named
    // by its one-based column even when it also makes the count odd.
    for (size_t i = begin; i < line.end; ++i)
        if (hex_digit(text[i]) < 0) {
            what = "column " + std::to_string(i + 1) + ": " + shown_byte(text[i]) + " is not a hex digit";
            return false;
        }
    const size_t digits = line.end - begin;
    if (digits % 2 != 0) {
        what = odd_digits_fault(digits);
        return false;
    }
    const size_t least = 2 + 2 * static_cast<size_t>(type.address_bytes) + 2;
    // Past this point the count, address and checksum are known to be present, so the fixed
    // offsets below stay inside the line and digits / 2 - 1 cannot wrap.
    if (digits < least) {
        what = "an S" + std::to_string(record.type) + " record needs at least " + std::to_string(least) +
               " hex digits (count, address, checksum), this one has " + std::to_string(digits);
        return false;
    }
    const uint8_t* bytes = text + begin;
    const size_t stated = hex_byte(bytes);
    const size_t held = digits / 2 - 1;
    if (stated != held) {
        what = "the record's count gives " + count_of(stated, "byte") + " after it, the line holds " +
               std::to_string(held);
        return false;
    }
    unsigned sum = 0;
    // The last pair is left out because it is the checksum itself. For S9030000FC the sum is 3,
    // and its complement is FC.
    for (size_t i = 0; i + 2 < digits; i += 2)
        sum += hex_byte(bytes + i);
    const uint8_t stored = hex_byte(bytes + digits - 2);
    const uint8_t expected = static_cast<uint8_t>(~sum & 0xFF);
    if (stored != expected) {
        what = checksum_fault(stored, expected);
        return false;
    }
    record.kind = type.kind;
    record.address = 0;
    for (int i = 0; i < type.address_bytes; ++i)
        record.address = record.address << 8 | hex_byte(bytes + 2 + 2 * i);
    record.data_digits = bytes + 2 + 2 * type.address_bytes;
    record.length = held - static_cast<size_t>(type.address_bytes) - 1;
    if (type.kind == Kind::Count && record.length != 0) {
        what = "a count record (S" + std::to_string(record.type) + ") carries no data, this one has " +
               count_of(record.length, "byte");
        return false;
    }
    if (type.kind == Kind::End && record.length != 0) {
        what = "an end record (S" + std::to_string(record.type) + ") carries no data, this one has " +
               count_of(record.length, "byte");
        return false;
    }
    return true;
}

// Reading state carried from one record to the next. The lines are held by reference and must
// outlive the walk.
struct RecordWalk {
    RecordWalk(TextLines& lines, RecordRoute route) : lines(lines), route(route) {}
    TextLines& lines;
    RecordRoute route;  // a vector route reads a data record's line at once
    bool ended = false;
    uint64_t data_records = 0;  // S1, S2 and S3 so far
};

enum class Step { Record, Done, Fault };

// A file may end without an end record: a converter with no start address
// to give writes none, and objcopy reads such a file.
const EndRecordNames kEndRecord = {"end record", nullptr};

// Gives the next valid record of any type, trying the vector route first and the scalar path when
// that takes nothing. Once an end record has been read the vector route is skipped, so
// next_record_line, which is told of the end, handles whatever follows.
Step next_record(RecordWalk& walk, Record& record, InputFault& fault) {
    if (walk.route != RecordRoute::Scalar && !walk.ended) {
        size_t size = 0;
        const uint8_t* text = walk.lines.peek(kQuickRecordView, size);
        QuickRecord quick;
        const size_t length = text ? quick_srecord_data(walk.route, text, size, quick) : 0;
        if (length != 0) {
            record.line = walk.lines.skip_line(length);
            // next_data fills in only the words of an address fault, so the place and line have to
            // be set here for a record that bypassed next_record_line.
            fault.place = FaultPlace::Line;  // what the record's checks may yet find
            fault.position = record.line;
            record.kind = Kind::Data;
            // Widths 2, 3 and 4 become types 1, 2 and 3, the index with which next_data looks the
            // width up again in kTypes.
            record.type = static_cast<int>(quick.address_bytes) - 1;
            record.address = quick.address;
            record.data_digits = quick.digits;
            record.length = quick.length;
            ++walk.data_records;
            return Step::Record;
        }
    }
    TextLine line;
    const LineStep step = next_record_line(walk.lines, walk.ended, kEndRecord, line, fault);
    if (step != LineStep::Record) return step == LineStep::Done ? Step::Done : Step::Fault;
    if (!parse_record(line, record, fault.what)) return Step::Fault;
    record.line = line.number;
    if (record.kind == Kind::Data) ++walk.data_records;
    // The tally is of data records so far, including those without data bytes that next_data
    // passes over. A count record is therefore checked against what precedes it, not against the
    // whole file.
    if (record.kind == Kind::Count && record.address != walk.data_records) {
        fault.what = "the count record says " + std::to_string(record.address) + " data records, the file has " +
                     std::to_string(walk.data_records) + " before it";
        return Step::Fault;
    }
    if (record.kind == Kind::End) walk.ended = true;
    return Step::Record;
}

// The data records of a text as S-records.
class SRecordReader : public RecordReader {
public:
    SRecordReader(TextLines& lines, RecordRoute route) : walk_(lines, route) {}

    // Passes over headers, counts, end records and empty data records, each still checked by
    // next_record, until one carries data.
    LineStep next_data(DataRecord& data, InputFault& fault) override {
        Record record;
        for (;;) {
            // Taken anew on every turn, so the place handed out lies directly before the data
            // record itself and a seek to it reads that record again.
            const RecordPlace before = place();
            const Step step = next_record(walk_, record, fault);
            if (step != Step::Record) return step == Step::Done ? LineStep::Done : LineStep::Fault;
            if (record.kind != Kind::Data || record.length == 0) continue;
            // The sum is made in 64 bits so it cannot wrap: 0xFFFFFFF8 with 16 bytes gives
            // 0x100000008, where 32 bits would give 8 and pass.
            if (uint64_t{record.address} + record.length > kAddressSpaceEnd) {
                fault.what = "data at " + hex32(record.address) + " with " + count_of(record.length, "byte") +
                             " runs past 0xffffffff";
                return LineStep::Fault;
            }
            data.address = record.address;
            data.length = record.length;
            data.digits = record.data_digits;
            data.line = record.line;
            data.place = before;
            data.address_bytes = static_cast<unsigned>(kTypes[record.type].address_bytes);
            return LineStep::Record;
        }
    }

    // The tally travels with the text position, so count records still agree when reading resumes
    // from here after a seek.
    RecordPlace place() const override {
        RecordPlace at;
        at.text = walk_.lines.place();
        at.state = walk_.data_records;
        return at;
    }

    void seek(const RecordPlace& at) override {
        walk_.lines.seek(at.text);
        // Going back may cross an end record already read, so the walk has to accept records
        // again.
        walk_.ended = false;
        walk_.data_records = at.state;
    }

    RecordRoute route() const override { return walk_.route; }

private:
    RecordWalk walk_;
};

}  // namespace

// Looks only at the type digit and the first six hex digits, with no check of count or checksum,
// so a damaged record still identifies the format and read_srecord can report its fault. Every
// type in use has at least two address bytes, so a sound record always has these digits.
bool opens_srecord(const uint8_t* text, size_t size) {
    if (size < 2 + kHeadDigits || text[0] != kSRecordMark || text[1] < '0' || text[1] > '9') return false;
    for (size_t i = 2; i < 2 + kHeadDigits; ++i)
        if (hex_digit(text[i]) < 0) return false;
    return true;
}

LoadedContents read_srecord(const uint8_t* data, size_t size) {
    return read_srecord(data, size, ContentsShape{});
}

LoadedContents read_srecord(const uint8_t* data, size_t size, const ContentsShape& shape) {
    return read_srecord(data, size, shape, chosen_record_route());
}

// The route changes how lines are read, not what they yield, so a caller can name one to compare
// it with the scalar path.
LoadedContents read_srecord(const uint8_t* data, size_t size, const ContentsShape& shape, RecordRoute route) {
    TextLines lines(data, size);
    SRecordReader reader(lines, route);
    return read_records(reader, shape);
}

// The reader keeps a reference to the lines, so the caller must keep them alive as long as the
// reader.
std::unique_ptr<RecordReader> srecord_reader(TextLines& lines, RecordRoute route) {
    return std::unique_ptr<RecordReader>(new SRecordReader(lines, route));
}

}  // namespace vantrel
