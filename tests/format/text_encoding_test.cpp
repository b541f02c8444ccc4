// Telling text from binary and naming its encoding: ASCII and UTF-8 with their
// padding, UTF-16 and UTF-32 with or without a byte-order mark; and a file's
// head never ruling out text that the whole file is.
#include "format/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TextEncoding encoding_of(const Bytes& bytes) {
    return text_encoding(bytes.data(), bytes.size());
}

TEST(TextEncoding, NamesTheEncoding) {
    struct Case {
        std::string name;
        Bytes bytes;
        TextEncoding encoding;
    };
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
        {"NUL-interleaved 16-bit, little-endian", {'a', 0, 'b', 0, '\n', 0}, TextEncoding::Utf16Le},
        {"NUL-interleaved 16-bit, big-endian", {0, 'a', 0, 'b'}, TextEncoding::Utf16Be},
        {"NUL-interleaved Latin-1", {'a', 0, 0xE9, 0}, TextEncoding::Utf16Le},
        {"NUL-interleaved 32-bit, little-endian", {'a', 0, 0, 0, 'b', 0, 0, 0}, TextEncoding::Utf32Le},
        {"NUL-interleaved 32-bit, big-endian", {0, 0, 0, 'a', 0, 0, 0, 'b'}, TextEncoding::Utf32Be},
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(encoding_of(c.bytes), c.encoding) << c.name;
}

// A head that rules text out must be right about every file that starts so;
// the head of a text file, cut anywhere, never does.
TEST(TextEncoding, HeadOfTextMayBeText) {
    const Bytes samples[] = {
        bytes_of("\xEF\xBB\xBF :00000001FF\r\n"),
        bytes_of("Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80\n"),
        bytes_of(std::string("notes\n\x1A\0\0", 9)),
        {0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE, '\n', 0},
        {0, 0, 0xFE, 0xFF, 0, 0, 0, 'a', 0, 0, 0, 'b'},
        {'a', 0, 'b', 0, 0xE9, 0},
        {0, 0, 0, 'a', 0, 0, 0, 'b'},
    };
    for (const Bytes& sample : samples) {
        ASSERT_NE(encoding_of(sample), TextEncoding::None);
        for (size_t size = 0; size <= sample.size(); ++size)
            EXPECT_TRUE(head_may_be_text(sample.data(), size)) << "cut to " << size;
    }
}

TEST(TextEncoding, HeadRulesBinaryOut) {
    struct Case {
        std::string name;
        Bytes head;
    };
    const Case cases[] = {
        {"a vector table", {0x00, 0x80, 0x00, 0x20, 0x41, 0x30, 0x00, 0x11}},
        {"erased flash", Bytes(16, 0xFF)},
        {"zeros", Bytes(16, 0)},
        {"text, a NUL, then text", bytes_of(std::string("ab\0cd", 5))},
        {"a control byte", bytes_of("abc\x02")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(head_may_be_text(c.head.data(), c.head.size())) << c.name;
}

TEST(TextEncoding, FirstPrintedByte) {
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
        EXPECT_EQ(c[0].substr(first), c[1]) << c[0];
    }
}

TEST(TextEncoding, BlanksPaddingAndNames) {
    for (char c : std::string(" \t\r\v\f")) {
        EXPECT_TRUE(is_blank_byte(static_cast<uint8_t>(c))) << int(c);
    }
    for (char c : std::string("\n\0x:", 4)) {
        EXPECT_FALSE(is_blank_byte(static_cast<uint8_t>(c))) << int(c);
    }
    EXPECT_TRUE(is_padding_byte(0));
    EXPECT_TRUE(is_padding_byte(0x1A));
    EXPECT_FALSE(is_padding_byte(' '));
    EXPECT_STREQ(text_encoding_name(TextEncoding::Utf16Le), "UTF-16LE");
    EXPECT_STREQ(text_encoding_name(TextEncoding::Utf32Be), "UTF-32BE");
    EXPECT_STREQ(text_encoding_name(TextEncoding::Utf8), "UTF-8");
}

}  // namespace
