// Intel HEX: telling a file that claims to be one from a raw binary, and
// decoding its records to the bytes `objcopy -O binary` gives for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <memory>

#include "format/loaded_contents.h"
#include "format/text_records.h"

namespace vantrel {

// The byte every record opens with.
constexpr uint8_t kIntelHexMark = ':';

// Whether `text`, a file from its first printed byte on (see
// first_printed_byte), opens with the head of a record: ':' and the eight hex
// digits of its length, offset and type. A raw binary practically never does
// (one in some 10^11 random files, where two digits alone would be one in
// 35000), so such a file is taken as Intel HEX whatever follows: one damaged
// further on is refused rather than packed as raw bytes.
bool opens_intel_hex_record(const uint8_t* text, size_t size);

// Decodes every record of a file that claims to be Intel HEX:
//   :LLAAAATT<data>CC   LL data bytes, AAAA the 16-bit offset, TT the type,
//                       CC the two's complement of the sum of the other bytes.
// Types: 00 data, 01 end of file, 02 extended segment address (base =
// value * 16), 03 start segment address, 04 extended linear address (base =
// value << 16), 05 start linear address; the start addresses are checked and
// otherwise ignored. Hex digits may be in either case; lines end in LF or
// CR LF. A UTF-8 byte-order mark may open the file; blanks (space, tab, CR,
// VT, FF) after a record and lines of nothing but blanks are passed over. A
// record line that begins with a blank is refused: tools disagree on it (one
// reads the record, others drop the line or refuse the file). After the
// end-of-file record only blanks, line ends, NUL and 0x1A (the padding
// transfers leave) may follow; they are ignored.
//
// Extended segment (02) and extended linear (04) address records may not both
// appear in one file: tools disagree on what the two together mean (some add
// the bases, some let the later replace the earlier), so the file is refused
// with the lines of the first of each.
//
// A data record that runs past the end of its 64 KiB offset range continues
// linearly after an 04 record, as both objcopy readers take it; after an 02
// record, or before any address record, it would wrap inside its segment by
// the format's own rules but not by objcopy's, so it is refused.
//
// Refused, with the line: a malformed record (not ':', a character that is not
// a hex digit, an odd count of digits, a length byte that disagrees with the
// line, a wrong checksum), an unsupported record type, an address record of the
// wrong length, anything else after the end-of-file record, no end-of-file
// record, both kinds of address record, data past 0xFFFFFFFF, two records that
// fill the same byte, and data spread over more than kLargestProgramSpan. A
// fault that no line holds (an empty file, no memory) names none.
//
// Pure and linear in `size`: two walks over the text, one to check it and
// find the span, one to decode into the contents.
LoadedContents read_intel_hex(const uint8_t* data, size_t size);

// The same laid out as `shape` says (a whole image read back, say).
LoadedContents read_intel_hex(const uint8_t* data, size_t size, const ContentsShape& shape);

// The same on a given route (chosen_record_route() above): every route gives
// the same contents and the same fault.
LoadedContents read_intel_hex(const uint8_t* data, size_t size, const ContentsShape& shape, RecordRoute route);

// The same records walked one data record at a time, from `lines` (which
// must outlive the reader).
std::unique_ptr<RecordReader> intel_hex_reader(TextLines& lines, RecordRoute route = chosen_record_route());

}  // namespace vantrel
