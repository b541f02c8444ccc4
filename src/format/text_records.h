// What the readers of text formats of records (Intel HEX, S-record) share:
// hex digits, lines with their blanks trimmed, and data runs laid out by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/loaded_contents.h"
#include "format/record_routes.h"
#include "support/byte_source.h"

namespace vantrel {

// The value of every byte as a hex digit, -1 for a byte that is not one.
struct HexDigitTable {
    int8_t value[256];
    constexpr HexDigitTable() : value() {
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
inline constexpr HexDigitTable kHexDigitTable;

// The value of a hex digit in either case, -1 for a byte that is not one.
// Inline: the readers call these for every digit of every record.
inline int hex_digit(uint8_t c) {
    return kHexDigitTable.value[c];
}

// The byte of two hex digits already known to be valid.
inline uint8_t hex_byte(const uint8_t* digits) {
    return static_cast<uint8_t>(kHexDigitTable.value[digits[0]] << 4 | kHexDigitTable.value[digits[1]]);
}

// Adds the bytes of `pairs` pairs of hex digits to `sum`; false, `sum` then
// unspecified, when one of the digits is not one (the record's own checks
// then tell which).
bool sum_hex_pairs(const uint8_t* digits, size_t pairs, unsigned* sum);

// A byte as a fault names it: 'G', or byte 0x00 when it does not print.
std::string shown_byte(uint8_t c);

// A record whose checksum does not match its bytes, as a fault tells it:
// "the checksum is 0xf3, the record's bytes give 0xf2".
std::string checksum_fault(uint8_t stored, uint8_t expected);

// A record with an odd count of hex digits, as a fault tells it: "a record's
// hex digits come in pairs; this one has 9 (an odd number)".
std::string odd_digits_fault(size_t digits);

// A record line that begins with a blank, as a fault tells it (`blank` the
// line's first byte): tools disagree on such a line, one reading it as a
// record, others dropping it or refusing the file, so it is refused.
std::string leading_blank_fault(uint8_t blank);

// True when `bytes` hold only blanks and the padding that may follow a file's
// end record; else false and `first_other` is the first other byte.
bool only_blanks_and_padding(const uint8_t* bytes, size_t size, size_t* first_other);

// One line of a text: `text[first]` is its first byte that is not a blank,
// `text[end - 1]` its last (first == end for a blank line); columns are
// counted from `text`, the line's start.
struct TextLine {
    const uint8_t* text = nullptr;
    size_t first = 0;
    size_t end = 0;
    size_t untrimmed_end = 0;  // the line's length before its blanks were trimmed
    uint64_t number = 0;       // counted from 1
    uint64_t offset = 0;       // where the line starts in the text
};

// Where a walk through a text stands: the offset of its next line and the
// number of lines before it.
struct TextPlace {
    uint64_t offset = 0;
    uint64_t lines = 0;
};

// The lines of a text, from after a UTF-8 byte-order mark; LF, CR LF and a
// CR alone end a line, as objcopy reads them. The text is in memory, or read
// from a ByteSource a window at a time into a buffer as long as its longest
// line (a line's bytes are then readable until the next call).
class TextLines {
public:
    TextLines(const uint8_t* data, size_t size);
    explicit TextLines(ByteSource& source);
    // The next line, blank ones included; false at the end of the text (or
    // once the source failed).
    bool next(TextLine& line);
    uint64_t lines_read() const { return number_; }
    // Where the next line starts, and going back (or on) to such a place.
    TextPlace place() const { return {at_, number_}; }
    void seek(const TextPlace& place);
    // The bytes from the next line's start on: at least `want` of them, or
    // all that are left of the text when fewer; `size` says how many. Null
    // at the end of the text or once the source failed. Readable until the
    // next call.
    // Inline: the readers ask for every record.
    const uint8_t* peek(size_t want, size_t& size) {
        if (at_ < buffer_offset_ + buffer_used_ && at_ >= buffer_offset_ &&
            (buffer_offset_ + buffer_used_ - at_ >= want || buffer_offset_ + buffer_used_ == size_)) {
            size = static_cast<size_t>(buffer_offset_ + buffer_used_ - at_);
            return buffer_.data() + (at_ - buffer_offset_);
        }
        return peek_further(want, size);
    }
    // Passes over the next line, which the caller read as the `length` bytes
    // peek gave from its start, its line end included; its number.
    uint64_t skip_line(size_t length) {
        at_ += length;
        return ++number_;
    }

private:
    // Makes the bytes from at_ up to a line end (or the text's end) lie in
    // the buffer; false when the source failed.
    bool fill_line();
    // Makes `want` bytes from at_ on (or the rest of the text) lie in the
    // buffer; false when the source failed.
    bool fill_bytes(size_t want);
    // Appends to the buffer what of the text follows it, as much as there is
    // room for and one view gives; false when the source failed.
    bool read_on();
    const uint8_t* peek_further(size_t want, size_t& size);

    const uint8_t* data_;
    uint64_t size_;
    uint64_t at_;
    uint64_t number_ = 0;
    ByteSource* source_ = nullptr;
    std::vector<uint8_t> buffer_;  // from a source: the text from buffer_offset_ on
    uint64_t buffer_offset_ = 0;
    size_t buffer_used_ = 0;
};

// How a file's end record is named in faults: "end-of-file record", and what
// the fault of a file without one says (nullptr where a file may end without
// one, as objcopy reads S-records).
struct EndRecordNames {
    const char* record;
    const char* missing;
};

enum class LineStep { Record, Done, Fault };

// The next line that holds a record, blank lines passed over: Record with
// `line` set; Done at the end of a text whose end record was read (`ended`);
// Fault, with `fault` set, for a line after the end record that holds more
// than blanks and padding, and for a text that ends without its end record
// where one is required.
LineStep next_record_line(TextLines& lines, bool ended, const EndRecordNames& end, TextLine& line,
                          InputFault& fault);

// Lays out the runs of data a reader found (LoadPiece origins are lines) and
// gives the contents to decode them into, 0 where no run falls (none, and no
// address, when there are no runs), or the fault of two runs that fill the
// same byte or of data spread too wide.
// `shape` says where the contents start, what fills the gaps and how wide
// they may spread; data below a given start is a fault of its line.
LoadedContents contents_for_lines(std::vector<LoadPiece>& pieces, const ContentsShape& shape = {});

// Adds `length` bytes at `address`, read from `line`, to the runs: one run
// grows while the data goes on where it ended.
void add_data_run(std::vector<LoadPiece>& pieces, uint64_t address, uint64_t length, uint64_t line);

// ---- Walking the records -----------------------------------------------------

// Where a walk through records stands: the text's place and what the records
// before it left (an Intel HEX file's address base and its kind, the count of
// an S-record file's data records), so that a walk can go back to a data
// record it passed.
struct RecordPlace {
    TextPlace text;
    uint64_t state = 0;
    int mode = 0;
};

// A data record that carries bytes.
struct DataRecord {
    uint64_t address = 0;
    size_t length = 0;                // never 0
    const uint8_t* digits = nullptr;  // 2 * length hex digits, readable until the next call
    uint64_t line = 0;
    RecordPlace place;                // where its line starts
    unsigned address_bytes = 0;       // S-records: 2, 3 or 4 (S1, S2, S3); 0 for Intel HEX
};

// The records of one text in one format, read in order.
class RecordReader {
public:
    virtual ~RecordReader() = default;
    // The next data record that carries bytes, every record before it
    // checked: Record; Done at the end of a well-formed text; Fault, with
    // `fault` set, at the first record or line that breaks the format.
    virtual LineStep next_data(DataRecord& record, InputFault& fault) = 0;
    // Where the walk stands, and going back to a place it passed: the records
    // from there on are read again as they were the first time.
    virtual RecordPlace place() const = 0;
    virtual void seek(const RecordPlace& place) = 0;
    // The route it reads lines on, and decodes data on (decode_hex_on).
    virtual RecordRoute route() const = 0;
};

// Decodes `count` bytes from their hex digits, already checked: the scalar
// route, one table look-up a byte.
void decode_hex(const uint8_t* digits, size_t count, uint8_t* out);

// Every record checked and the data laid out as `shape` says, in two walks
// over the text: the contents objcopy gives, or the first fault.
LoadedContents read_records(RecordReader& reader, const ContentsShape& shape);

// The layout of the runs a reader found, checked as contents_for_lines
// checks it but without making the contents: an empty fault (FaultPlace::None
// and no words) when it fits, `low` and `high` then set (`low` the given
// start, if any).
InputFault check_line_layout(std::vector<LoadPiece>& pieces, const ContentsShape& shape, uint64_t& low,
                             uint64_t& high);

}  // namespace vantrel
