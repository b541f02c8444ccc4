// The Intel HEX reader: when a file claims to be Intel HEX, the records
// decoded by address, and every malformed file refused with its line.
#include "format/intel_hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vantrel {

namespace {

using Bytes = std::vector<uint8_t>;

// One record with its checksum, written here byte by byte.
std::string record(uint8_t type, uint16_t offset, const Bytes& data = {}) {
    // The header is the data length, the offset with its high byte first, and the type. The length
    // field is one byte, so `data` may hold at most 255 bytes for the record to be well formed.
    Bytes bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
                   type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    // The checksum is the two's complement of the sum, so that all bytes of a record, checksum
    // included, add up to 0 modulo 256. For linear(0x1100) the bytes 02 00 00 04 11 00 add up to
    // 0x17, and the checksum is 0xE9.
    bytes.push_back(static_cast<uint8_t>(-sum));
    std::string text = ":";
    for (uint8_t b : bytes) {
        // Two digits and the terminating NUL that snprintf writes.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// The offset is only the low 16 bits of the address; the rest comes from the last address record
// before it, or is 0 when there is none.
std::string data(uint16_t offset, const Bytes& bytes) {
    return record(0x00, offset, bytes);
}
// `upper` is the high half of a 32-bit address: 0x1100 puts the data records that follow at
// 0x11000000 plus their offset.
std::string linear(uint16_t upper) {
    return record(0x04, 0, {uint8_t(upper >> 8), uint8_t(upper)});
}
// A paragraph is 16 bytes, so 0x1000 stands for a base of 0x10000.
std::string segment(uint16_t paragraph) {
    return record(0x02, 0, {uint8_t(paragraph >> 8), uint8_t(paragraph)});
}
const std::string kEnd = ":00000001FF";

// The lines joined with LF, one after the last.
std::string lines(std::initializer_list<std::string> records) {
    // Each record gets its LF, the last one too. Cases about a missing or different line end
    // therefore join their text by hand. An empty string in the list makes a blank line, which
    // still counts in line numbers.
    std::string text;
    for (const std::string& r : records)
        text += r + "\n";
    return text;
}

// Counts up from `first` and wraps after 0xFF. Neighbouring bytes differ, so a shifted or swapped
// piece shows in the comparison.
Bytes run(size_t length, uint8_t first) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The length is passed along with the pointer, so NUL bytes inside the text reach the reader
// instead of ending it.
LoadedContents read(const std::string& text) {
    return read_intel_hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool opens_record(const std::string& text) {
    return opens_intel_hex_record(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(IntelHex, RecordWriterMatchesAKnownRecord) {
    // The writer the other tests build on: a record as toolchains write it.
    EXPECT_EQ(linear(0x1100), ":020000041100E9");
    // This pins the writer to literal text: if record() computed a wrong checksum, the tests built
    // on it would be wrong in the same way. The bytes before the checksum add up to 0xA3 here, and
    // 0x100 - 0xA3 = 0x5D.
    EXPECT_EQ(data(0x3000, {0x00, 0x00, 0x01, 0x20, 0x09, 0x30, 0x00, 0x11}), ":0830000000000120093000115D");
}

// Each case must come out as one block that starts at the lowest address holding data, whatever
// the order of the records.
TEST(IntelHex, Decodes) {
    struct Case {
        std::string name;
        std::string text;
        uint32_t address;
        Bytes bytes;
    };
    const Bytes sixteen = run(16, 0x10);
    // Three cases guard the address arithmetic. Data at 0x1100FFF8 with 16 bytes runs on to
    // 0x11010007 without wrapping to 0x11000000. Sixteen bytes at 0xFFFFFFF0 end on the last
    // address, so the address after the end, 0x100000000, does not fit in 32 bits. An empty data
    // record at 0x20000000 must not count as data, or the block would stretch up to it. Strings
    // that contain NUL are built with an explicit length, since a plain literal would be cut at
    // the first one.
    const Case cases[] = {
        {"one data record", lines({data(0x0100, sixteen), kEnd}), 0x100, sixteen},
        {"extended linear address", lines({linear(0x1100), data(0x3000, sixteen), kEnd}), 0x11003000, sixteen},
        {"extended segment address is a paragraph number", lines({segment(0x1000), data(0x0010, sixteen), kEnd}),
         0x10010, sixteen},
        {"consecutive records join", lines({linear(0x1100), data(0x3000, sixteen), data(0x3010, run(4, 0x80)), kEnd}),
         0x11003000, concat({sixteen, run(4, 0x80)})},
        {"a gap is filled with 0", lines({linear(0x1100), data(0x3000, run(4, 1)), data(0x3008, run(4, 9)), kEnd}),
         0x11003000, concat({run(4, 1), Bytes(4, 0), run(4, 9)})},
        {"records in any order", lines({linear(0x1100), data(0x3008, run(4, 9)), data(0x3000, run(4, 1)), kEnd}),
         0x11003000, concat({run(4, 1), Bytes(4, 0), run(4, 9)})},
        {"an address record applies until the next",
         lines({linear(0x1100), data(0xFFFC, run(4, 1)), linear(0x1101), data(0x0000, run(4, 5)), kEnd}), 0x1100FFFC,
         run(8, 1)},
        {"a record crossing 64 KiB goes on linearly after an extended linear address",
         lines({linear(0x1100), data(0xFFF8, sixteen), kEnd}), 0x1100FFF8, sixteen},
        {"contents may end at the very top", lines({linear(0xFFFF), data(0xFFF0, sixteen), kEnd}), 0xFFFFFFF0, sixteen},
        {"start addresses are passed over",
         lines({record(0x03, 0, {0, 0, 1, 0}), linear(0x1100), data(0x3000, sixteen),
                record(0x05, 0, {0x11, 0, 0x30, 0x19}), kEnd}),
         0x11003000, sixteen},
        {"a data record of no bytes adds nothing",
         lines({linear(0x2000), data(0x0000, {}), linear(0x1100), data(0x3000, sixteen), kEnd}), 0x11003000, sixteen},
        {"lower-case digits", ":040000001122334452\n:00000001ff\n", 0, {0x11, 0x22, 0x33, 0x44}},
        {"CR alone ends a line, as objcopy reads it", data(0, {7}) + "\r\r" + kEnd + "\r", 0, {7}},
        {"CR LF line ends and blank lines", "\r\n" + data(0, {7}) + "\r\n\r\n" + kEnd + "\r\n\r\n\n", 0, {7}},
        {"blanks after every record", data(0, {7}) + " \r\n" + kEnd + "\t \r\n", 0, {7}},
        {"blank lines of spaces and tabs first", "  \n\t\n \t \r\n" + lines({data(0, {7}), kEnd}), 0, {7}},
        {"vertical tab and form feed are blanks", "\v\f\n" + data(0, {7}) + "\f\n" + kEnd + "\v\n", 0, {7}},
        {"a UTF-8 byte-order mark first", "\xEF\xBB\xBF" + lines({data(0, {7}), kEnd}), 0, {7}},
        {"a byte-order mark, then blank lines", "\xEF\xBB\xBF\r\n\r\n" + lines({data(0, {7}), kEnd}), 0, {7}},
        {"0x1A after the end-of-file record", lines({data(0, {7}), kEnd}) + "\x1A", 0, {7}},
        {"0x1A right after the end-of-file record", lines({data(0, {7})}) + kEnd + "\x1A\x1A", 0, {7}},
        {"NUL padding after the end-of-file record",
         lines({data(0, {7}), kEnd}) + std::string(300, '\0'), 0, {7}},
        {"NUL, 0x1A and blanks over several lines after the end",
         lines({data(0, {7}), kEnd}) + std::string("\0\0 \n\x1A\t\r\n\n\0", 11), 0, {7}},
        {"only extended segment address records", lines({segment(0x1000), data(0, {1}), segment(0x2000), data(0, {2}), kEnd}),
         0x10000, concat({Bytes{1}, Bytes(0xFFFF, 0), Bytes{2}})},
        {"no line end after the last record", data(0, {7}) + "\n" + kEnd, 0, {7}},
        {"an end-of-file record with an address", data(0, {7}) + "\n" + record(0x01, 0x1234) + "\n", 0, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedContents contents = read(c.text);
        // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace above
        // names the one that failed.
        ASSERT_TRUE(contents.ok) << describe_fault(contents.fault);
        EXPECT_TRUE(contents.has_address);
        EXPECT_EQ(contents.load_address, c.address) << std::hex << contents.load_address;
        EXPECT_EQ(contents.bytes, c.bytes);
    }
}

// A file without data is accepted, not refused, but has_address stays false even when an address
// record was read. Only a data record that holds bytes gives an address.
TEST(IntelHex, NoDataGivesNoAddress) {
    for (const std::string& text : {lines({kEnd}), lines({linear(0x1100), data(0, {}), kEnd})}) {
        const LoadedContents contents = read(text);
        ASSERT_TRUE(contents.ok) << describe_fault(contents.fault);
        EXPECT_FALSE(contents.has_address);
        EXPECT_TRUE(contents.bytes.empty());
    }
}

TEST(IntelHex, SpanLimit) {
    // kLargestProgramSpan is 64 MiB, 0x04000000 bytes: from 0x11000000 to
    // 0x14FFFFFF exactly, one byte at each end.
    const LoadedContents fits =
        read(lines({linear(0x1100), data(0, {0xAA}), linear(0x14FF), data(0xFFFF, {0xBB}), kEnd}));
    ASSERT_TRUE(fits.ok) << describe_fault(fits.fault);
    // The size is asserted before front() and back() are called, which are undefined on an empty
    // vector. The block really is 64 MiB in memory, with zeros between its two data bytes.
    ASSERT_EQ(fits.bytes.size(), kLargestProgramSpan);
    EXPECT_EQ(fits.bytes.front(), 0xAA);
    EXPECT_EQ(fits.bytes.back(), 0xBB);

    // One address further than the block above: 0x15000000 - 0x11000000 + 1 = 67108865 bytes, one
    // more than allowed. Only two bytes of data are in the file; the limit counts the distance
    // they span.
    const LoadedContents wide = read(lines({linear(0x1100), data(0, {0xAA}), linear(0x1500), data(0, {0xBB}), kEnd}));
    ASSERT_FALSE(wide.ok);
    EXPECT_EQ(wide.fault.position, 4u);
    EXPECT_EQ(wide.fault.what,
              "the data spreads over 0x11000000-0x15000000 (from line 2 to line 4), 67108865 bytes: "
              "more than the 64 MiB one program may span");
}

// Each text has one defect, and the fault must name its line as well as its kind.
TEST(IntelHex, Refusals) {
    struct Case {
        std::string name;
        std::string text;
        // Counted from 1, with blank lines included.
        uint64_t line;
        // A part of the message, not the whole of it; it is searched for in fault.what.
        std::string words;
    };
    // Four data bytes make a line of 19 characters, the colon and 18 digits. Anything appended to
    // it is therefore reported at column 20.
    const std::string good = data(0x0000, run(4, 1));  // :0400000001020304F2
    const Case cases[] = {
        {"a line that is not a record", lines({good, "0400000001020304F2", kEnd}), 2,
         "a record starts with ':', this line starts with '0'"},
        {"a space inside a record", lines({":04 00000001020304F2", kEnd}), 1, "column 4: byte 0x20 is not a hex digit"},
        {"a blank before a record", lines({good, " " + good, kEnd}), 2,
         "column 1: byte 0x20 before the record: a record starts its line (tools disagree on a line that begins "
         "with a blank)"},
        {"a tab before a record in a CR LF file", good + "\r\n\t" + data(4, {1}) + "\r\n" + kEnd + "\r\n", 2,
         "column 1: byte 0x09 before the record"},
        {"blanks before the first record", "  " + lines({good, kEnd}), 1, "column 1: byte 0x20 before the record"},
        {"a blank before the end-of-file record", lines({good, " " + kEnd}), 2, "column 1: byte 0x20 before the record"},
        {"a blank after a byte-order mark", "\xEF\xBB\xBF " + lines({good, kEnd}), 1,
         "column 1: byte 0x20 before the record"},
        {"text after blanks", lines({good, "\t hello", kEnd}), 2, "this line starts with 'h'"},
        {"a character that is not a hex digit", lines({":04000000010G0304F2", kEnd}), 1,
         "column 13: 'G' is not a hex digit"},
        {"a NUL byte", lines({std::string(":0400000001020304F2\0", 20), kEnd}), 1, "column 20: byte 0x00"},
        {"a blank between the record and more", lines({good + " x", kEnd}), 1,
         "column 20: byte 0x20 is not a hex digit"},
        {"0x1A after a record that does not end the file", lines({good + "\x1A", kEnd}), 1,
         "column 20: byte 0x1a is not a hex digit"},
        {"a NUL before the end-of-file record", lines({good, std::string("\0", 1), kEnd}), 2,
         "this line starts with byte 0x00"},
        {"a damaged end-of-file record before padding", lines({good, ":00000001FE\x1A"}), 2,
         "the checksum is 0xfe, the record's bytes give 0xff"},
        {"a CR alone ends a line, so what follows it is the next line", lines({good + "\r" + good, kEnd}), 2,
         "falls on bytes that line 1 already fill"},
        {"an odd number of digits", lines({good + "0", kEnd}), 1, "a record's hex digits come in pairs; this one has 19 (an odd number)"},
        {"too short", lines({":00000001", kEnd}), 1, "at least 10 hex digits"},
        {"just a colon", lines({":", kEnd}), 1, "this one has 0"},
        {"length byte larger than the data", lines({":0500000001020304F1", kEnd}), 1,
         "the record's length byte says 5 data bytes, the line holds 4"},
        {"length byte smaller than the data", lines({":0300000001020304F3", kEnd}), 1,
         "says 3 data bytes, the line holds 4"},
        {"a wrong checksum", lines({linear(0x1100), ":0400000001020304F3", kEnd}), 2,
         "the checksum is 0xf3, the record's bytes give 0xf2"},
        {"an unsupported record type", lines({good, record(0x06, 0, {1, 2}), kEnd}), 2, "unsupported record type 0x06"},
        {"an end-of-file record with data", lines({good, record(0x01, 0, {0}), kEnd}), 2,
         "an end-of-file record has 0 data bytes, this one has 1"},
        {"a short extended linear address", lines({record(0x04, 0, {0x11}), kEnd}), 1,
         "an extended linear address record has 2 data bytes, this one has 1"},
        {"a long extended segment address", lines({record(0x02, 0, {1, 2, 3}), kEnd}), 1,
         "an extended segment address record has 2 data bytes, this one has 3"},
        {"a short start linear address", lines({record(0x05, 0, {1, 2}), kEnd}), 1,
         "a start linear address record has 4 data bytes, this one has 2"},
        {"a short start segment address", lines({record(0x03, 0, {1, 2, 3}), kEnd}), 1,
         "a start segment address record has 4 data bytes"},
        {"a record after the end-of-file record", lines({good, kEnd, "", good}), 4,
         "column 1: ':' after the end-of-file record, where only blanks, NUL and 0x1A bytes may follow"},
        {"a second end-of-file record", lines({good, kEnd, kEnd}), 3, "after the end-of-file record"},
        {"text after NUL padding", lines({good, kEnd}) + std::string("\0\0x", 3), 3,
         "column 3: 'x' after the end-of-file record"},
        {"junk after the end-of-file record on its line", lines({good, kEnd + " x"}), 2,
         "column 12: byte 0x20 is not a hex digit"},
        {"no end-of-file record", lines({good, good}), 2, "the file ends without an end-of-file record"},
        {"no end-of-file record, no line end", lines({linear(0x1100)}) + good, 2, "without an end-of-file record"},
        {"data past 0xFFFFFFFF", lines({linear(0xFFFF), data(0xFFF8, run(16, 0)), kEnd}), 2,
         "data at 0xfffffff8 with 16 bytes runs past 0xffffffff"},
        {"crossing 64 KiB with no address record", lines({data(0xFFF8, run(16, 0)), kEnd}), 1,
         "data at offset 0xfff8 with 16 bytes runs past the end of its 64 KiB segment"},
        {"crossing 64 KiB in a segment", lines({segment(0x1000), data(0xFFFC, run(8, 0)), kEnd}), 2,
         "runs past the end of its 64 KiB segment"},
        {"the same bytes twice",
         lines({linear(0x1100), data(0x3000, run(16, 0)), data(0x3010, run(4, 0)), data(0x3008, run(4, 0)), kEnd}), 4,
         "data at 0x11003008 falls on bytes that lines 2-3 already fill (0x11003000-0x11003013)"},
        {"an earlier line on bytes of a later one", lines({data(0x0004, run(4, 0)), data(0x0000, run(8, 0)), kEnd}), 1,
         "data at 0x00000004 falls on bytes that line 2 already fill (0x00000000-0x00000007)"},
        {"a linear address after a segment address",
         lines({segment(0x1000), data(0, {1}), linear(0x0001), data(0, {2}), kEnd}), 3,
         "an extended linear address record (04) in a file whose line 1 holds an extended segment address record "
         "(02): tools disagree on what the two kinds together mean, so a file may use only one of them"},
        {"a segment address after linear addresses",
         lines({linear(0x1100), data(0x3000, {1}), linear(0x1100), segment(0x0000), data(0x3001, {2}), kEnd}), 4,
         "an extended segment address record (02) in a file whose line 1 holds an extended linear address record "
         "(04)"},
        {"flash and RAM contents in one file",
         lines({linear(0x1101), data(0x0000, run(16, 0)), linear(0x2000), data(0x0000, run(16, 0)), kEnd}), 4,
         "the data spreads over 0x11010000-0x2000000f (from line 2 to line 4), 251592720 bytes: more than the 64 MiB "
         "one program may span"},
        {"a byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + lines({good, kEnd}), 1,
         "this line starts with byte 0xef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedContents contents = read(c.text);
        ASSERT_FALSE(contents.ok);
        // All the cases here can be tied to a line; the faults that cannot are tested in
        // FaultsThatNoLineHolds.
        EXPECT_EQ(contents.fault.place, FaultPlace::Line);
        EXPECT_EQ(contents.fault.position, c.line) << contents.fault.what;
        EXPECT_NE(contents.fault.what.find(c.words), std::string::npos)
            << "\"" << contents.fault.what << "\" does not say \"" << c.words << "\"";
        // Nothing decoded before the bad line may be handed out, so a caller cannot mistake part
        // of a program for the whole.
        EXPECT_TRUE(contents.bytes.empty());
    }
}

// Replacing one hex digit changes its byte by 1 to 15, or by 16 to 240 for the high digit. Neither
// is a multiple of 256, so the record's sum can no longer come out as 0.
TEST(IntelHex, EveryDamagedByteIsRefusedOrHarmless) {
    // Changing any one digit of a record breaks its checksum; changing a line
    // end joins or splits records. Neither may give other bytes silently.
    const std::string text = lines({linear(0x1100), data(0x3000, run(16, 0x10)), data(0x3010, run(8, 0x50)), kEnd});
    const LoadedContents original = read(text);
    // Without a good reading to compare with, the loop below would prove nothing.
    ASSERT_TRUE(original.ok);
    for (size_t i = 0; i < text.size(); ++i) {
        // The set holds other digits, a digit in lower case, a second record start, a line end
        // that splits a record, and a character that is neither. Putting any of them in place of
        // an LF joins two lines.
        for (char replacement : {'0', '7', 'F', 'f', ':', '\n', 'x'}) {
            // The same character again is no damage.
            if (text[i] == replacement) continue;
            // A fresh copy for each try, so exactly one byte differs from the original text.
            std::string damaged = text;
            damaged[i] = replacement;
            const LoadedContents contents = read(damaged);
            // Some changes are harmless and stay accepted: 'F' replaced by 'f' in the end-of-file
            // record is the same digit. Acceptance is therefore no failure, as long as the bytes
            // are unchanged.
            if (contents.ok) {
                EXPECT_EQ(contents.bytes, original.bytes) << "byte " << i << " set to " << replacement;
            }
        }
    }
}

// The check looks at the head of a record only: a colon and eight hex digits, which are the
// length, offset and type. Data and checksum are not needed, so :1F00000a counts although its
// length byte promises 31 data bytes.
TEST(IntelHex, OpensARecord) {
    struct Case {
        std::string name;
        std::string bytes;
        bool opens;
    };
    // The cases with seven and eight digits mark the limit from both sides, once at the end of the
    // text and once in front of binary bytes. Explicit lengths keep the NUL bytes in the strings.
    // Both cases of hex digit are accepted.
    const Case cases[] = {
        {"a record", ":10000000", true},
        {"a record's head before binary bytes", std::string(":1F0000a0\0\xFF", 11), true},
        {"a colon and two hex digits before binary bytes", std::string(":1F\0\xFF", 5), false},
        {"a colon and seven hex digits before binary bytes", std::string(":1F00000\xFF", 9), false},
        {"the eight digits and nothing more", ":1F00000a", true},
        {"seven digits and nothing more", ":1F00000", false},
        {"a lone colon", ":", false},
        {"a colon and binary bytes", std::string(":\x80\x01\x02", 4), false},
        {"an empty text", "", false},
        {"digits without the colon", "10000000\n", false},
        {"a blank before the colon", " :10000000", false},  // the caller passes blanks over first
    };
    for (const Case& c : cases)
        EXPECT_EQ(opens_record(c.bytes), c.opens) << c.name;
}

TEST(IntelHex, FaultsThatNoLineHolds) {
    // An empty file, or one of nothing but a byte-order mark and blanks, has no
    // line 0 to blame.
    for (const std::string& text : {std::string(), std::string("\xEF\xBB\xBF")}) {
        // Neither text holds a line, so the reader has no line number to give.
        const LoadedContents contents = read(text);
        ASSERT_FALSE(contents.ok);
        EXPECT_EQ(contents.fault.place, FaultPlace::None);
        EXPECT_EQ(describe_fault(contents.fault), "the file ends without an end-of-file record (:00000001FF)");
    }
    const LoadedContents blanks = read(" \n\n");
    ASSERT_FALSE(blanks.ok);
    EXPECT_EQ(describe_fault(blanks.fault), "line 2: the file ends without an end-of-file record (:00000001FF)");
}

}  // namespace

}  // namespace vantrel
