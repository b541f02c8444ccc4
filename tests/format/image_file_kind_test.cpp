// Telling a download image, valid or damaged, from a file that cannot be one:
// the linker's files, text, files too small, and bytes with no boot message.
#include "format/image_file_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "format/layout.h"
#include "test_image.h"

namespace vantrel {

namespace {

ImageFileKind kind_of(const Bytes& bytes) {
    MemoryBytes source(bytes.data(), bytes.size());
    return identify_image_file(source);
}

Bytes from_text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Any one byte of the record damaged, to any value, leaves an image that is
// reported as damaged, never one refused as no image at all.
TEST(ImageFileKind, ADamagedRecordIsStillAnImage) {
    const Bytes sound = build_image(demo_contents());
    ASSERT_EQ(kind_of(sound), ImageFileKind::DownloadImage);
    for (size_t byte = 0; byte < kBootMessageSize; ++byte) {
        for (const uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x5A}}) {
            Bytes damaged = sound;
            damaged[kBootMessageOffset + byte] = value;
            EXPECT_EQ(kind_of(damaged), ImageFileKind::DownloadImage) << "byte " << byte << " set to " << +value;
        }
    }
}

TEST(ImageFileKind, AnImageCutShortIsAnImageWhileItHoldsItsRecord) {
    const Bytes sound = build_image(demo_contents());
    const size_t record_end = kBootMessageOffset + kBootMessageSize;
    EXPECT_EQ(kind_of(Bytes(sound.begin(), sound.begin() + record_end)), ImageFileKind::DownloadImage);
    EXPECT_EQ(kind_of(Bytes(sound.begin(), sound.begin() + record_end - 1)), ImageFileKind::TooSmall);
    EXPECT_EQ(kind_of(Bytes(sound.begin(), sound.begin() + 1)), ImageFileKind::TooSmall);
    EXPECT_EQ(kind_of(Bytes()), ImageFileKind::TooSmall);
}

// boot2 may be anything, text too (the demo's is): the record decides.
TEST(ImageFileKind, ATextBoot2WithARecordIsAnImage) {
    ImageContents contents = demo_contents();
    contents.boot2 = from_text(std::string(6000, 'b'));
    EXPECT_EQ(kind_of(build_image(contents)), ImageFileKind::DownloadImage);
}

TEST(ImageFileKind, RecordsThatAreNoBootMessage) {
    const Bytes sound = build_image(demo_contents());
    const struct {
        const char* name;
        uint8_t fill;  // every byte of the record
    } cases[] = {
        {"all 0, whose checksum matches", 0x00},  // the gap a linker fills with 0
        {"erased flash", 0xFF},
        {"one repeated byte", 0x5A},
    };
    for (const auto& c : cases) {
        Bytes image = sound;
        std::fill(image.begin() + kBootMessageOffset, image.begin() + kBootMessageOffset + kBootMessageSize, c.fill);
        EXPECT_EQ(kind_of(image), ImageFileKind::NoBootMessage) << c.name;
    }
    EXPECT_EQ(kind_of(pattern_bytes(0x4000, 7)), ImageFileKind::NoBootMessage) << "a raw program";
}

TEST(ImageFileKind, TheLinkersFilesAndTextAreNamed) {
    Bytes elf = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0x28, 0};  // ET_EXEC, little-endian
    elf.resize(0x4000, 0);
    EXPECT_EQ(kind_of(elf), ImageFileKind::ElfExecutable);
    elf[16] = 1;  // ET_REL: an object file
    EXPECT_EQ(kind_of(elf), ImageFileKind::ElfFile);
    elf[5] = 2;  // big-endian: e_type's low byte comes second
    elf[16] = 0;
    elf[17] = 2;
    EXPECT_EQ(kind_of(elf), ImageFileKind::ElfExecutable);

    EXPECT_EQ(kind_of(from_text(":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n")),
              ImageFileKind::IntelHex);
    EXPECT_EQ(kind_of(from_text(std::string(20000, 'x'))), ImageFileKind::Text);
    EXPECT_EQ(kind_of(from_text("S00F000068656C6C6F202020202000003C\n")), ImageFileKind::SRecord);
    EXPECT_EQ(kind_of(from_text("a short text file\r\n")), ImageFileKind::Text) << "text before too small";
    EXPECT_EQ(kind_of(from_text("a few bytes\n")), ImageFileKind::TooSmall) << "too few to call them text";
    std::string utf16 = "\xff\xfe";  // a byte-order mark, then "notes" again and again
    for (int i = 0; i < 5000; ++i) utf16 += std::string("n\0o\0t\0e\0s\0\n\0", 12);
    EXPECT_EQ(kind_of(from_text(utf16)), ImageFileKind::Text) << "UTF-16 text";
}

TEST(ImageFileKind, NamesAreArticledNouns) {
    EXPECT_STREQ(image_file_kind_name(ImageFileKind::ElfExecutable), "an ELF executable");
    EXPECT_STREQ(image_file_kind_name(ImageFileKind::ElfFile), "an ELF file");
    EXPECT_STREQ(image_file_kind_name(ImageFileKind::IntelHex), "an Intel HEX file");
    EXPECT_STREQ(image_file_kind_name(ImageFileKind::Text), "a text file");
    EXPECT_STREQ(image_file_kind_name(ImageFileKind::DownloadImage), "");
}

}  // namespace

}  // namespace vantrel
