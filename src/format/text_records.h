// What the readers of text formats of records (Intel HEX, S-record) share:
// hex digits, lines with their blanks trimmed, and data runs laid out by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/loaded_contents.h"

// The value of a hex digit in either case, -1 for a byte that is not one.
int hex_digit(uint8_t c);

// The byte of two hex digits already known to be valid.
uint8_t hex_byte(const uint8_t* digits);

// A byte as a fault names it: 'G', or byte 0x00 when it does not print.
std::string shown_byte(uint8_t c);

// A record whose checksum does not match its bytes, as a fault tells it:
// "the checksum is 0xf3, the record's bytes give 0xf2".
std::string checksum_fault(uint8_t stored, uint8_t expected);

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
};

// The lines of a text, from after a UTF-8 byte-order mark; LF ends a line.
class TextLines {
public:
    TextLines(const uint8_t* data, size_t size);
    // The next line, blank ones included; false at the end of the text.
    bool next(TextLine& line);
    uint64_t lines_read() const { return number_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_;
    uint64_t number_ = 0;
};

// How a file's end record is named in faults: "end-of-file record", and what
// the fault of a file without one says.
struct EndRecordNames {
    const char* record;
    const char* missing;
};

enum class LineStep { Record, Done, Fault };

// The next line that holds a record, blank lines passed over: Record with
// `line` set; Done at the end of a text whose end record was read (`ended`);
// Fault, with `fault` set, for a line after the end record that holds more
// than blanks and padding, and for a text that ends without its end record.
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
