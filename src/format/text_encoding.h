// Whether a file's bytes are text and in which encoding: ASCII or UTF-8 (a
// byte-order mark allowed), UTF-16 or UTF-32; told by content alone, pure.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TextEncoding {
    None,  // not text: a binary file
    Utf8,  // ASCII or UTF-8, with or without a byte-order mark
    Utf16Le,
    Utf16Be,
    Utf32Le,
    Utf32Be,
};

// "UTF-8", "UTF-16LE", ... as iconv names them; "binary" for None.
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
//   with something before that run (a byte-order mark is something).
// - UTF-16 or UTF-32 with a byte-order mark: every code unit after it a
//   character that text holds (no NUL or other control but tab, LF, VT, FF,
//   CR, ESC; surrogates paired; no U+FFFE or U+FFFF).
// - UTF-16 or UTF-32 without one: NUL-interleaved, every unit a Latin-1
//   character that text holds (its other bytes 0), the way ASCII text saved
//   as UTF-16 looks.
// None otherwise, and for an empty file. Linear in `size`.
TextEncoding text_encoding(const uint8_t* data, size_t size);

// Whether a file that begins with `head` (its first `size` bytes, the rest
// unseen) may be text in any of those encodings: false once the head holds a
// byte that no text file starting so could hold.
bool head_may_be_text(const uint8_t* head, size_t size);
