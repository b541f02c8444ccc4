// Tests of the page's C interface, built natively: the reports of an image
// are the shared renderings', its parts unpack's bytes, and pack from bytes
// builds the image and refuses in pack's words, also for what only the page
// can leave out (boot2, APP1, APP2 under a third image).
#include "web/web_api.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "format/image_unpacking.h"
#include "format/record_text.h"
#include "report/inspection_job.h"
#include "report/inspection_json.h"
#include "report/inspection_svg.h"
#include "report/inspection_text.h"
#include "test_image.h"

namespace {

// Drives the C interface in the order the page does: ask for a buffer, copy the bytes in, call
// inspect or pack, then fetch the results with further calls. The interface keeps its state
// between calls, namely the inspected image, the pack inputs and fields, the last error and the
// built file, so a new pack setup begins with vantrel_pack_clear. Expected values come from
// calling the inspection, rendering and image building functions directly on the same bytes.
// Several tests check which part of that state a call replaces and which it must leave alone.
void give_image(const Bytes& image) {
    uint8_t* at = vantrel_image_buffer(static_cast<uint32_t>(image.size()));
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(at, nullptr);
    // An empty vector may return a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!image.empty()) std::memcpy(at, image.data(), image.size());
}

// Slots are 0 for boot2, 1 for APP1, 2 for APP2 and 3 for the third image. The call only reserves
// room under a name; the contents count once they are copied in, before a summary or a pack is
// asked for.
void give_input(uint32_t slot, const char* name, const Bytes& bytes) {
    uint8_t* at = vantrel_pack_input(slot, name, static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(at, nullptr);
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
}

// A field of the page, under the option it stands for; fails the test when
// the field alone is refused.
void give_field(const char* option, const char* value) {
    ASSERT_EQ(vantrel_pack_option(option, value), 0) << option << " " << value << ": " << vantrel_error();
}

// The image written as records, as pack --format writes it.
Bytes as_records(const Bytes& image, FileFormat format, uint32_t base) {
    RecordWriter writer(format, image.data(), image.size(), base);
    Bytes text, piece(4096);
    // The writer hands out the text in pieces of up to 4096 bytes and ends with a 0, so only the
    // part really written is appended.
    while (size_t written = writer.write(piece.data(), piece.size()))
        text.insert(text.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(written));
    // The size the writer announces must match what it produced piece by piece.
    EXPECT_EQ(text.size(), writer.text_size());
    return text;
}

bool starts_with(const std::string& text, const std::string& head) {
    // No length check is needed: compare cuts the range at the end of the text, and a text shorter
    // than the head then compares unequal.
    return text.compare(0, head.size(), head) == 0;
}

TEST(WebApi, InspectsWithTheSharedRenderingsAndUnpacksTheParts) {
    Bytes image = build_image(demo_contents());
    // One bit inside the stored APP1, which begins at 0x3000, so the reports have a problem to
    // show.
    image[0x3004] ^= 0x10;  // APP1's checksum fails
    give_image(image);
    // Inspecting returns 0 for a valid image, 1 for an invalid one that still has a report, and 2
    // for a file that is not taken as an image at all.
    EXPECT_EQ(vantrel_inspect("flash.bin"), 1);
    const ImageReport report = inspect_image(image.data(), image.size());
    EXPECT_EQ(vantrel_report_json(), render_json(report, "flash.bin", nullptr));
    EXPECT_EQ(vantrel_report_text(), render_text(report, "flash.bin", nullptr));
    EXPECT_EQ(vantrel_report_svg(), render_svg(report, "flash.bin"));

    // The parts are expected although the image is invalid: a failed checksum does not keep the
    // page from offering them.
    const Unpacking parts = unpack_image(report);
    ASSERT_EQ(vantrel_part_count(), parts.files.size());
    for (uint32_t i = 0; i < vantrel_part_count(); ++i) {
        SCOPED_TRACE(parts.files[i].name);
        EXPECT_EQ(vantrel_part_name(i), parts.files[i].name);
        const Bytes expected = unpacked_bytes(parts.files[i], image.data());
        ASSERT_EQ(vantrel_part_size(i), expected.size());
        const uint8_t* part = vantrel_part_bytes(i);  // valid until the next call
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(Bytes(part, part + expected.size()), expected);
    }
    // The count itself is the first index past the end; it must give null and an empty name
    // instead of reading beyond the list.
    EXPECT_EQ(vantrel_part_bytes(vantrel_part_count()), nullptr);
    EXPECT_STREQ(vantrel_part_name(vantrel_part_count()), "");
}

TEST(WebApi, NamesAFileThatCannotBeAnImage) {
    give_image(pattern_bytes(100, 3));
    EXPECT_EQ(vantrel_inspect("short.bin"), 2);
    const Bytes short_file = pattern_bytes(100, 3);
    // MemoryBytes is built on a pointer and a size, so the bytes are held in a named vector that
    // stays alive while the refusal is worked out.
    MemoryBytes short_bytes(short_file.data(), short_file.size());
    // The advice at the end is handed in by the caller, which is how the page can point to its
    // Pack view in a message built by shared code.
    EXPECT_EQ(vantrel_error(), refusal_of_image_file(short_bytes, "short.bin", "pack it in the Pack view"));
    EXPECT_NE(std::string(vantrel_error()).find("; to make an image from a program, pack it in the Pack view"),
              std::string::npos)
        << vantrel_error();
    EXPECT_EQ(std::string(vantrel_error()).rfind("short.bin has 100 bytes, too few for a download image", 0), 0u)
        << vantrel_error();
    // A refused file leaves no report and no parts to show.
    EXPECT_STREQ(vantrel_report_json(), "");
    EXPECT_EQ(vantrel_part_count(), 0u);
}

TEST(WebApi, PacksTheDemoLayoutFromBytes) {
    const ImageContents demo = demo_contents();
    vantrel_pack_clear();
    give_input(0, "boot2.bin", demo.boot2);
    give_input(1, "app1.bin", demo.programs[0].bytes);
    give_input(2, "app2.bin", demo.programs[1].bytes);
    give_input(3, "third.bin", demo.third);
    give_field("--output", "flash.bin");
    give_field("--app1-addr", "0x11003000");
    give_field("--app2-addr", "0x11010000");
    // Only APP2's status is set. The statuses of APP1 and the third image stay on their defaults,
    // which must therefore agree with the demo contents for the bytes to match.
    give_field("--app2-status", "2");
    give_field("--third-addr", "0x11020000");
    ASSERT_EQ(vantrel_pack(), 0) << vantrel_error();
    const Bytes expected = build_image(demo);
    ASSERT_EQ(vantrel_packed_size(), expected.size());
    // The pointer and the size come from separate calls; the size was checked just before, so the
    // range stays inside the built file.
    EXPECT_EQ(Bytes(vantrel_packed_bytes(), vantrel_packed_bytes() + expected.size()), expected);
    // The size follows from the last image: 0x11020000 lies 0x20000 above the base 0x11000000, and
    // 0x2000 bytes from there end at 0x22000, or 139264.
    EXPECT_EQ(std::string(vantrel_pack_map()).rfind("flash.bin: 139264 bytes (0x00022000), two programs\n", 0), 0u);
    const ImageReport report = inspect_image(expected.data(), expected.size());
    // A successful pack also fills the report, with the built image under its output name, without
    // a call to vantrel_inspect.
    EXPECT_EQ(vantrel_report_json(), render_json(report, "flash.bin", nullptr));
    // Success leaves an empty error text.
    EXPECT_STREQ(vantrel_error(), "");
}

// Each field is read by the command line's own reader and refused in the
// page's words: what vantrel_image pack refuses, the page refuses.
TEST(WebApi, RefusesAFieldAsTheCommandLineDoesInThePagesWords) {
    const struct {
        const char* option;
        const char* value;
        const char* error;  // its start
    } cases[] = {
        {"--app1-addr", "11003000", "APP1 address '11003000' is not hexadecimal: "},
        {"--app1-addr", "0x110030000", "APP1 address '0x110030000' is more than 32 bits"},
        {"--app2-status", "300", "APP2 status '300' is above 255"},
        {"--app1-status", "-1", "APP1 status '-1' "},
        {"--base", "11000000", "base address '11000000' is not hexadecimal: "},
        {"--format", "hex", "output format 'hex' is not a format"},
        {"--app1-format", "bin", "APP1 format 'bin' is not a format"},
        {"--pad-to", "1q", "pad to '1q' "},
        {"--dry-run", "", "pack has no field for --dry-run"},
        {"--app3", "x", "pack has no field for --app3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        // Clearing before each row keeps a field from one row out of the next.
        vantrel_pack_clear();
        // Called directly and not through give_field, which would fail the test on a refusal.
        EXPECT_EQ(vantrel_pack_option(c.option, c.value), 2);
        EXPECT_TRUE(starts_with(vantrel_error(), c.error)) << vantrel_error();
        // A field that is no option of pack stands at no field.
        if (starts_with(c.error, "pack has no field"))
            EXPECT_STREQ(vantrel_error_option(), "");
        else
            EXPECT_STREQ(vantrel_error_option(), c.option);
    }
    vantrel_pack_clear();
    // Unlike the positional packer, pack wants the 0x written out: eight bare digits are refused
    // and the message offers the prefixed number instead.
    EXPECT_EQ(vantrel_pack_option("--app1-addr", "11003000"), 2);
    EXPECT_NE(std::string(vantrel_error()).find("did you mean 0x11003000?"), std::string::npos) << vantrel_error();
}

TEST(WebApi, RefusesInPacksRulesWithThePagesWords) {
    const ImageContents demo = demo_contents();
    // One setup of the page: which of the four files are given, which fields are filled in, and
    // the refusal expected from packing them.
    struct Case {
        const char* what;
        bool boot2, app1, app2, third;
        std::vector<std::pair<const char*, const char*>> fields;
        int status;  // of vantrel_pack
        const char* error;
        const char* field;  // the option whose field the error stands at
    };
    // Several rows also fix the order of the checks. With no boot2 and no APP1 the message names
    // both but stands at the boot2 field, and a missing output name is reported before the missing
    // address of a raw APP1.
    const Case cases[] = {
        {"no boot2", false, true, false, false, {{"--app1-addr", "0x11003000"}}, 2, "Pack needs boot2", "--boot2"},
        {"no APP1", true, false, false, false, {}, 2, "Pack needs APP1", "--app1"},
        {"neither", false, false, false, false, {}, 2, "Pack needs boot2 and APP1", "--boot2"},
        {"no output name", true, true, false, false, {}, 2, "Pack needs output name", "--output"},
        {"a third image without APP2",
         true,
         true,
         false,
         true,
         {{"--app1-addr", "0x11003000"}},
         2,
         "third image needs APP2: the third image is packed only with two programs", "--third"},
        {"an APP2 address without APP2",
         true,
         true,
         false,
         false,
         {{"--app1-addr", "0x11003000"}, {"--app2-addr", "0x11010000"}},
         2,
         "APP2 address needs APP2, the program to load there", "--app2-addr"},
        {"an APP2 status without APP2",
         true,
         true,
         false,
         false,
         {{"--app1-addr", "0x11003000"}, {"--app2-status", "2"}},
         2,
         "APP2 status needs APP2, the program it describes", "--app2-status"},
        {"a base for a binary output",
         true,
         true,
         false,
         false,
         {{"--app1-addr", "0x11003000"}, {"--format", "bin"}, {"--base", "0x11000000"}},
         2,
         "base address needs an Intel HEX or S-record output (output format ihex or srec, or a name such as "
         "flash.hex): a binary image carries no address", "--base"},
        {"a raw APP1 without its address",
         true,
         true,
         false,
         false,
         {},
         2,
         "Pack needs APP1 address: APP1 file 'app1.bin' is a raw binary, which carries no load address", "--app1-addr"},
        {"APP1 at another XIP address",
         true,
         true,
         false,
         false,
         {{"--app1-addr", "0x11004000"}},
         1,
         "APP1 load address 0x11004000 is an XIP address other than 0x11003000, where APP1 is stored", "--app1-addr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vantrel_pack_clear();
        // The slot numbers are those of give_input, and the files are the demo's own, so whatever
        // is refused comes from the combination and not from the contents.
        if (c.boot2) give_input(0, "boot2.bin", demo.boot2);
        if (c.app1) give_input(1, "app1.bin", demo.programs[0].bytes);
        if (c.app2) give_input(2, "app2.bin", demo.programs[1].bytes);
        if (c.third) give_input(3, "third.bin", demo.third);
        // All rows but one get an output name, so that its absence does not hide the refusal they
        // are about.
        if (std::string(c.what) != "no output name") give_field("--output", "flash.bin");
        for (const auto& field : c.fields)
            give_field(field.first, field.second);
        // Status 2 stands for inputs that are missing or do not belong together, 1 for a complete
        // set whose layout cannot be built.
        EXPECT_EQ(vantrel_pack(), c.status);
        EXPECT_STREQ(vantrel_error(), c.error);
        EXPECT_STREQ(vantrel_error_option(), c.field);
        // The refused pack itself must leave nothing to download; vantrel_pack_clear alone would
        // not remove a file built earlier.
        EXPECT_EQ(vantrel_packed_size(), 0u);
        EXPECT_STREQ(vantrel_pack_map(), "");
    }
}

// The output's name picks its format unless the format field says it, as
// `vantrel_image pack -o flash.hex` writes Intel HEX.
TEST(WebApi, TheOutputNamePicksTheFormatAsOnTheCommandLine) {
    ImageContents one = demo_contents();
    // Reduces the demo to boot2 and APP1. The third image has to go as well, since it is packed
    // only along with APP2.
    one.programs.resize(1);
    one.third.clear();
    const Bytes image = build_image(one);
    const struct {
        const char* name;
        const char* format;  // the field, or null when left on "from the name"
        bool records;
        // Read only where records is true; the rows with a binary output carry a value here that
        // nothing looks at.
        FileFormat as;
    } cases[] = {
        {"flash.hex", nullptr, true, FileFormat::IntelHex},  {"flash.S37", nullptr, true, FileFormat::SRecord},
        {"flash.bin", nullptr, false, FileFormat::IntelHex}, {"flash.hex", "bin", false, FileFormat::IntelHex},
        {"flash.bin", "srec", true, FileFormat::SRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.format ? c.format : "-"));
        vantrel_pack_clear();
        give_input(0, "boot2.bin", one.boot2);
        give_input(1, "app1.bin", one.programs[0].bytes);
        give_field("--output", c.name);
        give_field("--app1-addr", "0x11003000");
        // Left unset for a null, so that the ending of the name decides. Where both are given the
        // field wins: flash.hex with bin is a plain binary.
        if (c.format) give_field("--format", c.format);
        ASSERT_EQ(vantrel_pack(), 0) << vantrel_error();
        const Bytes packed(vantrel_packed_bytes(), vantrel_packed_bytes() + vantrel_packed_size());
        // No base field is filled in, so the records must start at the default base, 0x11000000.
        EXPECT_EQ(packed, c.records ? as_records(image, c.as, 0x11000000) : image);
    }
    // A *.s19 name asks for S1 records, whose 16-bit addresses the default
    // base does not fit: refused as on the command line.
    vantrel_pack_clear();
    give_input(0, "boot2.bin", one.boot2);
    give_input(1, "app1.bin", one.programs[0].bytes);
    give_field("--output", "flash.s19");
    give_field("--app1-addr", "0x11003000");
    // The fields are accepted one by one, and the refusal comes only from packing, with status 1,
    // when the addresses of the whole image are known.
    EXPECT_EQ(vantrel_pack(), 1);
    EXPECT_NE(std::string(vantrel_error()).find("past 0x0000ffff, the highest address S1 records carry"),
              std::string::npos)
        << vantrel_error();
}

TEST(WebApi, AnImagePackedLeavesThePartsOfTheImageInspected) {
    ImageContents one = demo_contents();
    one.programs.resize(1);
    one.third.clear();
    const Bytes image = build_image(one);
    give_image(image);
    ASSERT_EQ(vantrel_inspect("one.bin"), 0);
    ASSERT_EQ(vantrel_part_count(), 2u);  // boot2.bin, app1.bin

    const ImageContents demo = demo_contents();
    vantrel_pack_clear();
    give_input(0, "boot2.bin", demo.boot2);
    // Differs from the APP1 of the inspected image in size and pattern, so parts taken from the
    // wrong image would show below.
    give_input(1, "app1.bin", pattern_bytes(50000, 9));
    give_field("--output", "flash.bin");
    give_field("--app1-addr", "0x11003000");
    ASSERT_EQ(vantrel_pack(), 0) << vantrel_error();

    // The file built stays while the page judges inputs for the next pack.
    const Bytes built(vantrel_packed_bytes(), vantrel_packed_bytes() + vantrel_packed_size());
    // The copy above is taken first because the buffer belongs to the interface. Clearing, giving
    // another input and summarising it must all leave the built file as it was.
    vantrel_pack_clear();
    give_input(1, "other.bin", pattern_bytes(10, 1));
    vantrel_pack_input_summary(1);
    EXPECT_EQ(Bytes(vantrel_packed_bytes(), vantrel_packed_bytes() + vantrel_packed_size()), built);

    ASSERT_EQ(vantrel_part_count(), 2u);
    // Index 1 still names and sizes the part of the image inspected at the start, not the APP1
    // packed since.
    EXPECT_STREQ(vantrel_part_name(1), "app1.bin");
    ASSERT_EQ(vantrel_part_size(1), one.programs[0].bytes.size());
    // Each call unpacks the part anew: the pointer holds until the next call.
    const uint8_t* part = vantrel_part_bytes(1);
    ASSERT_NE(part, nullptr);
    // Compares the contents too, since a matching name and size could still come with bytes of
    // another image.
    EXPECT_EQ(Bytes(part, part + vantrel_part_size(1)), one.programs[0].bytes);
}

TEST(WebApi, InspectsAnImageGivenAsRecordsAsInfoDoes) {
    const Bytes image = build_image(demo_contents());
    give_image(image);
    ASSERT_EQ(vantrel_inspect("flash.bin"), 0);
    const std::string binary_json = vantrel_report_json();
    // Both record formats carry the same binary image, so the parts must come out as they would
    // from the binary file.
    for (const FileFormat format : {FileFormat::IntelHex, FileFormat::SRecord}) {
        SCOPED_TRACE(file_format_name(format));
        // The name given to the inspection stays flash.bin, so the format has to be told from the
        // contents and not from the ending.
        give_image(as_records(image, format, 0x11000000));
        ASSERT_EQ(vantrel_inspect("flash.bin"), 0) << vantrel_error();
        std::string json = vantrel_report_json();
        const std::string named = std::string("\"format\": \"") + file_format_name(format) + "\"";
        EXPECT_NE(json.find(named), std::string::npos) << json;
        // Records carry addresses, so the text report says where the first byte of the image
        // belongs.
        EXPECT_NE(std::string(vantrel_report_text()).find("byte 0 at 0x11000000"), std::string::npos);
        ASSERT_EQ(vantrel_part_count(), 4u);
        // Parts come in the order boot2, APP1, APP2, third image, which makes index 2 the second
        // program.
        const uint8_t* app2 = vantrel_part_bytes(2);
        ASSERT_NE(app2, nullptr);
        EXPECT_EQ(Bytes(app2, app2 + vantrel_part_size(2)), demo_contents().programs[1].bytes);
    }
    // A well-formed file with four data bytes at address 0. The bytes before the checksum add up
    // to 0x0E, and F2 brings the sum to 0x100, so the refusal cannot come from a damaged record.
    const std::string program = ":0400000001020304F2\n:00000001FF\n";
    give_image(Bytes(program.begin(), program.end()));
    EXPECT_EQ(vantrel_inspect("app.hex"), 2);
    EXPECT_NE(std::string(vantrel_error()).find("app.hex is an Intel HEX file, not a download image"),
              std::string::npos)
        << vantrel_error();
}

TEST(WebApi, SummarisesAnInputAsPackReadsIt) {
    vantrel_pack_clear();
    // An empty slot gives an empty object, so the page gets valid JSON before a file is chosen.
    EXPECT_STREQ(vantrel_pack_input_summary(1), "{}");
    give_input(1, "app1.bin", pattern_bytes(100, 1));
    // Both sides are parsed before comparing, so key order and spacing do not matter. A raw file
    // has no address of its own, hence the null, whereas the HEX file below reports address 0.
    EXPECT_EQ(nlohmann::json::parse(vantrel_pack_input_summary(1)),
              nlohmann::json::parse(R"({"format": "raw", "size": 100, "file_address": null, "problem": null, "field": null})"));
    const std::string hex = ":04000000DEADBEEFC4\n:00000001FF\n";
    give_input(2, "app2.hex", Bytes(hex.begin(), hex.end()));
    EXPECT_EQ(nlohmann::json::parse(vantrel_pack_input_summary(2)),
              nlohmann::json::parse(R"({"format": "Intel HEX", "size": 4, "file_address": 0, "problem": null, "field": null})"));
    // A format chosen for the input is the one its summary reads it as.
    give_field("--app2-format", "raw");
    // The same HEX text now counts as plain bytes, because the chosen format overrides what the
    // contents suggest.
    EXPECT_EQ(nlohmann::json::parse(vantrel_pack_input_summary(2))["format"], "raw");
    // The record from above with its checksum changed from C4 to 00. The sum no longer ends in a
    // zero byte, and the problem names the first line.
    const std::string broken = ":04000000DEADBEEF00\n:00000001FF\n";
    vantrel_pack_clear();
    give_input(2, "app2.hex", Bytes(broken.begin(), broken.end()));
    const nlohmann::json summary = nlohmann::json::parse(vantrel_pack_input_summary(2));
    EXPECT_TRUE(starts_with(summary["problem"].get<std::string>(), "app2.hex: line 1: ")) << summary;
    EXPECT_EQ(summary["field"], "--app2");
}

// A file is judged against its slot as soon as it is chosen, in the page's
// words, and the problem stands at the field to fix: the file's, or the
// address field that contradicts it.
TEST(WebApi, JudgesAnInputAloneAgainstItsSlot) {
    // The first record sets the upper half of the address to 0x1100 and the second supplies the
    // lower half 0x4000, which together give 0x11004000.
    const std::string hex_at_0x11004000 = ":020000041100E9\n:0440000001020304B2\n:00000001FF\n";
    const std::string hex_at_0x11003000 = ":020000041100E9\n:0430000001020304C2\n:00000001FF\n";
    const std::string text = "just some words\n";
    // The length is passed because the first byte is zero: built from the pointer alone, the
    // string would be empty.
    const std::string binary("\x00\x9f\xfe\x01", 4);
    // The boot2 rows ask for raw explicitly, since thousands of letters x would otherwise read as
    // text. They pin the limit from both sides: 8192 bytes fit, 8193 do not.
    const struct {
        const char* what;
        uint32_t slot;
        std::string bytes;
        std::vector<std::pair<const char*, const char*>> fields;
        const char* problem;  // its start, or null when there is none yet
        const char* field;
    } cases[] = {
        {"boot2 of 8192 bytes", 0, std::string(8192, 'x'), {{"--boot2-format", "raw"}}, nullptr, nullptr},
        {"boot2 of 8193 bytes", 0, std::string(8193, 'x'), {{"--boot2-format", "raw"}},
         "boot2 file 'in.bin' has 8193 bytes; at most 8192 (0x00002000) fit before the boot message", "--boot2"},
        {"an empty APP1", 1, "", {}, "APP1 file 'in.bin' is empty: a program of 0 bytes is a broken build", "--app1"},
        {"APP1 linked at another XIP address", 1, hex_at_0x11004000, {},
         "APP1 load address 0x11004000 (from the file 'in.bin') is an XIP address other than 0x11003000", "--app1"},
        {"APP1 given another XIP address", 1, binary, {{"--app1-addr", "0x11004000"}},
         "APP1 load address 0x11004000 is an XIP address other than 0x11003000", "--app1-addr"},
        {"an address field that contradicts the file", 1, hex_at_0x11003000, {{"--app1-addr", "0x11005000"}},
         "APP1 file 'in.bin' is linked to run from 0x11003000 but APP1 address is 0x11005000", "--app1-addr"},
        {"text for APP1", 1, text, {},
         "APP1 file 'in.bin' is a text file, not a program; if it is a raw program all the same, choose raw as "
         "APP1 format",
         "--app1"},
        {"text for APP1 read as raw", 1, text, {{"--app1-format", "raw"}}, nullptr, nullptr},
        {"text read as Intel HEX", 2, text, {{"--app2-format", "ihex"}}, "in.bin: ", "--app2"},
        {"a raw APP2 without its address: left to Pack", 2, binary, {}, nullptr, nullptr},
        {"APP2 at an XIP address that depends on APP1: left to Pack", 2, binary, {{"--app2-addr", "0x11003000"}},
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vantrel_pack_clear();
        // The name is in.bin throughout, so the rows with HEX contents also show that the format
        // is found without help from the ending.
        give_input(c.slot, "in.bin", Bytes(c.bytes.begin(), c.bytes.end()));
        for (const auto& field : c.fields)
            give_field(field.first, field.second);
        const nlohmann::json summary = nlohmann::json::parse(vantrel_pack_input_summary(c.slot));
        // A null problem covers inputs that are fine and those that cannot be judged alone, such
        // as an XIP address for APP2 that depends on how much room APP1 takes. Problem and field
        // must then both be null.
        if (!c.problem) {
            EXPECT_TRUE(summary["problem"].is_null()) << summary;
            EXPECT_TRUE(summary["field"].is_null()) << summary;
            continue;
        }
        ASSERT_TRUE(summary["problem"].is_string()) << summary;
        EXPECT_TRUE(starts_with(summary["problem"].get<std::string>(), c.problem)) << summary;
        // The field is the one to correct: the file when its own contents are at fault, the
        // address when it was typed in and conflicts.
        EXPECT_EQ(summary["field"], c.field);
    }
}

}  // namespace
