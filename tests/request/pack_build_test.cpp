// pack's one sequence over inputs in memory: the image the packing core
// builds, each input's format told or named as from a file, and the
// refusals in the words asked for.
#include "request/pack_build.h"

#include <gtest/gtest.h>

#include <string>

#include "request/option_reader.h"
#include "test_image.h"

namespace vantrel {

namespace {

// Only the address and size of the bytes are put into the input, so the Bytes object has to
// outlive every build that uses it; a temporary passed here would leave the pointer dangling.
void in_memory(PackedInput& input, const char* name, const Bytes& bytes) {
    input.given = true;
    input.path = name;
    input.in_memory = true;
    input.bytes = bytes.data();
    input.size = bytes.size();
}

TEST(PackBuild, BuildsTheDemoLayoutFromMemory) {
    const ImageContents demo = demo_contents();
    PackOptions options;
    options.output = "flash.bin";
    in_memory(options.boot2, "boot2.bin", demo.boot2);
    in_memory(options.app1, "app1.bin", demo.programs[0].bytes);
    in_memory(options.app2, "app2.bin", demo.programs[1].bytes);
    in_memory(options.third, "third.bin", demo.third);
    // Raw files carry no load address, so each program and the third file needs one marked as
    // given.
    options.app1.address_given = options.app2.address_given = options.third.address_given = true;
    // These addresses and APP2's status have to agree with what build_image lays out for the demo
    // contents, since the two images are compared byte for byte.
    options.app1.load_address = 0x11003000;
    options.app2.load_address = 0x11010000;
    options.app2.status = 2;
    options.third.load_address = 0x11020000;
    BuiltImage built;
    const PackRefusal refusal = build_packed_image(options, Wording::CommandLine, OutputCheck(), &built);
    ASSERT_FALSE(refusal.refused()) << refusal.error;
    const Bytes expected = build_image(demo);
    // The size is settled first because the next check reads built.size bytes from the image, and
    // a plain size mismatch is easier to read than two differing byte dumps.
    ASSERT_EQ(built.size, expected.size());
    EXPECT_EQ(Bytes(built.image->data(), built.image->data() + built.size), expected);
}

TEST(PackBuild, PadsAndReadsANamedFormat) {
    const Bytes boot2 = pattern_bytes(100, 1);
    // An Intel HEX data record of four bytes at address 0, then the end record. The record's
    // checksum makes its bytes sum to 0 modulo 256: 04 + 01 + 02 + 03 + 04 is 0x0E, and 0x0E +
    // 0xF2 is 0x100.
    const std::string hex = ":0400000001020304F2\n:00000001FF\n";
    const Bytes app1_text(hex.begin(), hex.end());
    PackOptions options;
    in_memory(options.boot2, "boot2.bin", boot2);
    in_memory(options.app1, "app1.txt", app1_text);
    options.app1.load_address = 0x00100000;  // not XIP
    options.pad_given = true;
    options.pad_to = 0x8000;
    // The same text is packed twice. Told by its content it is HEX and decodes to 4 bytes; named
    // raw it is taken as it stands, all 32 characters of it.
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "named raw" : "told by content");
        // The first member says whether a format was named. When it is false the Raw beside it has
        // no effect, and the content decides.
        options.app1.format = {raw, FileFormat::Raw};
        options.app1.address_given = raw;  // the HEX file carries its own
        BuiltImage built;
        const PackRefusal refusal = build_packed_image(options, Wording::CommandLine, OutputCheck(), &built);
        ASSERT_FALSE(refusal.refused()) << refusal.error;
        ASSERT_EQ(built.size, 0x8000u);
        EXPECT_EQ(built.decision.files[kApp1Input].size, raw ? app1_text.size() : 4u);
        // APP1 starts at 0x3000 in both rounds, so the byte there tells which reading was used:
        // the colon of the text or the first decoded byte.
        EXPECT_EQ(built.image->data()[0x3000], raw ? uint8_t{':'} : uint8_t{0x01});
        // The last byte of the padded image lies past all the contents, so it shows the fill
        // value.
        EXPECT_EQ(built.image->data()[0x7FFF], 0xFF);
    }
}

// One set of options meets three refusals in turn. Each step mends what caused the last refusal so
// that the build gets as far as the next one, which makes the order of the steps matter.
TEST(PackBuild, RefusesInTheWordsAsked) {
    const Bytes boot2 = pattern_bytes(100, 1), app1 = pattern_bytes(100, 2);
    PackOptions options;
    in_memory(options.boot2, "boot2.bin", boot2);
    in_memory(options.app1, "app1.bin", app1);
    BuiltImage built;
    PackRefusal refusal = build_packed_image(options, Wording::Page, OutputCheck(), &built);
    // A missing option is a usage error, while inputs that are complete but cannot be packed, as
    // further down, give kStatusFailed.
    EXPECT_EQ(refusal.status, kStatusUsage);
    EXPECT_EQ(refusal.error,
              "Pack needs APP1 address: APP1 file 'app1.bin' is a raw binary, which carries no load "
              "address");
    refusal = build_packed_image(options, Wording::CommandLine, OutputCheck(), &built);
    // Only the first 23 characters, up to and including the colon, are held to the command line's
    // wording; the reason after them is left open.
    EXPECT_EQ(refusal.error.substr(0, 23), "pack needs --app1-addr:");

    options.app1.address_given = true;
    options.app1.load_address = 0x11003000;
    options.flash_size_given = true;
    // APP1 is placed at 0x3000, as the padding test shows, so a flash that ends at 0x3000 has no
    // room for it.
    options.flash_size = 0x3000;
    refusal = build_packed_image(options, Wording::Page, OutputCheck(), &built);
    EXPECT_EQ(refusal.status, kStatusFailed);
    EXPECT_NE(refusal.error.find("of flash size"), std::string::npos) << refusal.error;

    // The output check runs once the inputs are settled, before the layout.
    options.flash_size_given = false;
    // The text the callback returns becomes the refusal's error word for word. The builds above
    // pass an empty OutputCheck and go without this step.
    refusal = build_packed_image(
        options, Wording::CommandLine,
        [](const std::vector<GivenInput>& given, const std::vector<InputLook>& looks) {
            // Only boot2 and APP1 were given, so the check sees two inputs and one look for each.
            EXPECT_EQ(given.size(), 2u);
            EXPECT_EQ(looks.size(), 2u);
            return std::string("the output is the boot2 file");
        },
        &built);
    EXPECT_EQ(refusal.status, kStatusFailed);
    EXPECT_EQ(refusal.error, "the output is the boot2 file");
}

}  // namespace

}  // namespace vantrel
