// Telling the inputs apart by content: raw bytes passed through untouched,
// ELF and Intel HEX converted, a malformed one never taken as raw, text that
// is no program refused; and a format named by the user read as that format.
#include "format/firmware_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "elf_builder.h"
#include "text_samples.h"
#include "wide_text.h"

namespace vantrel {

namespace {

using Bytes = std::vector<uint8_t>;

// A string literal passed here ends at its first NUL, because it becomes a std::string on the way
// in. Cases that need zero bytes therefore append them with Bytes{0} and the operator+ below, or
// pass a std::string that already holds them. Chars of 0x80 and above keep their bit pattern as
// uint8_t.
Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The S1 record's count 0x0B covers 11 bytes: two of address (0x3000), eight of data and the
// checksum. Count, address and data sum to 0xA6, whose ones' complement is the 0x59 at the end. S9
// closes the file. Both checksums hold, so a refusal of text with these records comes from the
// lines around them.
const std::string kSRecords = "S10B3000000001200930001159\nS9030000FC\n";
// Seven lines of Intel HEX, line 7 its end record; `line7` in its place.
std::string hex_of_seven_lines(const std::string& line7) {
    return ":020000041100E9\n:083000000001020304050607AC\n:0830080008090A0B0C0D0E0F64\n"
           ":0830100010111213141516171C\n:0830180018191A1B1C1D1E1FD4\n:0830200020212223242526278C\n" +
           line7 + "\n:00000001FF\n";
}

TEST(ConvertInput, RawBytesPassThroughWithoutACopy) {
    // The last byte is 0x3A, a ':', which must not turn binary into Intel HEX from that position.
    const Bytes raw = {0x00, 0x00, 0x01, 0x20, 0x09, 0x30, 0x00, 0x11, 0x3A};
    const ConvertedInput input = convert_input(raw.data(), raw.size());
    EXPECT_EQ(input.format, FileFormat::Raw);
    EXPECT_TRUE(input.ok);
    // The same pointer comes back, so the result views the caller's buffer. Whoever holds a raw
    // ConvertedInput must keep those bytes alive as long as it is used.
    EXPECT_EQ(input.data(), raw.data());
    EXPECT_EQ(input.size(), raw.size());
    // Raw bytes carry no address of their own, so load_address means nothing here and the flag has
    // to say so.
    EXPECT_FALSE(input.has_address);
}

TEST(ConvertInput, EmptyFileIsRaw) {
    // A null pointer is accepted with a size of 0. An empty file counts as a program without
    // bytes, not as a fault; convert_input_as differs for Intel HEX, where the end record is
    // required.
    const ConvertedInput input = convert_input(nullptr, 0);
    EXPECT_EQ(input.format, FileFormat::Raw);
    EXPECT_TRUE(input.ok);
    EXPECT_EQ(input.size(), 0u);
}

TEST(ConvertInput, IntelHexIsDecoded) {
    // The type 04 record gives the upper half 0x1100 and the data record the offset 0x3000, which
    // join to 0x11003000. The data record's bytes sum to 0xA3, so its checksum is 0x100 - 0xA3 =
    // 0x5D. CRLF line ends are part of the test.
    const Bytes hex = text_bytes(":020000041100E9\r\n:0830000000000120093000115D\r\n:00000001FF\r\n");
    const ConvertedInput input = convert_input(hex.data(), hex.size());
    EXPECT_EQ(input.format, FileFormat::IntelHex);
    ASSERT_TRUE(input.ok) << describe_fault(input.fault);
    EXPECT_TRUE(input.has_address);
    EXPECT_EQ(input.load_address, 0x11003000u);
    // The data bytes must keep the order they have in the record; nothing is swapped as words.
    EXPECT_EQ(Bytes(input.data(), input.data() + input.size()),
              (Bytes{0x00, 0x00, 0x01, 0x20, 0x09, 0x30, 0x00, 0x11}));
}

TEST(ConvertInput, ElfIsConverted) {
    TestElf elf;
    // One section and the one segment that loads it, both at 0x11003000. The expected bytes come
    // from the same byte_run call as the section, so the test compares contents without depending
    // on what the run holds.
    elf.sections = {{".text", kProgBits, kAlloc, 0x11003000, byte_run(6, 1)}};
    elf.segments = {{kLoad, 0x11003000, 0x11003000, 0, 1, 0}};
    const Bytes file = build_elf(elf).bytes;
    const ConvertedInput input = convert_input(file.data(), file.size());
    EXPECT_EQ(input.format, FileFormat::Elf);
    ASSERT_TRUE(input.ok) << describe_fault(input.fault);
    EXPECT_EQ(input.load_address, 0x11003000u);
    EXPECT_EQ(Bytes(input.data(), input.data() + input.size()), byte_run(6, 1));
}

TEST(ConvertInput, MalformedFilesAreRefusedNotPackedRaw) {
    struct Case {
        std::string name;
        Bytes bytes;
        FileFormat format;
        std::string fault;
    };
    const Case cases[] = {
        {"ELF cut inside its header",
         {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
         FileFormat::Elf,
         "offset 0x00000012: the file ends inside the 52-byte ELF32 header"},
        {"Intel HEX with a bad checksum", text_bytes(":0400000001020304F3\n:00000001FF\n"), FileFormat::IntelHex,
         "line 1: the checksum is 0xf3, the record's bytes give 0xf2"},
        {"Intel HEX damaged in its second character", text_bytes(":G400000001020304F2\n:00000001FF\n"),
         FileFormat::IntelHex, "line 1: column 2: 'G' is not a hex digit"},
        {"Intel HEX with a bad checksum in line 7", text_bytes(hex_of_seven_lines(":0830280028292A2B2C2D2E2F45")),
         FileFormat::IntelHex, "line 7: the checksum is 0x45, the record's bytes give 0x44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertedInput input = convert_input(c.bytes.data(), c.bytes.size());
        // The format is still reported for a file that fails, so the message can speak of the
        // format the file claims. Falling back to Raw would pack the damaged text as if it were
        // code.
        EXPECT_EQ(input.format, c.format);
        EXPECT_FALSE(input.ok);
        EXPECT_EQ(describe_fault(input.fault), c.fault);
        // A refused input exposes no bytes at all, not the part decoded before the fault.
        EXPECT_EQ(input.size(), 0u);
    }
}

// wide_text returns a std::string with its length, so the zero half of each ASCII unit survives
// text_bytes. `marked` puts a byte-order mark in front; without it the encoding has to be told
// from the pattern of zero bytes.
Bytes utf16(const std::string& ascii, bool big_endian, bool marked) {
    return text_bytes(wide_text(ascii, 2, big_endian, marked));
}

// As utf16, with four bytes to a character, so three of the four are zero for ASCII.
Bytes utf32(const std::string& ascii, bool big_endian, bool marked) {
    return text_bytes(wide_text(ascii, 4, big_endian, marked));
}

// `a` is taken by value and grown, so the operands stay as they were and sums can be chained in a
// table row. Bytes is a std::vector, so argument-dependent lookup would search std alone; the
// operator has to be declared in this namespace, ahead of the tables that use it.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The eight bytes of the decoding test again, at 0x11003000. The records are valid, so cases that
// wrap, indent or re-encode this text test the wrapping and not the records.
const std::string kHex = ":020000041100E9\r\n:0830000000000120093000115D\r\n:00000001FF\r\n";

// What each kind of file is taken for; by content only, never a name.
TEST(RecogniseInput, TellsProgramsAndTextApart) {
    // Short names keep a table row to a line or two.
    constexpr auto kProgram = InputVerdict::Program;
    constexpr auto kPlain = InputVerdict::PlainText;
    constexpr auto kWide = InputVerdict::WideText;
    constexpr auto kRecords = InputVerdict::RecordText;
    constexpr auto kRaw = FileFormat::Raw;
    constexpr auto kHexFormat = FileFormat::IntelHex;
    struct Case {
        std::string name;
        Bytes bytes;
        InputVerdict verdict;
        FileFormat format;  // for a program
        TextEncoding encoding;
    };
    const TextEncoding none = TextEncoding::None;
    // A ':' claims HEX when the rest is text, even damaged text. Before binary bytes it needs
    // eight hex digits after it, a whole count, address and type: ":1F0000a0" is HEX, seven digits
    // are raw. Printable bytes count as text once they have a line end or a byte-order mark, so
    // "A" is raw and "notes\r" is text. NUL or 0x1A after text is padding, but a NUL with more
    // text behind it is binary. The 'e' after \x9F and \xDF is written \x65 because a hex escape
    // would swallow it as another digit.
    const Case cases[] = {
        {"ELF magic", {0x7F, 'E', 'L', 'F'}, kProgram, FileFormat::Elf, none},
        {"three bytes of the ELF magic", {0x7F, 'E', 'L'}, kProgram, kRaw, none},
        {"a vector table", {0x00, 0x80, 0x00, 0x20, 0x41, 0x30, 0x00, 0x11}, kProgram, kRaw, none},
        {"an empty file", {}, kProgram, kRaw, none},
        {"all zeros", Bytes(64, 0), kProgram, kRaw, none},
        {"all 0xFF", Bytes(64, 0xFF), kProgram, kRaw, none},
        // Intel HEX, however it opens.
        {"a HEX record", text_bytes(":00000001FF"), kProgram, kHexFormat, none},
        {"a HEX file", text_bytes(kHex), kProgram, kHexFormat, none},
        {"after blank lines", text_bytes("\r\n\n" + kHex), kProgram, kHexFormat, none},
        {"after a space", text_bytes(" " + kHex), kProgram, kHexFormat, none},
        {"after a tab", text_bytes("\t" + kHex), kProgram, kHexFormat, none},
        {"after lines of blanks", text_bytes(" \t\r\n  \n\t" + kHex), kProgram, kHexFormat, none},
        {"after a byte-order mark", text_bytes("\xEF\xBB\xBF" + kHex), kProgram, kHexFormat, none},
        {"after a byte-order mark and a space", text_bytes("\xEF\xBB\xBF " + kHex), kProgram, kHexFormat, none},
        {"with blanks after each line", text_bytes(":00000001FF  \r\n"), kProgram, kHexFormat, none},
        {"with padding after the end", text_bytes(kHex) + Bytes{0x1A, 0, 0}, kProgram, kHexFormat, none},
        {"a record's head before binary bytes", text_bytes(":1F0000a0") + Bytes{0, 0xFF}, kProgram, kHexFormat, none},
        {"text with a colon first, damaged early", text_bytes(":G0000000\n:00000001FF\n"), kProgram, kHexFormat,
         none},
        {"a lone colon", text_bytes(":"), kProgram, kHexFormat, none},
        {"a colon before binary bytes", {':', 0x80, 0x00}, kProgram, kRaw, none},
        {"a colon and two hex digits before binary bytes", text_bytes(":1F") + Bytes{0, 0xFF}, kProgram, kRaw, none},
        {"a colon and seven hex digits before binary", text_bytes(":1F00000") + Bytes{0xFF}, kProgram, kRaw, none},
        {"a colon, one digit, then binary", text_bytes(":1") + Bytes{0xFF}, kProgram, kRaw, none},
        // Text in no format.
        {"plain English", text_bytes("Release notes\n\nThis build fixes the boot delay.\n"), kPlain, kRaw,
         TextEncoding::Utf8},
        {"text without a colon first", text_bytes("10000000\n"), kPlain, kRaw, TextEncoding::Utf8},
        {"blank lines only", text_bytes("\r\n\n"), kPlain, kRaw, TextEncoding::Utf8},
        {"UTF-8 beyond ASCII", text_bytes("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x80\x94 \xF0\x9F\x98\x80\n"), kPlain, kRaw,
         TextEncoding::Utf8},
        {"text with trailing blanks", text_bytes("a line   \t\r\n  \n"), kPlain, kRaw, TextEncoding::Utf8},
        {"text, then 0x1A", text_bytes("notes\n\x1A"), kPlain, kRaw, TextEncoding::Utf8},
        {"a terminal log in colour", text_bytes("\x1B[1;31merror:\x1B[0m boot2 too large\n"), kPlain, kRaw,
         TextEncoding::Utf8},
        {"text, then NUL padding", text_bytes("notes\n") + Bytes(100, 0), kPlain, kRaw, TextEncoding::Utf8},
        {"a byte-order mark alone", text_bytes("\xEF\xBB\xBF"), kPlain, kRaw, TextEncoding::Utf8},
        {"a line without its end after a byte-order mark", text_bytes("\xEF\xBB\xBFnotes"), kPlain, kRaw,
         TextEncoding::Utf8},
        {"a line ended by CR alone", text_bytes("notes\r"), kPlain, kRaw, TextEncoding::Utf8},
        {"Latin-1 prose", text_bytes(latin1_prose()), kPlain, kRaw, TextEncoding::Legacy},
        {"GBK Chinese", text_bytes(gbk_text()), kPlain, kRaw, TextEncoding::Legacy},
        {"Shift-JIS Japanese", text_bytes(shift_jis_text()), kPlain, kRaw, TextEncoding::Legacy},
        {"a line with ':' inside", text_bytes("note: :00000001FF ends a HEX file\n"), kPlain, kRaw,
         TextEncoding::Utf8},
        {"a line that opens like a record but is prose", text_bytes("notes\n:10000000 is where it starts\n"), kPlain,
         kRaw, TextEncoding::Utf8},
        // ...but printable bytes with no line end are no text anyone saved.
        {"one byte 'A'", text_bytes("A"), kProgram, kRaw, none},
        {"one space", text_bytes(" "), kProgram, kRaw, none},
        {"Thumb movs with printable immediates", text_bytes(thumb_movs(true)), kProgram, kRaw, none},
        {"Thumb movs rN, #0", text_bytes(thumb_movs(false)), kProgram, kRaw, none},
        {"printable words without a line end", text_bytes("Release notes for this build"), kProgram, kRaw, none},
        // Records below other lines: never text in no format.
        {"HEX after a comment line", text_bytes("; linker output\n" + kHex), kRecords, kHexFormat,
         TextEncoding::Utf8},
        {"S-records after a comment line", text_bytes("# converted\n" + kSRecords), kRecords, FileFormat::SRecord,
         TextEncoding::Utf8},
        {"HEX after a GBK comment", text_bytes("; " + gbk_text() + kHex), kRecords, kHexFormat, TextEncoding::Legacy},
        {"HEX records indented after a title", text_bytes("firmware\n  " + kHex), kRecords, kHexFormat,
         TextEncoding::Utf8},
        {"a HEX file with a bad checksum in line 7", text_bytes(hex_of_seven_lines(":0830280028292A2B2C2D2E2F45")),
         kProgram, kHexFormat, none},
        // ...but not text with a binary byte in it.
        {"a NUL inside text", text_bytes("notes") + Bytes{0} + text_bytes("more"), kProgram, kRaw, none},
        {"a bell byte", text_bytes("notes\x07"), kProgram, kRaw, none},
        {"a DEL byte", text_bytes("notes\x7F"), kProgram, kRaw, none},
        {"Latin-1, not UTF-8", text_bytes("Gr\xFC\xDF\x65\n"), kProgram, kRaw, none},
        {"an overlong UTF-8 form", text_bytes("a\xC0\xAF"), kProgram, kRaw, none},
        {"a cut UTF-8 character", text_bytes("a\xE2\x80"), kProgram, kRaw, none},
        {"a UTF-8 surrogate", text_bytes("a\xED\xA0\x80"), kProgram, kRaw, none},
        {"padding after nothing", {0x1A, 0x1A}, kProgram, kRaw, none},
        // UTF-16 and UTF-32, whatever they hold.
        {"UTF-16LE with a mark", utf16(kHex, false, true), kWide, kRaw, TextEncoding::Utf16Le},
        {"UTF-16BE with a mark", utf16(kHex, true, true), kWide, kRaw, TextEncoding::Utf16Be},
        {"UTF-16LE without one", utf16(kHex, false, false), kWide, kRaw, TextEncoding::Utf16Le},
        {"UTF-16BE without one", utf16(kHex, true, false), kWide, kRaw, TextEncoding::Utf16Be},
        {"UTF-16LE English", utf16("Release notes\n", false, false), kWide, kRaw, TextEncoding::Utf16Le},
        {"UTF-16LE beyond Latin-1, with a mark", Bytes{0xFF, 0xFE, 0x2D, 0x4E, 0x87, 0x65, 0x3D, 0xD8, 0x00, 0xDE},
         kWide, kRaw, TextEncoding::Utf16Le},
        {"UTF-32LE with a mark", utf32(kHex, false, true), kWide, kRaw, TextEncoding::Utf32Le},
        {"UTF-32BE with a mark", utf32(kHex, true, true), kWide, kRaw, TextEncoding::Utf32Be},
        {"UTF-32LE without one", utf32(kHex, false, false), kWide, kRaw, TextEncoding::Utf32Le},
        {"UTF-32BE without one", utf32(kHex, true, false), kWide, kRaw, TextEncoding::Utf32Be},
        {"UTF-16LE Chinese without one", text_bytes(utf16_cjk_text(false)), kWide, kRaw, TextEncoding::Utf16Le},
        {"UTF-16BE Chinese without one", text_bytes(utf16_cjk_text(true)), kWide, kRaw, TextEncoding::Utf16Be},
        // ...nor tables whose values are printable.
        {"a uint16 table of 0x20 to 0x7E", text_bytes(printable_value_table(2)), kProgram, kRaw, none},
        {"a uint32 table of 0x20 to 0x7E", text_bytes(printable_value_table(4)), kProgram, kRaw, none},
        // ...but not binary that merely starts like them.
        {"a UTF-16 mark before binary", Bytes{0xFF, 0xFE, 0x00, 0x00, 0x01, 0x00}, kProgram, kRaw, none},
        {"a UTF-16 mark before erased flash", Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}, kProgram, kRaw, none},
        {"a lone surrogate after a UTF-16 mark", Bytes{0xFF, 0xFE, 0x41, 0x00, 0x00, 0xDC}, kProgram, kRaw, none},
        {"UTF-16LE with an odd byte at the end", utf16("abc", false, false) + Bytes{'d'}, kProgram, kRaw, none},
        {"16-bit words with zero high bytes, one a control", utf16("ab", false, false) + Bytes{0x01, 0x00}, kProgram,
         kRaw, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recognition seen = recognise_input(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(seen.verdict, c.verdict);
        // The format is compared where it names a reader: for a program, and for text with records
        // in it. In the rows for plain and wide text the kRaw column is not checked.
        if (c.verdict == kProgram || c.verdict == kRecords) {
            EXPECT_EQ(seen.format, c.format);
        }
        // A program has no text encoding, even when it is Intel HEX and thus ASCII throughout.
        // Code that sees an encoding other than None can take the input for text that was refused.
        EXPECT_EQ(seen.encoding, c.verdict == kProgram ? none : c.encoding);
    }
}

// Text with records that its format's reader does not take whole: refused
// with the line where the reader stops, as it says it.
TEST(ConvertInput, RecordsAmongTextAreRefusedWithTheReadersLine) {
    struct Case {
        std::string name;
        std::string text;
        FileFormat format;
        TextEncoding encoding;
        std::string fault;
    };
    const Case cases[] = {
        {"HEX after a comment line", "; linker output\n" + kHex, FileFormat::IntelHex, TextEncoding::Utf8,
         "line 1: a record starts with ':', this line starts with ';'"},
        {"HEX after blank lines and a comment", "\n\n  // app1\r\n" + kHex, FileFormat::IntelHex,
         TextEncoding::Utf8, "line 3: a record starts with ':', this line starts with '/'"},
        {"S-records after a comment line", "# converted\n" + kSRecords, FileFormat::SRecord, TextEncoding::Utf8,
         "line 1: a record starts with 'S', this line starts with '#'"},
        {"HEX after a Latin-1 comment", "; " + latin1_prose() + kHex, FileFormat::IntelHex, TextEncoding::Legacy,
         "line 1: a record starts with ':', this line starts with ';'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = text_bytes(c.text);
        const ConvertedInput input = convert_input(bytes.data(), bytes.size());
        // The verdict travels with the refusal, so a caller can tell a commented record file from
        // a damaged one, where the verdict is Program and the fault looks much the same.
        EXPECT_EQ(input.verdict, InputVerdict::RecordText);
        EXPECT_EQ(input.format, c.format);
        EXPECT_EQ(input.encoding, c.encoding);
        EXPECT_FALSE(input.ok);
        EXPECT_EQ(describe_fault(input.fault), c.fault);
        EXPECT_EQ(input.size(), 0u);
    }
}

TEST(ConvertInput, TextThatIsNoProgramIsRefused) {
    // The line end matters: the table above takes printable words without one for raw bytes, and
    // those would be accepted.
    const Bytes english = text_bytes("Release notes\n");
    const ConvertedInput plain = convert_input(english.data(), english.size());
    EXPECT_EQ(plain.verdict, InputVerdict::PlainText);
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(describe_fault(plain.fault), "a text file, not a program");
    EXPECT_EQ(plain.size(), 0u);

    // The text inside is valid Intel HEX, yet it is not decoded. The fault names the encoding
    // instead of a line, since no record was read.
    const Bytes wide = utf16(kHex, false, true);
    const ConvertedInput utf16_hex = convert_input(wide.data(), wide.size());
    EXPECT_EQ(utf16_hex.verdict, InputVerdict::WideText);
    EXPECT_FALSE(utf16_hex.ok);
    EXPECT_EQ(describe_fault(utf16_hex.fault), "UTF-16LE text; text is read only as ASCII or UTF-8");
}

// A format named by the user: read as that format or refused, raw whatever
// the bytes look like.
TEST(ConvertInputAs, ReadsTheNamedFormat) {
    const Bytes english = text_bytes("Release notes\n");
    const ConvertedInput raw = convert_input_as(FileFormat::Raw, english.data(), english.size());
    // The same bytes are PlainText and refused when the format is left to recognition. Naming Raw
    // overrides that, and the verdict becomes Program so later checks treat it as one.
    EXPECT_EQ(raw.verdict, InputVerdict::Program);
    EXPECT_EQ(raw.format, FileFormat::Raw);
    ASSERT_TRUE(raw.ok);
    // As with recognised raw bytes, the result points into the caller's buffer.
    EXPECT_EQ(raw.data(), english.data());
    EXPECT_EQ(raw.size(), english.size());

    const Bytes wide = utf16(kHex, false, true);
    const ConvertedInput raw_wide = convert_input_as(FileFormat::Raw, wide.data(), wide.size());
    ASSERT_TRUE(raw_wide.ok);
    // kHex has 59 characters, which make 118 bytes in UTF-16 and 120 with the mark. All of them
    // are kept: the mark is data here and is not stripped.
    EXPECT_EQ(raw_wide.size(), wide.size());

    const Bytes hex = text_bytes(kHex);
    const ConvertedInput as_hex = convert_input_as(FileFormat::IntelHex, hex.data(), hex.size());
    ASSERT_TRUE(as_hex.ok) << describe_fault(as_hex.fault);
    EXPECT_EQ(as_hex.load_address, 0x11003000u);
    // The named reader does the same conversion as recognition would: 59 characters of text give
    // eight bytes of program.
    EXPECT_EQ(as_hex.size(), 8u);

    struct Refusal {
        std::string name;
        FileFormat format;
        Bytes bytes;
        InputVerdict verdict;
        std::string fault;
    };
    // A named format skips recognition, so the verdict is Program even for English, and the
    // reader's own fault explains the refusal. Wide text is the exception: it is told as such,
    // because a complaint about the first byte would not help. An empty file, accepted as raw by
    // convert_input, lacks its end record here. A first byte that cannot be printed is shown as a
    // number.
    const Refusal refusals[] = {
        {"HEX read as ELF", FileFormat::Elf, hex, InputVerdict::Program,
         "offset 0x00000000: not an ELF file: it does not start with 7F 45 4C 46"},
        {"English read as HEX", FileFormat::IntelHex, english, InputVerdict::Program,
         "line 1: a record starts with ':', this line starts with 'R'"},
        {"a vector table read as HEX", FileFormat::IntelHex, {0x00, 0x80, 0x00, 0x20}, InputVerdict::Program,
         "line 1: a record starts with ':', this line starts with byte 0x00"},
        {"an empty file read as HEX", FileFormat::IntelHex, {}, InputVerdict::Program,
         "the file ends without an end-of-file record (:00000001FF)"},
        {"UTF-16 HEX read as HEX", FileFormat::IntelHex, wide, InputVerdict::WideText,
         "UTF-16LE text; text is read only as ASCII or UTF-8"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const ConvertedInput input = convert_input_as(r.format, r.bytes.data(), r.bytes.size());
        EXPECT_FALSE(input.ok);
        EXPECT_EQ(input.verdict, r.verdict);
        // The result keeps the format the user named, not the one the bytes look like: HEX read as
        // ELF is reported as ELF.
        EXPECT_EQ(input.format, r.format);
        EXPECT_EQ(describe_fault(input.fault), r.fault);
        EXPECT_EQ(input.size(), 0u);
    }
}

// The head of a file says "raw" only when the whole file is raw, and says it
// for the raw binaries a user packs every day.
TEST(RawFromHead, NeverCallsRawWhatTheWholeFileIsNot) {
    // 5000 line ends fill the 4096-byte head, so the record that makes this HEX lies wholly beyond
    // it.
    Bytes padded_hex(5000, '\n');
    const Bytes record = text_bytes(":00000001FF\n");
    padded_hex.insert(padded_hex.end(), record.begin(), record.end());
    Bytes colon_text = text_bytes(":");
    colon_text.resize(6000, 'x');  // text after a lone ':' claims HEX too
    Bytes colon_binary = colon_text;
    // Offset 5999 is well past the head, so colon_text and colon_binary have the same head but are
    // HEX and raw. The head can't decide between them and must answer false for both.
    colon_binary.back() = 0x80;  // ...unless a byte far on is not text
    const Bytes byte_order_mark_hex = text_bytes("\xEF\xBB\xBF:00000001FF\n");
    TestElf elf;
    elf.sections = {{".text", kProgBits, kAlloc, 0x11003000, byte_run(64, 1)}};
    elf.segments = {{kLoad, 0x11003000, 0x11003000, 0, 1, 0}};
    Bytes vector_table = {0x00, 0x80, 0x00, 0x20, 0x41, 0x30, 0x00, 0x11};
    // The filler 0x5A is a printable 'Z'. It is the zero and 0x80 bytes in the first eight that
    // show the file to be binary.
    vector_table.resize(9000, 0x5A);
    const Bytes line_ends_then_binary = {'\r', '\n', '\n', 0x00, 0x01};
    // No line end, so the whole file is raw by the rules above, but one could still follow the
    // head and make it text.
    Bytes long_text(6000, 'x');
    Bytes text_then_binary = long_text;
    text_then_binary.back() = 0x01;  // raw, but only the whole file tells
    Bytes padded_text = text_bytes("notes\n");
    // NUL bytes begin inside the head at offset 6, yet they may be padding up to the end of the
    // file. This is the counterpart of the last case, where 1 and 2 follow the NUL and settle it
    // as binary.
    padded_text.resize(5000, 0);
    // 3000 line ends take 6000 bytes in UTF-16, so the head holds no record and, without a mark,
    // just the pattern of zero bytes.
    const Bytes wide_hex = utf16(std::string(3000, '\n') + kHex, false, false);
    // Blanks may come before a HEX file, so a head full of them leaves the answer open although
    // this file turns out raw.
    Bytes blanks_then_binary(5000, ' ');
    blanks_then_binary.push_back(0x80);

    struct Case {
        std::string name;
        Bytes whole;
        bool raw_from_first_4096;  // what the usual head says
    };
    const Case cases[] = {
        {"a vector table", vector_table, true},
        {"line ends, then binary", line_ends_then_binary, true},
        {"an ELF file", build_elf(elf).bytes, false},
        {"a HEX file after 5000 line ends", padded_hex, false},
        {"text after a lone ':'", colon_text, false},
        {"a ':' before a binary byte far on", colon_binary, false},  // raw, but only the whole file tells
        {"a HEX file after a byte-order mark", byte_order_mark_hex, false},
        {"an empty file", {}, true},
        {"a long text", long_text, false},
        {"a long text with a binary byte at its end", text_then_binary, false},
        {"text padded with NUL", padded_text, false},
        {"UTF-16 text", wide_hex, false},
        {"blanks past the head, then binary", blanks_then_binary, false},
        {"text, then binary within the head", text_bytes("notes") + Bytes{0, 1, 2} + Bytes(5000, 0x55), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer for the whole file comes from recognise_input itself, so the two functions
        // are held to each other and not to a second table.
        const bool whole_is_raw = recognise_input(c.whole.data(), c.whole.size()).raw();
        // A file shorter than the usual head is its own head; the min keeps the read inside the
        // buffer.
        const size_t usual = std::min(c.whole.size(), kRecognitionHead);
        EXPECT_EQ(raw_from_head(c.whole.data(), usual, c.whole.size()), c.raw_from_first_4096);
        // Every head, the usual one and shorter ones down to nothing.
        for (size_t head : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, usual}) {
            // A head longer than the file would read past the end of the vector.
            if (head > c.whole.size()) continue;
            // The check goes one way. True is a promise about the bytes not yet seen, while false
            // means "read the rest" and is allowed for a raw file too.
            if (raw_from_head(c.whole.data(), head, c.whole.size())) {
                EXPECT_TRUE(whole_is_raw) << "a head of " << head << " bytes called it raw";
            }
        }
        // Once the head is the whole file nothing is left open, so here false has to mean not raw,
        // and the answers must agree both ways.
        EXPECT_EQ(raw_from_head(c.whole.data(), c.whole.size(), c.whole.size()), whole_is_raw) << "the whole file";
    }
}

TEST(ConvertInput, FormatNames) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ would compare the two pointers.
    EXPECT_STREQ(file_format_name(FileFormat::Raw), "raw");
    EXPECT_STREQ(file_format_name(FileFormat::Elf), "ELF");
    EXPECT_STREQ(file_format_name(FileFormat::IntelHex), "Intel HEX");
}

}  // namespace

}  // namespace vantrel
