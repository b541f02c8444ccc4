// Telling text from binary and naming its encoding: ASCII and UTF-8 with their
// padding, UTF-16 and UTF-32 with or without a byte-order mark, Latin-1, GBK
// and Shift-JIS; and a file's head never ruling out text that the whole file is.
#include "format/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_samples.h"
#include "wide_text.h"

namespace vantrel {

namespace {

using Bytes = std::vector<uint8_t>;

// The copy goes by the string's length, so NULs inside it survive. A literal holding a NUL still
// needs its length given to std::string, as in the ("ab\0\x1A\0", 5) case; without it the string
// would end at "ab".
Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Used to set the share of bytes beyond ASCII: 20 times "\xE9 " and a line end make 41 bytes, 20
// of them beyond ASCII, well over a quarter.
std::string repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t k = 0; k < times; ++k)
        out += text;
    return out;
}

TextEncoding encoding_of(const Bytes& bytes) {
    return text_encoding(bytes.data(), bytes.size());
}

TEST(TextEncoding, NamesTheEncoding) {
    // The name is printed on failure, since the bytes themselves would often be unreadable.
    struct Case {
        std::string name;
        Bytes bytes;
        TextEncoding encoding;
    };
    // Many refused cases sit just beside an accepted one, so that a single rule decides: a line of
    // 1024 units passes and one of 1025 does not, and the GBK text fails once a lone lead byte or
    // 0x01 follows it. The 40 letters with one 0xFF have the length and the line end, and far less
    // than a quarter beyond ASCII, so the 0xFF itself rules them out. The bytes FF FE 00 00 must
    // be taken as the UTF-32LE mark before the UTF-16LE mark they also begin with.
    const Case cases[] = {
        {"ASCII", bytes_of("hello\n"), TextEncoding::Utf8},
        {"every blank and line end", bytes_of("\t\n\v\f\r "), TextEncoding::Utf8},
        {"UTF-8 two, three and four bytes", bytes_of("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), TextEncoding::Utf8},
        {"a byte-order mark alone", bytes_of("\xEF\xBB\xBF"), TextEncoding::Utf8},
        {"text, then NUL and 0x1A padding", bytes_of(std::string("ab\0\x1A\0", 5)), TextEncoding::Utf8},
        {"UTF-16LE mark", {0xFF, 0xFE, 'a', 0}, TextEncoding::Utf16Le},
        {"UTF-16BE mark", {0xFE, 0xFF, 0, 'a'}, TextEncoding::Utf16Be},
        {"UTF-16 mark alone", {0xFF, 0xFE}, TextEncoding::Utf16Le},
        {"UTF-32LE mark", {0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}, TextEncoding::Utf32Le},
        {"UTF-32BE mark", {0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}, TextEncoding::Utf32Be},
        {"UTF-32 beyond the basic plane", {0xFF, 0xFE, 0, 0, 0x00, 0xF6, 0x01, 0}, TextEncoding::Utf32Le},
        // Without a byte-order mark: a script's letters, line ends, long enough.
        {"NUL-interleaved 16-bit, little-endian", bytes_of(wide_text("ab cd ef\n", 2, false, false)),
         TextEncoding::Utf16Le},
        {"NUL-interleaved 16-bit, big-endian", bytes_of(wide_text("ab cd ef\n", 2, true, false)),
         TextEncoding::Utf16Be},
        {"NUL-interleaved Latin-1", bytes_of(wide_text("caf\xE9 cr\xE8me\n", 2, false, false)), TextEncoding::Utf16Le},
        {"NUL-interleaved 32-bit, little-endian", bytes_of(wide_text("ab cd ef\n", 4, false, false)),
         TextEncoding::Utf32Le},
        {"NUL-interleaved 32-bit, big-endian", bytes_of(wide_text("ab cd ef\n", 4, true, false)),
         TextEncoding::Utf32Be},
        {"UTF-16LE Chinese without a mark", bytes_of(utf16_cjk_text(false)), TextEncoding::Utf16Le},
        {"UTF-16BE Chinese without a mark", bytes_of(utf16_cjk_text(true)), TextEncoding::Utf16Be},
        {"a line of 1024 units", bytes_of(wide_text(std::string(1024, 'a') + "\n", 2, false, false)),
         TextEncoding::Utf16Le},
        // The legacy encodings, which content alone cannot name apart.
        {"Latin-1 prose", bytes_of(latin1_prose()), TextEncoding::Legacy},
        {"GBK Chinese", bytes_of(gbk_text()), TextEncoding::Legacy},
        {"Shift-JIS Japanese", bytes_of(shift_jis_text()), TextEncoding::Legacy},
        {"Latin-1 prose with CR LF, padded", bytes_of("Caf\xE9 cr\xE8me, cr\xEApe et g\xE2teau au chocolat\r\n\x1A\x1A"),
         TextEncoding::Legacy},
        // Binary.
        {"empty", {}, TextEncoding::None},
        {"padding only", {0, 0x1A}, TextEncoding::None},
        {"text after padding", bytes_of(std::string("ab\0c", 4)), TextEncoding::None},
        {"a control byte", bytes_of("ab\x01"), TextEncoding::None},
        {"a C1 control in UTF-8", bytes_of("a\xC2\x85"), TextEncoding::None},
        {"a stray continuation byte", bytes_of("a\x80"), TextEncoding::None},
        {"beyond U+10FFFF", bytes_of("\xF4\x90\x80\x80"), TextEncoding::None},
        {"UTF-16 with NUL units", {0xFF, 0xFE, 'a', 0, 0, 0}, TextEncoding::None},
        {"UTF-16 with U+FFFF", {0xFF, 0xFE, 0xFF, 0xFF}, TextEncoding::None},
        {"UTF-16 with a high surrogate at the end", {0xFF, 0xFE, 0x3D, 0xD8}, TextEncoding::None},
        {"UTF-16 with an odd byte", {0xFF, 0xFE, 'a', 0, 'b'}, TextEncoding::None},
        {"UTF-32 past U+10FFFF", {0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0}, TextEncoding::None},
        {"16-bit words, one high byte set", {'a', 0, 'b', 1}, TextEncoding::None},
        {"16-bit words, a NUL unit", {'a', 0, 0, 0, 'b', 0}, TextEncoding::None},
        // ...and what only looks like text without a mark.
        {"three NUL-interleaved units", {'a', 0, 'b', 0, '\n', 0}, TextEncoding::None},
        {"NUL-interleaved, no line end", bytes_of(wide_text("ab cd ef gh", 2, true, false)), TextEncoding::None},
        {"NUL-interleaved, no letter", bytes_of(wide_text("12 34 56\n", 2, false, false)), TextEncoding::None},
        {"a line of 1025 units", bytes_of(wide_text(std::string(1025, 'a') + "\n", 2, false, false)),
         TextEncoding::None},
        {"a uint16 table of 0x20 to 0x7E", bytes_of(printable_value_table(2)), TextEncoding::None},
        {"a uint32 table of 0x20 to 0x7E", bytes_of(printable_value_table(4)), TextEncoding::None},
        {"Thumb movs rN, #0", bytes_of(thumb_movs(false)), TextEncoding::None},
        {"UTF-16 Chinese without its line ends",
         bytes_of(utf16_cjk_text(false).substr(0, 32) + utf16_cjk_text(false).substr(34, 12)), TextEncoding::None},
        {"Latin-1 shorter than 32 bytes", bytes_of("Gr\xFC\xDF" "e aus M\xFCnchen\n"), TextEncoding::None},
        {"Latin-1 without a line end", bytes_of(latin1_prose().substr(0, latin1_prose().size() - 1)),
         TextEncoding::None},
        {"more than a quarter beyond ASCII", bytes_of(repeated("\xE9 ", 20) + "\n"), TextEncoding::None},
        {"erased flash among text", bytes_of(std::string(40, 'a') + "\xFF\n"), TextEncoding::None},
        {"GBK with a lead byte alone at the end", bytes_of(gbk_text() + "\xD5"), TextEncoding::None},
        {"GBK with a control byte", bytes_of(gbk_text() + "\x01"), TextEncoding::None},
    };
    // EXPECT and not ASSERT, so one run lists all the cases that fail.
    for (const Case& c : cases)
        EXPECT_EQ(encoding_of(c.bytes), c.encoding) << c.name;
}

// A head that rules text out must be right about every file that starts so;
// the head of a text file, cut anywhere, never does.
TEST(TextEncoding, HeadOfTextMayBeText) {
    // The samples hold multi-byte characters, a surrogate pair, 32-bit units and padding, so that
    // cuts fall inside each of them. Cut after 0x3D 0xD8, the UTF-16 sample ends in a high
    // surrogate, which text_encoding refuses in a whole file but a head must allow. The letter e
    // is written \x65 because a plain e after \x9F would be read as one more hex digit.
    const Bytes samples[] = {
        bytes_of("\xEF\xBB\xBF :00000001FF\r\n"),
        bytes_of("Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80\n"),
        bytes_of(std::string("notes\n\x1A\0\0", 9)),
        {0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE, '\n', 0},
        {0, 0, 0xFE, 0xFF, 0, 0, 0, 'a', 0, 0, 0, 'b'},
        bytes_of(wide_text("ab\xE9 cd ef\n", 2, false, false)),
        bytes_of(wide_text("ab cd ef\n", 4, true, false)),
        bytes_of(utf16_cjk_text(true)),
        bytes_of(latin1_prose()),
        bytes_of(gbk_text()),
        bytes_of(shift_jis_text() + std::string(3, '\0')),
    };
    for (const Bytes& sample : samples) {
        // If a sample were not text as a whole, accepting its heads would prove nothing, so the
        // test stops here.
        ASSERT_NE(encoding_of(sample), TextEncoding::None);
        // Size 0 is included: an empty head must be allowed, although an empty file has the
        // encoding None. The last round passes the whole sample.
        for (size_t size = 0; size <= sample.size(); ++size)
            EXPECT_TRUE(head_may_be_text(sample.data(), size)) << "cut to " << size;
    }
}

TEST(TextEncoding, HeadRulesBinaryOut) {
    struct Case {
        std::string name;
        Bytes head;
    };
    // The sixteen zeros set a limit against the samples above: the UTF-32BE text cut to two bytes
    // is also nothing but zeros and must still pass. The four NULs between "ab" and "cd" start at
    // an even offset, so they make two whole NUL units in either byte order.
    const Case cases[] = {
        {"a vector table", {0x00, 0x80, 0x00, 0x20, 0x41, 0x30, 0x00, 0x11}},
        {"erased flash", Bytes(16, 0xFF)},
        {"zeros", Bytes(16, 0)},
        // A NUL or control unit in either byte order: two ASCII bytes are
        // also a CJK ideograph in UTF-16.
        {"text, NULs, then text", bytes_of(std::string("ab\0\0\0\0cd", 8))},
        {"control bytes", bytes_of("ab\x02\x02")},
        {"a head of 2048 16-bit units without a line end", bytes_of(std::string(2049, 'a') + "\x01")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(head_may_be_text(c.head.data(), c.head.size())) << c.name;
}

TEST(TextEncoding, FirstPrintedByte) {
    // Each pair is an input and what must be left of it from the returned index on. A mark is
    // skipped only once, at the very start, so of two marks the second counts as printed and the
    // index is 3.
    const std::string cases[][2] = {
        {":1", ":1"},
        {" \t\r\n\v\f:1", ":1"},
        {"\xEF\xBB\xBF :1", ":1"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},  // one mark only
        {"  \n", ""},
    };
    for (const auto& c : cases) {
        const Bytes bytes = bytes_of(c[0]);
        const size_t first = first_printed_byte(bytes.data(), bytes.size());
        // With nothing but blanks the index has to equal the size, for which substr gives an empty
        // string; a larger one would make substr throw.
        EXPECT_EQ(c[0].substr(first), c[1]) << c[0];
    }
}

TEST(TextEncoding, BlanksPaddingAndNames) {
    // LF is missing from this list on purpose of the test below: it ends a line and is not a blank
    // within one, though first_printed_byte skips it as well.
    for (char c : std::string(" \t\r\v\f")) {
        EXPECT_TRUE(is_blank_byte(static_cast<uint8_t>(c))) << int(c);
    }
    // The length 4 keeps the NUL and what follows it in the string; without it the loop would try
    // LF alone.
    for (char c : std::string("\n\0x:", 4)) {
        EXPECT_FALSE(is_blank_byte(static_cast<uint8_t>(c))) << int(c);
    }
    EXPECT_TRUE(is_padding_byte(0));
    EXPECT_TRUE(is_padding_byte(0x1A));
    EXPECT_FALSE(is_padding_byte(' '));
    EXPECT_STREQ(text_encoding_name(TextEncoding::Utf16Le), "UTF-16LE");
    EXPECT_STREQ(text_encoding_name(TextEncoding::Utf32Be), "UTF-32BE");
    EXPECT_STREQ(text_encoding_name(TextEncoding::Utf8), "UTF-8");
    // One name covers all three, as text_encoding gives the same Legacy value for Latin-1, GBK and
    // Shift-JIS samples.
    EXPECT_STREQ(text_encoding_name(TextEncoding::Legacy), "Latin-1, GBK or Shift-JIS");
}

}  // namespace

}  // namespace vantrel
