// Tests of the JSON rendering: strings escaped so that any path stays valid
// JSON, and the report's facts at the places a build script reads them.
#include "tool/image_info_json.h"

#include <gtest/gtest.h>

#include "json_reader.h"
#include "test_image.h"

namespace {

// Renders inspection reports as JSON and checks the result, string escaping by exact text and
// whole reports by reading them back. The render helper runs inspect_image, render_json and
// parse_json in turn, so the report tests look values up by key and do not depend on layout or
// spacing. They start from the image that build_image makes of demo_contents, and some damage or
// shorten it first to reach the failure output.
TEST(ImageInfoJson, EscapesStrings) {
    const struct {
        // A std::string can hold the nul case, built with an explicit length of 5 so that the x
        // after the nul is kept.
        std::string in;
        std::string out;
    } cases[] = {
        {"", "\"\""},
        {"flash.bin", "\"flash.bin\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\ttab\r", "\"line\\nnext\\ttab\\r\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1f\x7f", "\"\\u001f\x7f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"gbk \xb5\xda", "\"gbk \\ufffd\\ufffd\""},       // not UTF-8
        {"\xc0\x80", "\"\\ufffd\\ufffd\""},               // overlong
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},    // a surrogate
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},               // cut short
    };
    for (const auto& c : cases) {
        // Each byte that is not part of valid UTF-8 is replaced by its own escaped U+FFFD: three
        // for the encoded surrogate, two for the sequence cut short.
        EXPECT_EQ(json_string(c.in), c.out);
        JsonValue parsed;
        std::string error;
        // Parsing the output as well shows that the expected strings in the table are themselves
        // valid JSON.
        EXPECT_TRUE(parse_json(json_string(c.in), parsed, error)) << error;
    }
}

JsonValue render(const Bytes& image, const std::string& name, const Unpacking* unpacked = nullptr) {
    const ImageReport report = inspect_image(image.data(), image.size());
    const std::string text = render_json(report, name, unpacked, "out");
    JsonValue json;
    std::string error;
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(parse_json(text, json, error)) << error << "\n" << text;
    return json;
}

TEST(ImageInfoJson, HoldsTheRecordTheRegionsAndTheVerdict) {
    const Bytes image = build_image(demo_contents());
    const JsonValue json = render(image, "demo \"image\".bin");
    EXPECT_EQ(json["image"].text, "demo \"image\".bin");
    EXPECT_EQ(json["size"].integer(), 0x22000u);
    EXPECT_TRUE(json["valid"].boolean);

    const JsonValue& record = json["boot_message"];
    EXPECT_EQ(record["offset"].integer(), 0x2000u);
    EXPECT_TRUE(record["present"].boolean);
    EXPECT_TRUE(record["ParamCrc32"]["valid"].boolean);
    EXPECT_EQ(record["ParamCrc32"]["stored"].integer(), record["ParamCrc32"]["computed"].integer());
    ASSERT_EQ(record["entries"].items.size(), 2u);

    const JsonValue& app2 = record["entries"][1];
    EXPECT_EQ(app2["index"].integer(), 1u);
    EXPECT_EQ(app2["program"].text, "APP2");
    EXPECT_EQ(app2["Status"].integer(), 1u);
    EXPECT_EQ(app2["status_name"].text, "ActiveAStat");
    EXPECT_EQ(app2["SoftVer"].integer(), 0x8000u);
    EXPECT_TRUE(app2["version_flag"].boolean);
    EXPECT_EQ(app2["A"]["AAddr"].integer(), 0x10000u);
    EXPECT_EQ(app2["A"]["ALen"].integer(), 10000u);
    EXPECT_EQ(app2["A"]["ALoadAddr"].integer(), 0x11010000u);
    EXPECT_TRUE(app2["A"]["xip"].boolean);
    EXPECT_TRUE(app2["A"]["ACheck"]["valid"].boolean);
    // A missing key would give kNull here, not an error.
    EXPECT_EQ(app2["B"].type, JsonValue::Type::Null);

    const JsonValue& regions = json["regions"];
    ASSERT_EQ(regions.items.size(), 12u);
    EXPECT_EQ(regions[4]["kind"].text, "program");
    EXPECT_EQ(regions[4]["offset"].integer(), 0x3000u);
    // The device address is 0x11000000 plus the offset 0x3000, the same relation as APP2's
    // 0x11010000 and 0x10000.
    EXPECT_EQ(regions[4]["device_address"].integer(), 0x11003000u);
    EXPECT_EQ(regions[10]["kind"].text, "third_image");
    // The items of a value that is no array are empty too, so the type is checked as well.
    EXPECT_EQ(json["problems"].type, JsonValue::Type::Array);
    EXPECT_TRUE(json["problems"].items.empty());
    // has() is needed to show absence, because indexing a missing key does not fail.
    EXPECT_FALSE(json.has("extracted"));
}

TEST(ImageInfoJson, ShowsAFailedChecksumWithBothValues) {
    Bytes image = build_image(demo_contents());
    // Byte 5 of APP2, which starts at 0x10000. XOR with 0xFF changes the byte whatever its value
    // was, and the problem is reported at the start of the program, not at the damaged byte.
    image[0x10005] ^= 0xFF;
    const JsonValue json = render(image, "x");
    EXPECT_FALSE(json["valid"].boolean);
    const JsonValue& check = json["boot_message"]["entries"][1]["A"]["ACheck"];
    EXPECT_FALSE(check["valid"].boolean);
    EXPECT_NE(check["stored"].integer(), check["computed"].integer());
    ASSERT_EQ(json["problems"].items.size(), 1u);
    EXPECT_EQ(json["problems"][0]["offset"].integer(), 0x10000u);
}

TEST(ImageInfoJson, MarksWhatCannotBeComputed) {
    Bytes image = build_image(demo_contents());
    // The cut leaves 0x1000 (4096) of APP2's 10000 bytes, too few to compute its checksum, so the
    // computed value is null.
    image.resize(0x11000);
    const JsonValue json = render(image, "x");
    EXPECT_EQ(json["boot_message"]["entries"][1]["A"]["ACheck"]["computed"].type, JsonValue::Type::Null);

    const JsonValue none = render(Bytes(), "empty");
    EXPECT_FALSE(none["boot_message"]["present"].boolean);
    // With no record the entries key is left out altogether, not written as an empty array.
    EXPECT_FALSE(none["boot_message"].has("entries"));
    EXPECT_EQ(none["problems"].items.size(), 1u);
}

TEST(ImageInfoJson, ListsExtractedFiles) {
    const Bytes image = build_image(demo_contents());
    const Unpacking unpacked = unpack_image(inspect_image(image.data(), image.size()), image.data(), image.size());
    const JsonValue json = render(image, "x", &unpacked);
    // The directory is the fixed "out" that render hands to render_json.
    EXPECT_EQ(json["extracted"]["directory"].text, "out");
    ASSERT_EQ(json["extracted"]["files"].items.size(), 4u);
    EXPECT_EQ(json["extracted"]["files"][1]["name"].text, "app1.bin");
    EXPECT_EQ(json["extracted"]["files"][1]["size"].integer(), 20000u);
}

}  // namespace
