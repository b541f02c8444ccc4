// Telling the inputs apart by content: raw bytes passed through untouched,
// ELF and Intel HEX converted, and a malformed one never taken as raw.
#include "format/firmware_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "elf_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(ConvertInput, RawBytesPassThroughWithoutACopy) {
    const Bytes raw = {0x00, 0x00, 0x01, 0x20, 0x09, 0x30, 0x00, 0x11, 0x3A};
    const ConvertedInput input = convert_input(raw.data(), raw.size());
    EXPECT_EQ(input.format, InputFormat::Raw);
    EXPECT_TRUE(input.ok);
    EXPECT_EQ(input.data(), raw.data());
    EXPECT_EQ(input.size(), raw.size());
    EXPECT_FALSE(input.has_address);
}

TEST(ConvertInput, EmptyFileIsRaw) {
    const ConvertedInput input = convert_input(nullptr, 0);
    EXPECT_EQ(input.format, InputFormat::Raw);
    EXPECT_TRUE(input.ok);
    EXPECT_EQ(input.size(), 0u);
}

TEST(ConvertInput, IntelHexIsDecoded) {
    const Bytes hex = text_bytes(":020000041100E9\r\n:0830000000000120093000115D\r\n:00000001FF\r\n");
    const ConvertedInput input = convert_input(hex.data(), hex.size());
    EXPECT_EQ(input.format, InputFormat::IntelHex);
    ASSERT_TRUE(input.ok) << describe_fault(input.fault);
    EXPECT_TRUE(input.has_address);
    EXPECT_EQ(input.load_address, 0x11003000u);
    EXPECT_EQ(Bytes(input.data(), input.data() + input.size()),
              (Bytes{0x00, 0x00, 0x01, 0x20, 0x09, 0x30, 0x00, 0x11}));
}

TEST(ConvertInput, ElfIsConverted) {
    TestElf elf;
    elf.sections = {{".text", kProgBits, kAlloc, 0x11003000, byte_run(6, 1)}};
    elf.segments = {{kLoad, 0x11003000, 0x11003000, 0, 1, 0}};
    const Bytes file = build_elf(elf).bytes;
    const ConvertedInput input = convert_input(file.data(), file.size());
    EXPECT_EQ(input.format, InputFormat::Elf);
    ASSERT_TRUE(input.ok) << describe_fault(input.fault);
    EXPECT_EQ(input.load_address, 0x11003000u);
    EXPECT_EQ(Bytes(input.data(), input.data() + input.size()), byte_run(6, 1));
}

TEST(ConvertInput, MalformedFilesAreRefusedNotPackedRaw) {
    struct Case {
        std::string name;
        Bytes bytes;
        InputFormat format;
        std::string fault;
    };
    const Case cases[] = {
        {"ELF cut inside its header",
         {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
         InputFormat::Elf,
         "offset 0x12: the file ends inside the 52-byte ELF32 header"},
        {"Intel HEX with a bad checksum", text_bytes(":0400000001020304F3\n:00000001FF\n"), InputFormat::IntelHex,
         "line 1: the checksum is 0xF3, the record's bytes give 0xF2"},
        {"Intel HEX damaged in its second character", text_bytes(":G400000001020304F2\n:00000001FF\n"),
         InputFormat::IntelHex, "line 1: column 2: 'G' is not a hex digit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertedInput input = convert_input(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(input.format, c.format);
        EXPECT_FALSE(input.ok);
        EXPECT_EQ(describe_fault(input.fault), c.fault);
        EXPECT_EQ(input.size(), 0u);
    }
}

TEST(ConvertInput, RecognisesByContentOnly) {
    struct Case {
        std::string name;
        Bytes bytes;
        InputFormat format;
    };
    const Case cases[] = {
        {"ELF magic", {0x7F, 'E', 'L', 'F'}, InputFormat::Elf},
        {"three bytes of the ELF magic", {0x7F, 'E', 'L'}, InputFormat::Raw},
        {"a HEX record", text_bytes(":00000001FF"), InputFormat::IntelHex},
        {"a colon before binary bytes", {':', 0x80, 0x00}, InputFormat::Raw},
        {"a vector table", {0x00, 0x80, 0x00, 0x20, 0x41, 0x30, 0x00, 0x11}, InputFormat::Raw},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recognise_input(c.bytes.data(), c.bytes.size()), c.format) << c.name;
}

// The head of a file says "raw" only when the whole file is raw, and says it
// for the raw binaries a user packs every day.
TEST(RawFromHead, NeverCallsRawWhatTheWholeFileIsNot) {
    Bytes padded_hex(5000, '\n');
    const Bytes record = text_bytes(":00000001FF\n");
    padded_hex.insert(padded_hex.end(), record.begin(), record.end());
    Bytes colon_text = text_bytes(":");
    colon_text.resize(6000, 'x');  // text after a lone ':' claims HEX too
    Bytes colon_binary = colon_text;
    colon_binary.back() = 0x80;  // ...unless a byte far on is not text
    const Bytes byte_order_mark_hex = text_bytes("\xEF\xBB\xBF:00000001FF\n");
    TestElf elf;
    elf.sections = {{".text", kProgBits, kAlloc, 0x11003000, byte_run(64, 1)}};
    elf.segments = {{kLoad, 0x11003000, 0x11003000, 0, 1, 0}};
    Bytes vector_table = {0x00, 0x80, 0x00, 0x20, 0x41, 0x30, 0x00, 0x11};
    vector_table.resize(9000, 0x5A);
    const Bytes line_ends_then_binary = {'\r', '\n', '\n', 0x00, 0x01};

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool whole_is_raw = recognise_input(c.whole.data(), c.whole.size()) == InputFormat::Raw;
        const size_t usual = std::min(c.whole.size(), kRecognitionHead);
        EXPECT_EQ(raw_from_head(c.whole.data(), usual, c.whole.size()), c.raw_from_first_4096);
        // Every head, the usual one and shorter ones down to nothing.
        for (size_t head : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, usual}) {
            if (head > c.whole.size()) continue;
            if (raw_from_head(c.whole.data(), head, c.whole.size())) {
                EXPECT_TRUE(whole_is_raw) << "a head of " << head << " bytes called it raw";
            }
        }
        EXPECT_EQ(raw_from_head(c.whole.data(), c.whole.size(), c.whole.size()), whole_is_raw) << "the whole file";
    }
}

TEST(ConvertInput, FormatNames) {
    EXPECT_STREQ(input_format_name(InputFormat::Raw), "raw");
    EXPECT_STREQ(input_format_name(InputFormat::Elf), "ELF");
    EXPECT_STREQ(input_format_name(InputFormat::IntelHex), "Intel HEX");
}

}  // namespace
