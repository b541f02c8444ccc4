// Tests of what pack tells: the map's first line whole for any output path,
// and the JSON, which is info's object with the inputs after its members.
#include "report/pack_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "format/image_inspection.h"
#include "report/image_identity_report.h"
#include "report/inspection_json.h"
#include "request/pack_plan.h"
#include "report/shown_text.h"
#include "test_image.h"

namespace vantrel {

namespace {

// 300 bytes with what JSON and a terminal must escape: quotes, a backslash,
// a newline, a tab, control bytes (each shown as four characters: the map's
// first line grows well past the path's length), and UTF-8 kept as it is.
std::string awkward_path() {
    // The slash after \xa9 also ends that escape. A hex digit in its place would be read as part
    // of the escape and change the byte.
    std::string path = "out/\"quoted\"\\dir\n\tx caf\xc3\xa9/";
    // The text above is 26 bytes and this loop adds 90, which makes 116; 180 letters then fill the
    // path to 296.
    for (int i = 0; i < 30; ++i) path += "\x01\x02\x1b";
    while (path.size() < 296) path += 'd';
    // The fill stops at 296 to leave these four bytes, which end the path at exactly 300.
    path += ".bin";
    return path;
}

// Holds what the two reports are rendered from. The decision carries the files, sizes and plan,
// and pack_image fills the image and the record.
struct PackedDemo {
    PackDecision decision;
    Bytes image;
    sBOOT_MESSAGE record = {};
};

// boot2 and APP1 (raw files, APP1's address from its option) packed as pack
// packs them, APP1 named by `app1_path`.
PackedDemo pack_demo(const std::string& app1_path) {
    // 6000 bytes of boot2 end before 0x3000 (12288), where APP1 begins, and both sizes come back
    // as numbers in the expected map and JSON.
    const Bytes boot2 = pattern_bytes(6000, 1);
    const Bytes app1 = pattern_bytes(20000, 2);
    std::vector<PackInput> inputs(2);
    inputs[0].slot = kBoot2Input;
    inputs[0].path = "boot2.bin";
    inputs[0].usable = true;
    inputs[0].size = static_cast<uint32_t>(boot2.size());
    inputs[1].slot = kApp1Input;
    inputs[1].path = app1_path;
    inputs[1].usable = true;
    inputs[1].size = static_cast<uint32_t>(app1.size());
    // A raw file has no address of its own, so without this flag and the address below APP1 could
    // not be settled.
    inputs[1].address_given = true;
    inputs[1].address = 0x11003000;

    PackedDemo packed;
    // The steps depend on each other: settling gives the decision, planning completes it in place,
    // and only then is the image's size known for the buffer that pack_image fills.
    packed.decision = settle_pack_inputs(inputs);
    // EXPECT is used in this helper because ASSERT returns without a value, which does not compile
    // in a function that returns one.
    EXPECT_EQ(packed.decision.status, kStatusDone) << packed.decision.error;
    plan_pack_layout(packed.decision);
    EXPECT_EQ(packed.decision.status, kStatusDone) << packed.decision.error;
    // pack_image gets a bare pointer, so the buffer must already have its full size, here 32768
    // bytes.
    packed.image.resize(static_cast<size_t>(packed.decision.plan.all_size));
    // Indexed by slot in the callback below, so the order must follow the InputSlot values: boot2
    // at 0, APP1 at 1.
    const Bytes* contents[] = {&boot2, &app1};
    // The callback copies one input's bytes to the place it is handed. An empty string reports
    // success, both from the callback and from pack_image.
    const std::string problem =
        pack_image(packed.decision.sizes, packed.decision.plan, packed.decision.statuses, packed.image.data(),
                   packed.record, [&](InputSlot slot, uint8_t* at, uint64_t) {
                       std::copy(contents[slot]->begin(), contents[slot]->end(), at);
                       return std::string();
                   });
    EXPECT_EQ(problem, "");
    return packed;
}

TEST(PackReport, TheMapNamesALongAwkwardOutputWhole) {
    const PackedDemo packed = pack_demo("app1.bin");
    const PackedImage output = {awkward_path(), ImageFileForm(), packed.image.size(),
                                identity_of(packed.image.data(), packed.image.size())};
    const std::string map =
        render_pack_map(output, packed.decision.files, packed.decision.sizes, packed.decision.plan, packed.record,
                        pack_map_words(Wording::CommandLine));
    // The cut is at the first newline, so a newline of the path that came through unescaped would
    // shorten this line and fail the comparison below.
    const std::string first_line = map.substr(0, map.find('\n'));
    // APP1 starts at 0x3000 and its 20000 bytes take five sectors of 4096, because four hold only
    // 16384. That ends the image at 0x3000 + 0x5000 = 0x8000, or 32768.
    EXPECT_EQ(first_line,
              shown(output.path) + ": 32768 bytes (0x00008000), one program, " + identity_words(output.identity));
    // The three characters stand raw in the path, so finding one here means it reached the map
    // unescaped.
    EXPECT_EQ(first_line.find_first_of("\t\x01\x1b"), std::string::npos) << first_line;
    // The leading newline ties the match to the start of a row, and 0x4e20 is the 20000 bytes of
    // APP1. The text stops after "ACheck 0x" so that the checksum's value is not fixed by this
    // test.
    EXPECT_NE(map.find("\n  0x00003000  0x00004e20  0x11003000  APP1  app1.bin, raw (from the file's content), "
                       "address from --app1-addr, 5 sectors, XIP, Status 1 (ActiveAStat), SoftVer 0x0000, ACheck 0x"),
              std::string::npos)
        << map;
}

TEST(PackReport, TheJsonIsInfosObjectWithTheInputsAfterItsMembers) {
    const std::string path = awkward_path();
    // The awkward path names APP1 as well as the output, so its escaping is tested in both places
    // of the JSON.
    const PackedDemo packed = pack_demo(path);
    const PackedImage output = {path, ImageFileForm(), packed.image.size(),
                                identity_of(packed.image.data(), packed.image.size())};
    const std::string json = render_pack_json(output, packed.image.data(), packed.decision.files);

    // Byte for byte: info's document up to its closing brace, then the member.
    ImageReport report = inspect_image(packed.image.data(), packed.image.size());
    // The identity is filled in from the output so that info's document shows the same one as
    // pack's; the two are compared byte for byte.
    report.identity = output.identity;
    const std::string info = render_json(report, path, nullptr);
    // An ASSERT, because the expected text is made by cutting off exactly these three characters.
    ASSERT_EQ(info.substr(info.size() - 3), "\n}\n");
    // With the closing brace gone, a comma continues the object after info's last member. JSON
    // numbers are decimal, so the address 0x11003000 appears as 285224960. Only app1 has
    // load_address and address_from; boot2's entry ends at file_address.
    const std::string expected = info.substr(0, info.size() - 3) +
                                 ",\n"
                                 "  \"inputs\": [\n"
                                 "    {\n"
                                 "      \"input\": \"boot2\",\n"
                                 "      \"path\": \"boot2.bin\",\n"
                                 "      \"format\": \"raw\",\n"
                                 "      \"format_from\": \"content\",\n"
                                 "      \"size\": 6000,\n"
                                 "      \"file_address\": null\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"input\": \"app1\",\n"
                                 "      \"path\": " +
                                 json_string(path) +
                                 ",\n"
                                 "      \"format\": \"raw\",\n"
                                 "      \"format_from\": \"content\",\n"
                                 "      \"size\": 20000,\n"
                                 "      \"file_address\": null,\n"
                                 "      \"load_address\": 285224960,\n"
                                 "      \"address_from\": \"option\"\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}\n";
    EXPECT_EQ(json, expected);

    // The false turns exceptions off: text that does not parse gives a discarded value, which the
    // next line reports together with the JSON.
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    // Parsing undoes the escapes, so the path must come back with its original control bytes and
    // UTF-8.
    EXPECT_EQ(parsed["image"].get<std::string>(), path);
    EXPECT_EQ(parsed["inputs"][1]["path"].get<std::string>(), path);
    EXPECT_TRUE(parsed["valid"].get<bool>());
}

}  // namespace

}  // namespace vantrel
