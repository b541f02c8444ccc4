// Tests of the inspection's JSON rendering: the report's facts at the places
// a build script reads them.
#include "report/inspection_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "test_image.h"

namespace vantrel {

namespace {

// The rendering parsed; a missing member then reads as null and fails its check.
nlohmann::json render(const Bytes& image, const std::string& name, const Extraction* extraction = nullptr) {
    // The report is made afresh from the bytes on each call, so a test can alter the image or the
    // extraction and render again without carrying anything over.
    const ImageReport report = inspect_image(image.data(), image.size());
    const std::string text = render_json(report, name, extraction);
    // With exceptions turned off, bad JSON comes back as a discarded value, and the failure below
    // can then print the text that did not parse.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << text;
    // Indexing a discarded value by key would throw, while a null one turns into an object when a
    // non-const operator[] is used on it.
    return json.is_discarded() ? nlohmann::json() : json;
}

TEST(ImageInfoJson, HoldsTheRecordTheRegionsAndTheVerdict) {
    const Bytes image = build_image(demo_contents());
    // The quotes in the name must be escaped by the renderer and undone by the parser, so equality
    // here checks the round trip.
    nlohmann::json json = render(image, "demo \"image\".bin");
    EXPECT_EQ(json["image"].get<std::string>(), "demo \"image\".bin");
    EXPECT_EQ(json["size"].get<uint64_t>(), 0x22000u);
    EXPECT_TRUE(json["valid"].get<bool>());

    nlohmann::json& record = json["boot_message"];
    EXPECT_EQ(record["offset"].get<uint64_t>(), 0x2000u);
    EXPECT_TRUE(record["present"].get<bool>());
    EXPECT_TRUE(record["ParamCrc32"]["valid"].get<bool>());
    // Comparing the two values with each other keeps the test free of a literal CRC that would
    // change with the demo contents.
    EXPECT_EQ(record["ParamCrc32"]["stored"].get<uint64_t>(), record["ParamCrc32"]["computed"].get<uint64_t>());
    ASSERT_EQ(record["entries"].size(), 2u);

    nlohmann::json& app2 = record["entries"][1];
    EXPECT_EQ(app2["index"].get<uint64_t>(), 1u);
    EXPECT_EQ(app2["program"].get<std::string>(), "APP2");
    EXPECT_EQ(app2["Status"].get<uint64_t>(), 1u);
    EXPECT_EQ(app2["status_name"].get<std::string>(), "ActiveAStat");
    EXPECT_EQ(app2["SoftVer"].get<uint64_t>(), 0x8000u);
    EXPECT_TRUE(app2["version_flag"].get<bool>());
    EXPECT_EQ(app2["A"]["AAddr"].get<uint64_t>(), 0x10000u);
    EXPECT_EQ(app2["A"]["ALen"].get<uint64_t>(), 10000u);
    // This agrees with the flash offset: 0x11000000 + AAddr 0x10000 = 0x11010000, and the entry is
    // marked as XIP.
    EXPECT_EQ(app2["A"]["ALoadAddr"].get<uint64_t>(), 0x11010000u);
    EXPECT_TRUE(app2["A"]["xip"].get<bool>());
    EXPECT_TRUE(app2["A"]["ACheck"]["valid"].get<bool>());
    EXPECT_TRUE(app2["B"].is_null());

    nlohmann::json& regions = json["regions"];
    // The checks below index regions 4 and 10, so a different count ends the test here instead of
    // comparing the wrong regions.
    ASSERT_EQ(regions.size(), 12u);
    EXPECT_EQ(regions[4]["kind"].get<std::string>(), "program");
    EXPECT_EQ(regions[4]["offset"].get<uint64_t>(), 0x3000u);
    EXPECT_EQ(regions[4]["device_address"].get<uint64_t>(), 0x11003000u);
    // The JSON spells this kind with an underscore, while the SVG map's class name for it is
    // third-image.
    EXPECT_EQ(regions[10]["kind"].get<std::string>(), "third_image");
    EXPECT_TRUE(json["problems"].is_array());
    EXPECT_TRUE(json["problems"].empty());
    // No extraction was passed, so the member has to be absent altogether. Asking with contains()
    // avoids operator[], which would add the key.
    EXPECT_FALSE(json.contains("extracted"));
}

// A program's device_address is the load address its entry gives, 32 bits
// even where 0x11000000 + AAddr would not be.
TEST(ImageInfoJson, AProgramsAddressIsItsOwnLoadAddress) {
    Bytes image = build_image(demo_contents());
    // Only AAddr moves. Adding the base to it would give 0x11000000 + 0xFFFFF000 = 0x110FFF000,
    // which needs 33 bits, while the entry's load address stays 0x11010000.
    edit_record(image, [](sBOOT_MESSAGE& r) { r.ParamUnit[1].AAddr = 0xFFFFF000; });
    const nlohmann::json json = render(image, "flash.bin");
    // Without this flag the test would pass when no region matched and the loop checked nothing.
    bool found = false;
    for (const nlohmann::json& region : json["regions"]) {
        if (region["kind"] != "program" || region["offset"] != 0xFFFFF000u) continue;
        found = true;
        EXPECT_EQ(region["device_address"].get<uint64_t>(), 0x11010000u);
    }
    EXPECT_TRUE(found) << json.dump(2);
}

TEST(ImageInfoJson, ShowsAFailedChecksumWithBothValues) {
    Bytes image = build_image(demo_contents());
    // The byte lies inside APP2, which starts at 0x10000. XOR changes it whatever it held, so the
    // computed check moves while the stored one in the record stays.
    image[0x10005] ^= 0xFF;
    nlohmann::json json = render(image, "x");
    EXPECT_FALSE(json["valid"].get<bool>());
    nlohmann::json& check = json["boot_message"]["entries"][1]["A"]["ACheck"];
    EXPECT_FALSE(check["valid"].get<bool>());
    EXPECT_NE(check["stored"].get<uint64_t>(), check["computed"].get<uint64_t>());
    ASSERT_EQ(json["problems"].size(), 1u);
    // The problem is placed at the start of the program, not at the changed byte 0x10005.
    EXPECT_EQ(json["problems"][0]["offset"].get<uint64_t>(), 0x10000u);
}

TEST(ImageInfoJson, MarksWhatCannotBeComputed) {
    Bytes image = build_image(demo_contents());
    // APP2 needs 10000 bytes from 0x10000, and the cut leaves 0x1000 = 4096 of them, so there is
    // no value to compute and null is expected.
    image.resize(0x11000);
    nlohmann::json json = render(image, "x");
    EXPECT_TRUE(json["boot_message"]["entries"][1]["A"]["ACheck"]["computed"].is_null());

    nlohmann::json none = render(Bytes(), "empty");
    EXPECT_FALSE(none["boot_message"]["present"].get<bool>());
    EXPECT_FALSE(none["boot_message"].contains("entries"));
    EXPECT_EQ(none["problems"].size(), 1u);
}

TEST(ImageInfoJson, ListsExtractedFiles) {
    const Bytes image = build_image(demo_contents());
    Extraction extraction{"out", unpack_image(inspect_image(image.data(), image.size())), {}};
    nlohmann::json json = render(image, "x", &extraction);
    EXPECT_EQ(json["extracted"]["directory"].get<std::string>(), "out");
    ASSERT_EQ(json["extracted"]["files"].size(), 4u);
    EXPECT_EQ(json["extracted"]["files"][1]["name"].get<std::string>(), "app1.bin");
    EXPECT_EQ(json["extracted"]["files"][1]["size"].get<uint64_t>(), 20000u);
    // An empty list must still be written as an array. A null or missing member would not compare
    // equal to this.
    EXPECT_EQ(json["extracted"]["removed"], nlohmann::json::array());

    extraction.removed = {"app2.bin", "third.bin"};
    json = render(image, "x", &extraction);
    EXPECT_EQ(json["extracted"]["removed"], nlohmann::json::array({"app2.bin", "third.bin"}));
}

}  // namespace

}  // namespace vantrel
