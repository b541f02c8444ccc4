// Intel HEX: telling a file that claims to be one from a raw binary, and
// decoding its records to the bytes `objcopy -O binary` gives for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/loaded_contents.h"

// A file claims to be Intel HEX when its first byte other than CR and LF
// (after a UTF-8 byte-order mark, if one opens the file) is ':' and either
// the eight bytes after it are hex digits, as a record's length, offset and
// type are, or every byte of the file is text: printable ASCII, tab, CR or LF.
// A raw binary practically never does both (one in some 10^11 of random
// files, where two digits alone would be one in 35000); a HEX file damaged in
// one place still claims to be one, so that it is refused rather than packed
// as raw bytes.
bool claims_intel_hex(const uint8_t* data, size_t size);

// Whether a file that begins with `head` may claim to be Intel HEX: false only
// when its first byte other than CR and LF (after a byte-order mark) is in the
// head and is not ':'.
bool head_may_claim_intel_hex(const uint8_t* head, size_t size);

// Decodes every record of a file that claims to be Intel HEX:
//   :LLAAAATT<data>CC   LL data bytes, AAAA the 16-bit offset, TT the type,
//                       CC the two's complement of the sum of the other bytes.
// Types: 00 data, 01 end of file, 02 extended segment address (base =
// value * 16), 03 start segment address, 04 extended linear address (base =
// value << 16), 05 start linear address; the start addresses are checked and
// otherwise ignored. Hex digits may be in either case; lines end in LF or
// CR LF, and blank lines are passed over.
//
// A data record that runs past the end of its 64 KiB offset range continues
// linearly after an 04 record, as both objcopy readers take it; after an 02
// record, or before any address record, it would wrap inside its segment by
// the format's own rules but not by objcopy's, so it is refused.
//
// Refused, with the line: a malformed record (not ':', a character that is not
// a hex digit, an odd count of digits, a length byte that disagrees with the
// line, a wrong checksum), an unsupported record type, an address record of the
// wrong length, anything but blank lines after the end-of-file record, no
// end-of-file record, data past 0xFFFFFFFF, two records that fill the same
// byte, and data spread over more than kLargestProgramSpan.
//
// Pure and linear in `size`: two passes over the text, one to check it and
// find the span, one to decode into the contents.
LoadedContents read_intel_hex(const uint8_t* data, size_t size);
