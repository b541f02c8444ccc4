// Tests of unpacking: the programs come back as the packer read them, boot2
// and the third image up to their last byte that is not 0xFF.
#include "format/image_unpacking.h"

#include <gtest/gtest.h>

#include "test_image.h"

namespace {

const UnpackedFile* find_file(const Unpacking& unpacked, const std::string& name) {
    for (const UnpackedFile& file : unpacked.files)
        if (file.name == name) return &file;
    return nullptr;
}

Unpacking unpack(const Bytes& image) {
    return unpack_image(inspect_image(image.data(), image.size()), image.data(), image.size());
}

TEST(ImageUnpacking, GivesBackThePackerInputs) {
    ImageContents contents = demo_contents();
    contents.programs[0].bytes = pattern_bytes(20003, 21);                // XIP, with a partial last word
    contents.programs[1].bytes = pattern_bytes(10001, 22);
    contents.programs[1].load_address = 0x00400000;                       // not XIP: stored as read
    const Bytes image = build_image(contents);
    const Unpacking unpacked = unpack(image);

    EXPECT_TRUE(unpacked.skipped.empty());
    ASSERT_EQ(unpacked.files.size(), 4u);
    const UnpackedFile* app1 = find_file(unpacked, "app1.bin");
    const UnpackedFile* app2 = find_file(unpacked, "app2.bin");
    const UnpackedFile* boot2 = find_file(unpacked, "boot2.bin");
    const UnpackedFile* third = find_file(unpacked, "third.bin");
    ASSERT_TRUE(app1 && app2 && boot2 && third);
    EXPECT_EQ(app1->bytes, contents.programs[0].bytes);
    EXPECT_NE(app1->origin.find("XIP word order undone"), std::string::npos);
    EXPECT_EQ(app2->bytes, contents.programs[1].bytes);
    EXPECT_EQ(app2->origin.find("XIP"), std::string::npos);
    EXPECT_EQ(boot2->bytes, contents.boot2);
    EXPECT_EQ(third->bytes, contents.third);
}

TEST(ImageUnpacking, DropsTrailingFillOfBoot2AndTheThirdImage) {
    ImageContents contents = demo_contents();
    contents.boot2.insert(contents.boot2.end(), 7, 0xFF);
    contents.third.insert(contents.third.begin(), 3, 0xFF);  // leading 0xFF bytes in its sector stay
    contents.third.insert(contents.third.end(), 9, 0xFF);
    const Unpacking unpacked = unpack(build_image(contents));
    EXPECT_EQ(find_file(unpacked, "boot2.bin")->bytes, Bytes(contents.boot2.begin(), contents.boot2.end() - 7));
    EXPECT_EQ(find_file(unpacked, "third.bin")->bytes, Bytes(contents.third.begin(), contents.third.end() - 9));
}

TEST(ImageUnpacking, WritesOnlyWhatTheImageHolds) {
    ImageContents contents;
    contents.programs.push_back({pattern_bytes(100, 23), 0x3000, 0x11003000});
    const Unpacking unpacked = unpack(build_image(contents));
    ASSERT_EQ(unpacked.files.size(), 2u);
    EXPECT_TRUE(find_file(unpacked, "boot2.bin")->bytes.empty());
    EXPECT_EQ(find_file(unpacked, "app1.bin")->bytes, contents.programs[0].bytes);
    EXPECT_EQ(find_file(unpacked, "app2.bin"), nullptr);
    EXPECT_EQ(find_file(unpacked, "third.bin"), nullptr);
}

TEST(ImageUnpacking, SkipsAProgramThatRunsPastTheEndOfTheFile) {
    Bytes image = build_image(demo_contents());
    image.resize(0x11000);
    const Unpacking unpacked = unpack(image);
    EXPECT_NE(find_file(unpacked, "app1.bin"), nullptr);
    EXPECT_EQ(find_file(unpacked, "app2.bin"), nullptr);
    ASSERT_EQ(unpacked.skipped.size(), 1u);
    EXPECT_NE(unpacked.skipped[0].find("app2.bin: entry 1 (APP2) A copy runs past the end"), std::string::npos);
}

}  // namespace
