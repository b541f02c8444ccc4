// Whether a file's bytes are text and in which encoding: ASCII or UTF-8 (a
// byte-order mark allowed), UTF-16 or UTF-32, or one of the legacy encodings
// Latin-1, GBK and Shift-JIS; told by content alone, pure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

enum class TextEncoding {
    None,  // not text: a binary file
    Utf8,  // ASCII or UTF-8, with or without a byte-order mark
    Utf16Le,
    Utf16Be,
    Utf32Le,
    Utf32Be,
    Legacy,  // Latin-1, GBK or Shift-JIS: content alone cannot say which
};

// "UTF-8", "UTF-16LE", ... as iconv names them; "Latin-1, GBK or Shift-JIS"
// for Legacy; "binary" for None.
const char* text_encoding_name(TextEncoding encoding);

// Space, tab, CR, vertical tab and form feed: the blanks a line of a text
// format may have at either end. LF ends the line.
bool is_blank_byte(uint8_t c);

// NUL and 0x1A (the end-of-file mark of old systems): the padding that
// transfers and old editors leave after the end of a text file.
bool is_padding_byte(uint8_t c);

// The length of the UTF-8 byte-order mark when one opens the data, else 0.
size_t utf8_mark_length(const uint8_t* data, size_t size);

// The offset of the first byte after a UTF-8 byte-order mark and every blank
// and LF: where a text file's first line with something on it starts. `size`
// when nothing follows.
size_t first_printed_byte(const uint8_t* data, size_t size);

// What a whole file is:
// - UTF-8: after an optional byte-order mark, printable ASCII, tab, LF, VT,
//   FF, CR, ESC and well-formed UTF-8 beyond ASCII, then perhaps a run of NUL
//   and 0x1A (the padding that transfers and old editors add at the end),
//   with something before that run (a byte-order mark is something). These
//   are characters only: whether a file of them is text a person wrote, and
//   not a run of printable bytes, is the reader's to judge (see
//   recognise_input).
// - UTF-16 or UTF-32 with a byte-order mark: every code unit after it a
//   character that text holds (no NUL or other control but tab, LF, VT, FF,
//   CR, ESC; surrogates paired; no U+FFFE or U+FFFF).
// - UTF-16 or UTF-32 without one: such characters too, each in Latin-1 or in
//   a block of a script's letters or punctuation (Latin, Greek, Cyrillic,
//   Hebrew, Arabic, Indic, Thai, CJK with kana and Hangul, full-width forms,
//   general punctuation), and text as people write it: at least
//   kShortestUnmarkedWide units, a line end (LF or CR) among them, no line
//   longer than kLongestUnmarkedLine units, and a letter of some script.
//   Without a mark, every 16-bit or 32-bit table whose values happen to be
//   printable would be text otherwise: a table of the values 0x20 to 0x7E
//   has no line end, and Thumb `movs rN, #0` instructions (00 2N) no letter;
//   and as pairs of ASCII bytes are CJK ideographs, a file of ASCII bytes
//   with one binary byte far on would be CJK but for its length of line.
// - Legacy (after the above failed): at least kShortestLegacyText bytes, a
//   line end among them, every byte printable ASCII, tab, LF, VT, FF, CR or
//   ESC, or part of a character beyond ASCII in GBK (lead 0x81-0xFE, trail
//   0x40-0xFE but 0x7F), Shift-JIS (lead 0x81-0x9F or 0xE0-0xEF, trail
//   0x40-0xFC but 0x7F; single 0xA1-0xDF) or Latin-1 (0xA0-0xFE: 0xFF, all
//   but absent from prose, is what erased flash holds), read whole in one of
//   them; then perhaps padding as for UTF-8. Latin-1 must be
//   mostly ASCII, as its prose is: no more than one byte in four beyond it.
//   Machine code and tables hold NUL and other control bytes nearly
//   everywhere, which none of these allow.
// None otherwise, and for an empty file. Linear in `size`.
constexpr size_t kShortestUnmarkedWide = 8;    // code units
constexpr size_t kLongestUnmarkedLine = 1024;  // code units, its line end not counted
constexpr size_t kShortestLegacyText = 32;   // bytes
TextEncoding text_encoding(const uint8_t* data, size_t size);

// Whether a file that begins with `head` (its first `size` bytes, the rest
// unseen) may be text in any of those encodings: false once the head holds a
// byte that no text file starting so could hold. Length, line ends and
// letters are the whole file's to show, never ruled out by a head.
bool head_may_be_text(const uint8_t* head, size_t size);

}  // namespace vantrel
