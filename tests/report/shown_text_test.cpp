// What a terminal is shown of text from outside: printable text as it is,
// every control character and every byte outside well-formed UTF-8 escaped.
#include "report/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {

namespace {

// Compares shown() with a table of expected results, then runs it over strings made of all 256
// byte values. Printable text and well-formed UTF-8 come back unchanged, while control characters
// and stray bytes come back as escapes such as \n or \x1b. The second test walks the output with
// utf8_sequence, which gives the length of the sequence at a position, or 0 where there is none.
TEST(ShownText, EscapesControlsAndBadBytesKeepsTheRest) {
    // Some literals are split, as in "\x9b" "2Jb", because a hex escape takes in every hex digit
    // that follows it and would swallow the 2.
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "app1.bin", "app1.bin"},
        {"spaces and punctuation", "my app (v2)/a b.bin", "my app (v2)/a b.bin"},
        {"a backslash stays, a Windows path reads as typed", "C:\\fw\\app1.bin", "C:\\fw\\app1.bin"},
        {"line feed, carriage return, tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"escape sequence that clears the screen", ".text\x1b[2J", ".text\\x1b[2J"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"UTF-8 kept: two, three and four bytes", "\xc3\xa9t\xc3\xa9 \xe5\x9b\xbe \xf0\x9f\x93\xa6",
         "\xc3\xa9t\xc3\xa9 \xe5\x9b\xbe \xf0\x9f\x93\xa6"},
        {"C1 control CSI (U+009B) in UTF-8", "a\xc2\x9b" "2Jb", "a\\xc2\\x9b2Jb"},
        {"U+00A0 is not a control", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        {"a lone continuation byte", "a\x80" "b", "a\\x80b"},
        {"a byte that never starts UTF-8", "\xff\xfe", "\\xff\\xfe"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a sequence cut short at the end", "ab\xe5\x9b", "ab\\xe5\\x9b"},
        {"GBK bytes (not UTF-8)", "\xd0\xc2.bin", "\\xd0\\xc2.bin"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(c.text), c.shown);
        // This holds because a backslash is not escaped itself: the four characters \x1b are plain
        // ASCII to a second pass.
        EXPECT_EQ(shown(c.shown), c.shown) << "escaping twice changes nothing more";
    }
}

// Whatever the bytes, what is shown has no byte below 0x20, no DEL, and is
// well-formed UTF-8 without C1 controls.
TEST(ShownText, EveryByteValueGivesOneLineOfPrintableText) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    // The second string puts the lead bytes once more behind 0xFF. The reversed one puts 0xBF
    // after 0xC0, a continuation byte behind a byte that may not start a sequence.
    for (const std::string& text : {all, all + all.substr(0xC0), std::string(all.rbegin(), all.rend())}) {
        const std::string out = shown(text);
        // Read as unsigned, since a signed char would make bytes from 0x80 up negative and fail
        // the comparison with 0x20.
        const auto* s = reinterpret_cast<const unsigned char*>(out.data());
        for (size_t i = 0; i < out.size();) {
            ASSERT_GE(s[i], 0x20) << "at " << i;
            ASSERT_NE(s[i], 0x7F) << "at " << i;
            const size_t length = utf8_sequence(s + i, out.size() - i);
            // A length of 0 must end the test, or i would stop advancing and the loop would never
            // finish.
            ASSERT_NE(length, 0u) << "at " << i;
            // U+0080 to U+009F are encoded as C2 80 to C2 9F; from C2 A0 on the characters are
            // allowed.
            ASSERT_FALSE(length == 2 && s[i] == 0xC2 && s[i + 1] < 0xA0) << "at " << i;
            i += length;
        }
    }
}

}  // namespace

}  // namespace vantrel
