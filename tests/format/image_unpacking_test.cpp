// Tests of unpacking: the programs come back as the packer read them, boot2
// and the third image up to their last byte that is not 0xFF.
#include "format/image_unpacking.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_image.h"

namespace vantrel {

namespace {

// An image and what unpacking it gives, each file's bytes taken out whole.
struct Unpacked {
    Bytes image;
    Unpacking unpacking;

    explicit Unpacked(Bytes bytes)
        : image(std::move(bytes)), unpacking(unpack_image(inspect_image(image.data(), image.size()))) {}

    const UnpackedFile* file(const std::string& name) const {
        for (const UnpackedFile& file : unpacking.files)
            if (file.name == name) return &file;
        return nullptr;
    }
    Bytes bytes(const std::string& name) const {
        const UnpackedFile* found = file(name);
        EXPECT_NE(found, nullptr) << name;
        return found ? unpacked_bytes(*found, image.data()) : Bytes();
    }
};

TEST(ImageUnpacking, GivesBackThePackerInputs) {
    ImageContents contents = demo_contents();
    contents.programs[0].bytes = pattern_bytes(20003, 21);                // XIP, with a partial last word
    contents.programs[1].bytes = pattern_bytes(10001, 22);
    contents.programs[1].load_address = 0x00400000;                       // not XIP: stored as read
    const Unpacked unpacked(build_image(contents));

    EXPECT_TRUE(unpacked.unpacking.skipped.empty());
    ASSERT_EQ(unpacked.unpacking.files.size(), 4u);
    ASSERT_TRUE(unpacked.file("app1.bin") && unpacked.file("app2.bin") && unpacked.file("boot2.bin") &&
                unpacked.file("third.bin"));
    EXPECT_EQ(unpacked.bytes("app1.bin"), contents.programs[0].bytes);
    EXPECT_NE(unpacked.file("app1.bin")->origin.find("XIP word order undone"), std::string::npos);
    EXPECT_EQ(unpacked.bytes("app2.bin"), contents.programs[1].bytes);
    EXPECT_EQ(unpacked.file("app2.bin")->origin.find("XIP"), std::string::npos);
    EXPECT_EQ(unpacked.bytes("boot2.bin"), contents.boot2);
    EXPECT_EQ(unpacked.bytes("third.bin"), contents.third);
}

TEST(ImageUnpacking, ListsFilesInTheOrderOfItsNames) {
    const Unpacked unpacked(build_image(demo_contents()));
    ASSERT_EQ(unpacked.unpacking.files.size(), std::size(kUnpackedNames));
    for (size_t i = 0; i < unpacked.unpacking.files.size(); ++i)
        EXPECT_EQ(unpacked.unpacking.files[i].name, kUnpackedNames[i]);
}

// The extraction takes an XIP program out in pieces of whole words: every
// split gives the same bytes as the whole at once.
TEST(ImageUnpacking, RestoresAnXipProgramPieceByPiece) {
    ImageContents contents = demo_contents();
    contents.programs[0].bytes = pattern_bytes(20003, 24);
    const Unpacked unpacked(build_image(contents));
    const UnpackedFile& app1 = *unpacked.file("app1.bin");
    for (size_t piece : {size_t{4}, size_t{8}, size_t{4096}, size_t{20000}}) {
        SCOPED_TRACE(piece);
        Bytes joined;
        for (uint64_t at = 0; at < app1.size; at += piece) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(piece, app1.size - at));
            Bytes stored(unpacked.image.begin() + app1.offset + at, unpacked.image.begin() + app1.offset + at + length);
            restore_unpacked_bytes(app1, stored.data(), stored.size());
            joined.insert(joined.end(), stored.begin(), stored.end());
        }
        EXPECT_EQ(joined, contents.programs[0].bytes);
    }
}

TEST(ImageUnpacking, DropsTrailingFillOfBoot2AndTheThirdImage) {
    ImageContents contents = demo_contents();
    contents.boot2.insert(contents.boot2.end(), 7, 0xFF);
    contents.third.insert(contents.third.begin(), 3, 0xFF);  // leading 0xFF bytes in its sector stay
    contents.third.insert(contents.third.end(), 9, 0xFF);
    const Unpacked unpacked(build_image(contents));
    EXPECT_EQ(unpacked.bytes("boot2.bin"), Bytes(contents.boot2.begin(), contents.boot2.end() - 7));
    EXPECT_EQ(unpacked.bytes("third.bin"), Bytes(contents.third.begin(), contents.third.end() - 9));
}

// Whole sectors of 0xFF in front of the third image look like fill: it is
// taken from the sector that holds its first byte that is not 0xFF.
TEST(ImageUnpacking, AThirdImageStartsAtItsFirstSectorWithData) {
    ImageContents contents = demo_contents();
    const Bytes data = contents.third;
    contents.third.assign(2 * 4096 + 10, 0xFF);
    contents.third.insert(contents.third.end(), data.begin(), data.end());
    const Unpacked unpacked(build_image(contents));
    EXPECT_EQ(unpacked.file("third.bin")->offset, contents.third_offset + 2 * 4096u);
    EXPECT_EQ(unpacked.bytes("third.bin"), Bytes(contents.third.begin() + 2 * 4096, contents.third.end()));
}

TEST(ImageUnpacking, WritesOnlyWhatTheImageHolds) {
    ImageContents contents;
    contents.programs.push_back({pattern_bytes(100, 23), 0x3000, 0x11003000});
    const Unpacked unpacked(build_image(contents));
    ASSERT_EQ(unpacked.unpacking.files.size(), 2u);
    EXPECT_TRUE(unpacked.bytes("boot2.bin").empty());
    EXPECT_EQ(unpacked.bytes("app1.bin"), contents.programs[0].bytes);
    EXPECT_EQ(unpacked.file("app2.bin"), nullptr);
    EXPECT_EQ(unpacked.file("third.bin"), nullptr);
}

TEST(ImageUnpacking, SkipsAProgramThatRunsPastTheEndOfTheFile) {
    Bytes image = build_image(demo_contents());
    image.resize(0x11000);
    const Unpacked unpacked(image);
    EXPECT_NE(unpacked.file("app1.bin"), nullptr);
    EXPECT_EQ(unpacked.file("app2.bin"), nullptr);
    ASSERT_EQ(unpacked.unpacking.skipped.size(), 1u);
    EXPECT_NE(unpacked.unpacking.skipped[0].find("app2.bin: entry 1 (APP2) A copy runs past the end"),
              std::string::npos);
}

}  // namespace

}  // namespace vantrel
