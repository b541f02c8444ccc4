// The S-record reader: records of every data and end type decoded to their
// bytes, counts checked, and a table of malformed files each refused with
// its line and what is wrong.
#include "format/srecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/firmware_input.h"

namespace vantrel {

namespace {

// Passes the text by pointer and length without a terminator, so the reader has to stop at the
// length it is given.
LoadedContents read(const std::string& text) {
    return read_srecord(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The S5 line counts data records alone: it says 3 for the S1, S2 and S3 lines and leaves out the
// header before them and itself.
TEST(SRecord, DataOfEveryAddressWidthIsPlacedAtItsAddress) {
    // S1 at 0x1000, S2 at 0x001002, S3 at 0x00001004: one run of six bytes.
    const LoadedContents c = read(
        "S00600004844521B\n"
        "S1051000AABB85\n"
        "S206001002CCDD3E\n"
        "S30700001004EEFFF7\n"
        "S5030003F9\n"
        "S9030000FC\n");
    ASSERT_TRUE(c.ok) << describe_fault(c.fault);
    EXPECT_TRUE(c.has_address);
    // The load address is the lowest data address. The address 0 in the S9 line does not change
    // it.
    EXPECT_EQ(c.load_address, 0x1000u);
    EXPECT_EQ(c.bytes, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
}

TEST(SRecord, GapsAreZeroAndLinesMayHaveBlanksAndPadding) {
    const LoadedContents c = read("\xEF\xBB\xBF \t\r\nS1051000AABB85 \r\n\n \nS1041004CC1B\t\r\nS9030000FC\r\n\x1A\x1A");
    ASSERT_TRUE(c.ok) << describe_fault(c.fault);
    EXPECT_EQ(c.bytes, (std::vector<uint8_t>{0xAA, 0xBB, 0, 0, 0xCC}));
    // A file of a header and an end record loads nothing.
    const LoadedContents empty = read("S0030000FC\nS70500000000FA\n");
    ASSERT_TRUE(empty.ok) << describe_fault(empty.fault);
    EXPECT_FALSE(empty.has_address);
}

TEST(SRecord, AFileMayEndWithoutAnEndRecordAndLinesWithACrAlone) {
    // What a converter with no start address writes, and objcopy reads.
    for (const char* text : {"S1051000AABB85\n", "S1051000AABB85", "S00600004844521B\rS1051000AABB85\r"}) {
        // The three texts end with an LF, with no line end at all, and with CR alone as the line
        // end; each must give the same two bytes.
        const LoadedContents c = read(text);
        ASSERT_TRUE(c.ok) << describe_fault(c.fault);
        EXPECT_EQ(c.load_address, 0x1000u);
        EXPECT_EQ(c.bytes, (std::vector<uint8_t>{0xAA, 0xBB}));
    }
}

TEST(SRecord, MalformedFilesAreRefusedWithTheLine) {
    const struct {
        const char* text;
        const char* fault;
    } cases[] = {
        {"S1051000AABB85\n:00000001FF\n", "line 2: a record starts with 'S', this line starts with ':'"},
        {"S1051000AABB84\nS9030000FC\n", "line 1: the checksum is 0x84, the record's bytes give 0x85"},
        {"S1061000AABB8F\nS9030000FC\n", "line 1: the record's count gives 6 bytes after it, the line holds 5"},
        {"S1011000EE\n", "line 1: the record's count gives 1 byte after it, the line holds 3"},
        {"S1051000AABG8F\nS9030000FC\n", "line 1: column 12: 'G' is not a hex digit"},
        {"S1051000AABB8\nS9030000FC\n", "line 1: a record's hex digits come in pairs; this one has 11 (an odd number)"},
        {"S4051000AABB8F\n", "line 1: S4 is not a record type in use"},
        // A record line that begins with a blank: objcopy refuses the file or
        // drops the line, srec_cat drops it with a warning.
        {"S00600004844521B\r\n S1051000AABB85\r\nS9030000FC\r\n",
         "line 2: column 1: byte 0x20 before the record: a record starts its line (tools disagree on a line that "
         "begins with a blank)"},
        {"S1051000AABB85\n\tS1041004CC1B\nS9030000FC\n", "line 2: column 1: byte 0x09 before the record: a record "
         "starts its line (tools disagree on a line that begins with a blank)"},
        {"\xEF\xBB\xBF S1051000AABB85\n", "line 1: column 1: byte 0x20 before the record: a record starts its line "
         "(tools disagree on a line that begins with a blank)"},
        {"S1051000AABB85\r\n S9030000FC\r\n", "line 2: column 1: byte 0x20 before the record: a record starts its "
         "line (tools disagree on a line that begins with a blank)"},
        {"SX051000AABB8F\n", "line 1: column 2: 'X' is not a record type (0 to 9)"},
        {"S30300FC\n", "line 1: an S3 record needs at least 12 hex digits (count, address, checksum), this one has 6"},
        {"S1051000AABB85\nS5030002FA\nS9030000FC\n", "line 2: the count record says 2 data records, the file has 1 before it"},
        {"S1051000AABB85\nS9030000FC\nS1051000AABB85\n",
         "line 3: column 1: 'S' after the end record, where only blanks, NUL and 0x1A bytes may follow"},
        {"S1051000AABB85\nS1041001CC1E\nS9030000FC\n",
         "line 2: data at 0x00001001 falls on bytes that line 1 already fill (0x00001000-0x00001001)"},
        {"S307FFFFFFFFAABB97\nS70500000000FA\n", "line 1: data at 0xffffffff with 2 bytes runs past 0xffffffff"},
        {"S9040000AA51\n", "line 1: an end record (S9) carries no data, this one has 1 byte"},
    };
    for (const auto& c : cases) {
        const LoadedContents contents = read(c.text);
        EXPECT_FALSE(contents.ok) << c.text;
        EXPECT_EQ(describe_fault(contents.fault), c.fault) << c.text;
    }
}

TEST(SRecord, IsRecognisedByContentAndNamedSrec) {
    const std::string text = "S1051000AABB85\nS9030000FC\n";
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(recognise_input(data, text.size()).format, FileFormat::SRecord);
    EXPECT_STREQ(file_format_name(FileFormat::SRecord), "S-record");
    // Has no value until the keyword is found, so the next check is an ASSERT_ that ends the test
    // before named could be read unset.
    FileFormat named;
    ASSERT_TRUE(file_format_from_keyword("srec", &named));
    EXPECT_EQ(named, FileFormat::SRecord);
    // No format is passed, so convert_input() has to recognise the S-records itself before it can
    // give their load address.
    const ConvertedInput input = convert_input(data, text.size());
    ASSERT_TRUE(input.ok);
    EXPECT_EQ(input.load_address, 0x1000u);
    // A binary that opens with "S" and a digit but no record head is raw.
    const uint8_t binary[] = {'S', '1', 0x00, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50};
    // The array has no terminating NUL, so sizeof gives exactly its nine bytes. Its third byte is
    // 0x00 where a record would have a hex digit.
    EXPECT_TRUE(recognise_input(binary, sizeof binary).raw());
}

}  // namespace

}  // namespace vantrel
