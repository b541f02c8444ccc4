// Motorola S-record: telling a file that opens with one of its records, and
// decoding its records to the bytes `objcopy -O binary` gives for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <memory>

#include "format/loaded_contents.h"
#include "format/text_records.h"

namespace vantrel {

// The byte every S-record opens with.
constexpr uint8_t kSRecordMark = 'S';

// Whether `text` opens with an S-record's head clearly enough to claim any
// file: 'S', a type digit, and six hex digits (the count and the first two
// address bytes).
bool opens_srecord(const uint8_t* text, size_t size);

// Decodes every record of a file that claims to be S-records:
//   S T CC <address> <data> KK   T the type, CC the count of the bytes after
//   it, KK the ones' complement of the sum of the count, address and data.
// Types: S0 header (ignored), S1, S2 and S3 data with 16-, 24- and 32-bit
// addresses, S5 and S6 the count of data records so far (checked), S7, S8
// and S9 the end record with a 32-, 24- or 16-bit start address (ignored).
// Blanks may follow a record and a UTF-8 byte-order mark stand before the
// first line; blank lines are passed over; a record line that begins with a
// blank is refused, as tools disagree on it; after the end record only blanks,
// NUL and 0x1A may follow. A file may end without an end record, as objcopy
// reads it (a converter with no start address to give writes none).
//
// Refused, with the line: a line that is not a record (no 'S', a character
// that is not a hex digit, an odd count of digits, a count that disagrees with
// the line, a wrong checksum), S4 or a type that is not a digit, a header or
// count record of the wrong length, a count that disagrees with the records,
// two records that fill the same byte, data past 0xFFFFFFFF,
// and data spread over more than kLargestProgramSpan.
LoadedContents read_srecord(const uint8_t* data, size_t size);

// The same laid out as `shape` says (a whole image read back, say).
LoadedContents read_srecord(const uint8_t* data, size_t size, const ContentsShape& shape);

// The same on a given route (chosen_record_route() above): every route gives
// the same contents and the same fault.
LoadedContents read_srecord(const uint8_t* data, size_t size, const ContentsShape& shape, RecordRoute route);

// The same records walked one data record at a time, from `lines` (which
// must outlive the reader).
std::unique_ptr<RecordReader> srecord_reader(TextLines& lines, RecordRoute route = chosen_record_route());

}  // namespace vantrel
