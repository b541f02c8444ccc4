// Whether a file's bytes are text and in which encoding: ASCII or UTF-8 (a
// byte-order mark allowed), UTF-16 or UTF-32, or Latin-1, GBK or Shift-JIS;
// told by content alone, pure.
#include "format/text_encoding.h"

#include <cstring>

namespace vantrel {

namespace {

constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr uint32_t kByteOrderMark = 0xFEFF;  // U+FEFF, as every encoding writes its mark
constexpr uint8_t kSubstitute = 0x1A;        // the end-of-file mark of old systems
// A character that a text file holds: no NUL, DEL or other control but the
// blanks, LF and ESC (which colours a saved terminal log), no surrogate on its
// own, no non-character U+FFFE or U+FFFF.
bool is_text_character(uint32_t c) {
    constexpr uint32_t kEscape = 0x1B;
    if (c < 0x80) return (c >= 0x20 && c != 0x7F) || (c >= '\t' && c <= '\r') || c == kEscape;
    if (c < 0xA0) return false;  // the C1 controls
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0x10FFFF;
}

bool is_line_end(uint32_t c) {
    return c == '\n' || c == '\r';
}

bool is_ascii_letter(uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- UTF-8 -----------------------------------------------------------------

// Whether the padding that starts at `at` runs to the end of the data, after
// something: text may end in a run of NUL and 0x1A, never be only that.
bool padding_ends_text(const uint8_t* data, size_t at, size_t size) {
    if (at == 0) return false;  // padding after nothing
    for (size_t rest = at; rest < size; ++rest)
        if (!is_padding_byte(data[rest])) return false;
    return true;
}

// Whether `data` is UTF-8 text, then perhaps padding; with `complete` false
// the data is only a file's head and the answer is whether it may be.
bool utf8_text(const uint8_t* data, size_t size, bool complete) {
    size_t at = 0;
    while (at < size) {
        const uint8_t c = data[at];
        if (is_padding_byte(c)) return padding_ends_text(data, at, size);
        if (c < 0x80) {
            if (!is_text_character(c)) return false;
            ++at;
            continue;
        }
        size_t length;
        uint32_t code;
        uint32_t least;  // the smallest code this length may carry: no overlong forms
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if (at + k >= size) return !complete;  // the head ends inside a character
            if ((data[at + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (data[at + k] & 0x3F);
        }
        if (code < least || !is_text_character(code)) return false;
        at += length;
    }
    return size > 0 || !complete;
}

// ---- UTF-16 and UTF-32 -------------------------------------------------------

struct WideForm {
    TextEncoding encoding;
    size_t unit;  // bytes per code unit
    bool big_endian;
};

// UTF-32 first: its little-endian mark begins with UTF-16's.
const WideForm kWideForms[] = {
    {TextEncoding::Utf32Le, 4, false},
    {TextEncoding::Utf32Be, 4, true},
    {TextEncoding::Utf16Le, 2, false},
    {TextEncoding::Utf16Be, 2, true},
};

uint32_t unit_at(const uint8_t* p, const WideForm& form) {
    uint32_t value = 0;
    for (size_t k = 0; k < form.unit; ++k) {
        const uint8_t byte = form.big_endian ? p[k] : p[form.unit - 1 - k];
        value = value << 8 | byte;
    }
    return value;
}

// Byte `k` of a unit that holds `value`.
uint8_t unit_byte(uint32_t value, size_t k, const WideForm& form) {
    const size_t shift = 8 * (form.big_endian ? form.unit - 1 - k : k);
    return static_cast<uint8_t>(value >> shift);
}

bool is_high_surrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

struct Block {
    uint32_t first, last;
    bool letters;  // a script's letters, not only its punctuation
};

// Where the characters of text without a byte-order mark may lie beyond
// Latin-1: the blocks of the scripts people write in, and their punctuation.
const Block kScriptBlocks[] = {
    {0x0100, 0x017F, true},  // Latin Extended-A
    {0x0370, 0x052F, true},  // Greek, Cyrillic
    {0x0590, 0x06FF, true},  // Hebrew, Arabic
    {0x0900, 0x0DFF, true},  // Indic scripts
    {0x0E00, 0x0E7F, true},  // Thai
    {0x1E00, 0x1EFF, true},  // Latin Extended Additional
    {0x2000, 0x206F, false},  // general punctuation
    {0x3000, 0x303F, false},  // CJK punctuation
    {0x3040, 0x30FF, true},   // hiragana, katakana
    {0x3400, 0x4DBF, true},   // CJK ideographs, extension A
    {0x4E00, 0x9FFF, true},   // CJK ideographs
    {0xAC00, 0xD7A3, true},   // Hangul syllables
    {0xFF00, 0xFFEF, true},   // full-width and half-width forms
};

const Block* script_block(uint32_t c) {
    for (const Block& block : kScriptBlocks)
        if (c >= block.first && c <= block.last) return &block;
    return nullptr;
}

// A character of unmarked wide text: a text character in Latin-1 or in a
// script's block.
bool is_unmarked_wide_character(uint32_t c) {
    return is_text_character(c) && (c < 0x100 || script_block(c));
}

bool is_letter(uint32_t c) {
    if (c < 0x80) return is_ascii_letter(c);
    if (c < 0x100) return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    const Block* block = script_block(c);
    return block && block->letters;
}

// Text in `form`: after its byte-order mark (`marked`) any text character;
// without one characters of scripts, text in shape (see text_encoding). With
// `complete` false, whether a file that begins so may be.
bool wide_text(const uint8_t* data, size_t size, const WideForm& form, bool marked, bool complete) {
    size_t at = 0;
    if (marked) {
        for (size_t k = 0; k < form.unit; ++k) {
            if (k >= size) return !complete;
            if (data[k] != unit_byte(kByteOrderMark, k, form)) return false;
        }
        at = form.unit;
    }
    bool pair_open = false;  // a high surrogate waits for its low one
    size_t units = 0, line = 0;  // units so far, and in the line so far
    bool line_end = false, letter = false;
    for (; at + form.unit <= size; at += form.unit) {
        const uint32_t unit = unit_at(data + at, form);
        if (!marked) {
            if (!is_unmarked_wide_character(unit)) return false;
            ++units;
            line = is_line_end(unit) ? 0 : line + 1;
            if (line > kLongestUnmarkedLine) return false;
            line_end = line_end || is_line_end(unit);
            letter = letter || is_letter(unit);
        } else if (form.unit == 2 && is_high_surrogate(unit)) {
            if (pair_open) return false;
            pair_open = true;
        } else if (form.unit == 2 && is_low_surrogate(unit)) {
            if (!pair_open) return false;
            pair_open = false;
        } else if (pair_open || !is_text_character(unit)) {
            return false;
        }
    }
    if (!complete) return true;  // a unit cut by the head may be anything yet
    if (at != size || pair_open || size == 0) return false;
    return marked || (units >= kShortestUnmarkedWide && line_end && letter);
}

// ---- Latin-1, GBK and Shift-JIS ----------------------------------------------

enum class LegacyCode { Gbk, ShiftJis, Latin1 };

// The length of the character that `lead`, a byte beyond ASCII, opens in
// `code` (1 or 2), or 0 when it opens none.
size_t legacy_length(LegacyCode code, uint8_t lead) {
    switch (code) {
    case LegacyCode::Gbk:
        return lead >= 0x81 && lead <= 0xFE ? 2 : 0;
    case LegacyCode::ShiftJis:
        if (lead >= 0xA1 && lead <= 0xDF) return 1;  // half-width katakana
        return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF) ? 2 : 0;
    case LegacyCode::Latin1:
        // 0xFF (y with diaeresis) is all but absent from prose and is what
        // erased flash holds.
        return lead >= 0xA0 && lead <= 0xFE ? 1 : 0;
    }
    return 0;
}

bool legacy_trail(LegacyCode code, uint8_t trail) {
    const uint8_t last = code == LegacyCode::Gbk ? 0xFE : 0xFC;
    return trail >= 0x40 && trail <= last && trail != 0x7F;
}

// Whether `data` is text in `code`, then perhaps padding, in the shape of
// text (see text_encoding); with `complete` false whether a file that begins
// so may be.
bool legacy_text(const uint8_t* data, size_t size, LegacyCode code, bool complete) {
    size_t at = 0, beyond_ascii = 0;
    bool line_end = false;
    while (at < size) {
        const uint8_t c = data[at];
        if (is_padding_byte(c)) {
            if (!padding_ends_text(data, at, size)) return false;
            break;
        }
        if (c < 0x80) {
            if (!is_text_character(c)) return false;
            line_end = line_end || is_line_end(c);
            ++at;
            continue;
        }
        const size_t length = legacy_length(code, c);
        if (length == 0) return false;
        if (length == 2) {
            if (at + 1 >= size) return !complete;  // the head ends inside a character
            if (!legacy_trail(code, data[at + 1])) return false;
        }
        ++beyond_ascii;
        at += length;
    }
    if (!complete) return true;
    const size_t text_size = at;  // before the padding
    if (size < kShortestLegacyText || !line_end) return false;
    return code != LegacyCode::Latin1 || beyond_ascii * 4 <= text_size;
}

const LegacyCode kLegacyCodes[] = {LegacyCode::Gbk, LegacyCode::ShiftJis, LegacyCode::Latin1};

}  // namespace

const char* text_encoding_name(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16Le:
        return "UTF-16LE";
    case TextEncoding::Utf16Be:
        return "UTF-16BE";
    case TextEncoding::Utf32Le:
        return "UTF-32LE";
    case TextEncoding::Utf32Be:
        return "UTF-32BE";
    case TextEncoding::Legacy:
        return "Latin-1, GBK or Shift-JIS";
    case TextEncoding::None:
        break;
    }
    return "binary";
}

bool is_padding_byte(uint8_t c) {
    return c == 0 || c == kSubstitute;
}

bool is_blank_byte(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

size_t utf8_mark_length(const uint8_t* data, size_t size) {
    const size_t mark = sizeof kUtf8Mark;
    return size >= mark && std::memcmp(data, kUtf8Mark, mark) == 0 ? mark : 0;
}

size_t first_printed_byte(const uint8_t* data, size_t size) {
    size_t at = utf8_mark_length(data, size);
    while (at < size && (is_blank_byte(data[at]) || data[at] == '\n'))
        ++at;
    return at;
}

TextEncoding text_encoding(const uint8_t* data, size_t size) {
    for (const WideForm& form : kWideForms)
        if (wide_text(data, size, form, true, true)) return form.encoding;
    if (utf8_text(data, size, true)) return TextEncoding::Utf8;
    for (const WideForm& form : kWideForms)
        if (wide_text(data, size, form, false, true)) return form.encoding;
    for (LegacyCode code : kLegacyCodes)
        if (legacy_text(data, size, code, true)) return TextEncoding::Legacy;
    return TextEncoding::None;
}

bool head_may_be_text(const uint8_t* head, size_t size) {
    if (utf8_text(head, size, false)) return true;
    for (const WideForm& form : kWideForms)
        if (wide_text(head, size, form, true, false) || wide_text(head, size, form, false, false)) return true;
    for (LegacyCode code : kLegacyCodes)
        if (legacy_text(head, size, code, false)) return true;
    return false;
}

}  // namespace vantrel
