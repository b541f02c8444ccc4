// libvantrel's C API as a C caller sees it, linked to the shared library:
// the handles, the one error convention, each command's results. That the
// results are vantrel_image's is tested against the program itself
// (tests/python, and the guide's C example in tests/cmake_package).
#include "vantrel/vantrel.h"

#include "api/api_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {

namespace {

// Each Inputs is filled by the same two calls. APP1 is packed at 0x11003000, which is 0x3000 =
// 12288 bytes into the image, so the 3000 bytes of BOOT2 end well before APP1 begins.
struct Inputs {
    std::vector<uint8_t> boot2 = noise(3000, 1);
    std::vector<uint8_t> app1 = noise(20001, 2);
};

// Returns void because gtest's ASSERT macros leave by a bare return. A failed one ends only this
// helper; the calling test goes on with the request as it is.
void give_inputs(vantrel_request* request, const Inputs& inputs) {
    ASSERT_EQ(vantrel_request_input(request, "--boot2", "boot2.bin", inputs.boot2.data(), inputs.boot2.size()), 0);
    ASSERT_EQ(vantrel_request_input(request, "--app1", "app1.bin", inputs.app1.data(), inputs.app1.size()), 0);
}

// Gives a test its image as a copy that does not depend on the local Job. The status is checked
// with EXPECT, as ASSERT cannot stand in a function that returns a value; with no data the vector
// is empty.
std::vector<uint8_t> packed(const Inputs& inputs) {
    Job pack(VANTREL_PACK);
    give_inputs(pack.request, inputs);
    vantrel_request_set(pack.request, "--app1-addr", "0x11003000");
    size_t size = 0;
    const uint8_t* data = vantrel_result_data(pack.run(), &size);
    EXPECT_EQ(vantrel_result_status(pack.result), VANTREL_OK) << vantrel_result_message(pack.result);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

TEST(VantrelApi, VersionIsTheProjects) {
    EXPECT_STREQ(vantrel_version(), VANTREL_PROJECT_VERSION);
}

// Packs with no --output, so the data are the binary image, and the map is expected to name it
// flash.bin though the request never does.
TEST(VantrelApi, PackGivesTheImageItsMapAndJson) {
    Inputs inputs;
    Job pack(VANTREL_PACK);
    give_inputs(pack.request, inputs);
    vantrel_request_set(pack.request, "--app1-addr", "0x11003000");
    vantrel_result* result = pack.run();
    ASSERT_EQ(vantrel_result_status(result), VANTREL_OK) << vantrel_result_message(result);
    EXPECT_STREQ(vantrel_result_message(result), "");
    size_t data_size = 0, image_size = 0;
    const uint8_t* data = vantrel_result_data(result, &data_size);
    EXPECT_EQ(data, vantrel_result_image(result, &image_size));  // a binary output is the image itself
    EXPECT_EQ(data_size, image_size);
    // With APP1 at offset 0x3000 the image must be longer than 12288 + 20001 = 32289 bytes.
    // ASSERT, since memcmp reads from it next.
    ASSERT_GT(image_size, 0x3000u + inputs.app1.size());
    EXPECT_EQ(std::memcmp(data, inputs.boot2.data(), inputs.boot2.size()), 0);
    EXPECT_NE(std::string(vantrel_result_text(result)).find("flash.bin"), std::string::npos);
    const std::string json = vantrel_result_json(result);
    EXPECT_EQ(json.front(), '{');
    EXPECT_NE(json.find("\"inputs\""), std::string::npos);
    // Both sides are const char*, so EXPECT_EQ compares addresses: the second call must hand out
    // the same string, not just an equal one.
    EXPECT_EQ(vantrel_result_json(result), vantrel_result_json(result));  // made once
    // The request runs again, the same.
    vantrel_result* again = vantrel_run(pack.request);
    // The second result comes from vantrel_run itself, not pack.run(), so pack.result stays in
    // place and `data` can still be compared. The test therefore has to free `again`.
    size_t again_size = 0;
    const uint8_t* again_data = vantrel_result_data(again, &again_size);
    ASSERT_EQ(again_size, data_size);
    EXPECT_EQ(std::memcmp(again_data, data, data_size), 0);
    vantrel_result_free(again);
}

// A third image that looks like text is data: packed byte for byte, with
// vantrel_image's note among the warnings; the same text as APP2 is refused.
TEST(VantrelApi, ATextThirdImageIsPackedWithANote) {
    Inputs inputs;
    const std::string text = "Release notes\n\nThis build fixes the boot delay.\n";
    const std::vector<uint8_t> notes(text.begin(), text.end());
    Job pack(VANTREL_PACK);
    give_inputs(pack.request, inputs);
    vantrel_request_set(pack.request, "--app1-addr", "0x11003000");
    ASSERT_EQ(vantrel_request_input(pack.request, "--app2", "app2.bin", inputs.boot2.data(), inputs.boot2.size()), 0);
    vantrel_request_set(pack.request, "--app2-addr", "0x11010000");
    ASSERT_EQ(vantrel_request_input(pack.request, "--third", "notes.txt", notes.data(), notes.size()), 0);
    vantrel_request_set(pack.request, "--third-addr", "0x11020000");
    vantrel_result* result = pack.run();
    ASSERT_EQ(vantrel_result_status(result), VANTREL_OK) << vantrel_result_message(result);
    ASSERT_EQ(vantrel_result_warning_count(result), 1u);
    EXPECT_STREQ(vantrel_result_warning(result, 0),
                 "third image file 'notes.txt' looks like UTF-8 text; the third image is data, so it is packed byte "
                 "for byte");
    size_t size = 0;
    const uint8_t* image = vantrel_result_image(result, &size);
    // The text has 48 bytes, so the image needs at least 131072 + 48 = 131120 bytes before memcmp
    // may read at 0x20000.
    ASSERT_GE(size, 0x20000u + notes.size());
    EXPECT_EQ(std::memcmp(image + 0x20000, notes.data(), notes.size()), 0);

    Job refused(VANTREL_PACK);
    give_inputs(refused.request, inputs);
    vantrel_request_set(refused.request, "--app1-addr", "0x11003000");
    ASSERT_EQ(vantrel_request_input(refused.request, "--app2", "notes.txt", notes.data(), notes.size()), 0);
    vantrel_request_set(refused.request, "--app2-addr", "0x11010000");
    result = refused.run();
    EXPECT_EQ(vantrel_result_status(result), 1);
    EXPECT_EQ(vantrel_result_warning_count(result), 0u);
    EXPECT_STREQ(vantrel_result_message(result),
                 "APP2 file 'notes.txt' is a text file, not a program; if it is a raw program all the same, give "
                 "--app2-format raw");
}

// A caller that copies the image out and lets the result's go has pack's
// JSON made from its copy: the same JSON as from the image kept.
TEST(VantrelApi, JsonOfAReleasedImageIsMadeFromTheCallersCopy) {
    Inputs inputs;
    Job pack(VANTREL_PACK);
    give_inputs(pack.request, inputs);
    vantrel_request_set(pack.request, "--app1-addr", "0x11003000");
    const std::string kept = vantrel_result_json(pack.run());
    ASSERT_NE(kept.find("\"inputs\""), std::string::npos) << kept;
    vantrel_result* result = vantrel_run(pack.request);
    size_t size = 0;
    const uint8_t* data = vantrel_result_image(result, &size);
    ASSERT_NE(data, nullptr);
    std::vector<uint8_t> copy(data, data + size);
    vantrel_result_release_image(result);
    EXPECT_EQ(vantrel_result_image(result, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(vantrel_result_data(result, &size), nullptr);
    // The order of these checks matters. JSON is made once and then kept, so the empty answers,
    // here and for a copy one byte short, have to be asked for before the full copy makes it.
    EXPECT_STREQ(vantrel_result_json(result), "");  // nothing to make it from
    EXPECT_STREQ(vantrel_result_json_of(result, copy.data(), copy.size() - 1), "");
    EXPECT_NE(std::string(vantrel_result_text(result)).find("flash.bin"), std::string::npos);  // the map stays
    EXPECT_EQ(vantrel_result_json_of(result, copy.data(), copy.size()), kept);
    EXPECT_EQ(vantrel_result_json(result), kept);  // made once, then the result's
    vantrel_result_release_image(result);  // once more: nothing left to let go
    vantrel_result_free(result);
    // A result that keeps its image makes the JSON from it, whatever is given.
    EXPECT_EQ(vantrel_result_json_of(pack.result, nullptr, 0), kept);
}

// The .srec name alone asks for S-records. Data and image then differ: the data are the records'
// text, the image the bytes they describe.
TEST(VantrelApi, RecordsOutputKeepsTheImageBeside) {
    Inputs inputs;
    Job pack(VANTREL_PACK);
    give_inputs(pack.request, inputs);
    vantrel_request_set(pack.request, "--app1-addr", "0x11003000");
    vantrel_request_set(pack.request, "--output", "flash.srec");
    vantrel_result* result = pack.run();
    ASSERT_EQ(vantrel_result_status(result), VANTREL_OK) << vantrel_result_message(result);
    size_t size = 0;
    const char* text = reinterpret_cast<const char*>(vantrel_result_data(result, &size));
    ASSERT_GT(size, 2u);
    EXPECT_EQ(std::string(text, 2), "S0");
    const uint8_t* image = vantrel_result_image(result, &size);
    EXPECT_EQ(std::vector<uint8_t>(image, image + size), packed(inputs));
}

// Each mistake with the status and message of the command line's reader.
TEST(VantrelApi, RefusalsCarryStatusAndMessage) {
    struct Case {
        const char* option;
        const char* value;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--app1-addr", "11003000", VANTREL_USAGE,
         "--app1-addr '11003000' is not hexadecimal: an address is 0x and hexadecimal digits (or 0); "
         "did you mean 0x11003000?"},
        {"--app1-adr", "0x11003000", VANTREL_USAGE, "unknown option --app1-adr for pack; did you mean --app1-addr?"},
        {"--directory", "out", VANTREL_USAGE, "unknown option --directory for pack"},
        {"--help", nullptr, VANTREL_USAGE,
         "--help and --version are the command line's: vantrel_version() gives the version"},
    };
    Inputs inputs;
    for (const Case& c : cases) {
        Job pack(VANTREL_PACK);
        give_inputs(pack.request, inputs);
        // The refusal is read from the run, not from this call. In the cases after the first,
        // --app1-addr is never given either, yet the message must be about the wrong option.
        vantrel_request_set(pack.request, c.option, c.value);
        vantrel_result* result = pack.run();
        EXPECT_EQ(vantrel_result_status(result), c.status) << c.option;
        // Takes as many characters of the message as the case gives: a longer message passes, a
        // shorter or different one fails.
        EXPECT_EQ(std::string(vantrel_result_message(result)).substr(0, std::strlen(c.message)), c.message)
            << vantrel_result_message(result);
        // Starts at 1 so that the 0 below can only come from the call, which must set the size
        // even when it returns null.
        size_t size = 1;
        EXPECT_EQ(vantrel_result_data(result, &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_STREQ(vantrel_result_json(result), "");
    }
}

// The request calls return these refusals themselves, before any run: no option name, an option
// that takes no input, null bytes with a length of 5.
TEST(VantrelApi, ArgumentsThatAreNoRequest) {
    Job pack(VANTREL_PACK);
    EXPECT_EQ(vantrel_request_set(pack.request, nullptr, "x"), VANTREL_USAGE);
    EXPECT_EQ(vantrel_request_set(pack.request, "", "x"), VANTREL_USAGE);
    EXPECT_EQ(vantrel_request_input(pack.request, "--app1-addr", "x", nullptr, 0), VANTREL_USAGE);
    EXPECT_EQ(vantrel_request_input(pack.request, "--app1", "x", nullptr, 5), VANTREL_USAGE);
    EXPECT_EQ(vantrel_request_image(pack.request, "x", nullptr, 5), VANTREL_USAGE);
    // A null result reads as a usage error, and running a null request gives a result that says
    // the same. Freeing null must do nothing.
    EXPECT_EQ(vantrel_result_status(nullptr), VANTREL_USAGE);
    vantrel_result* result = vantrel_run(nullptr);
    EXPECT_EQ(vantrel_result_status(result), VANTREL_USAGE);
    vantrel_result_free(result);
    vantrel_request_free(nullptr);
    vantrel_result_free(nullptr);
}

TEST(VantrelApi, InspectAndUnpackAnImageInMemory) {
    Inputs inputs;
    std::vector<uint8_t> image = packed(inputs);
    Job unpack(VANTREL_UNPACK);
    vantrel_request_image(unpack.request, "flash.bin", image.data(), image.size());
    vantrel_result* result = unpack.run();
    ASSERT_EQ(vantrel_result_status(result), VANTREL_OK) << vantrel_result_message(result);
    // Two parts have the indexes 0 and 1, so app1.bin is the second, and index 2 below is past the
    // end and gives null.
    ASSERT_EQ(vantrel_result_part_count(result), 2u);
    EXPECT_STREQ(vantrel_result_part_name(result, 1), "app1.bin");
    size_t size = 0;
    const uint8_t* app1 = vantrel_result_part_data(result, 1, &size);
    // Overwrites the buffer the request was given while `app1` is still held: a part that pointed
    // into it would now read as zeros.
    image.assign(image.size(), 0);  // the parts are the result's own
    EXPECT_EQ(std::vector<uint8_t>(app1, app1 + size), inputs.app1);
    EXPECT_EQ(vantrel_result_part_data(result, 2, &size), nullptr);
    EXPECT_NE(std::string(vantrel_result_svg(result)).find("<svg"), std::string::npos);
    EXPECT_NE(std::string(vantrel_result_text(result)).find("flash.bin"), std::string::npos);

    // The same image damaged: a report with its verdict, status 1.
    image = packed(inputs);
    // Flips the lowest bit of APP1's first byte, at 0x11003000 - 0x11000000 = 0x3000, so the byte
    // changes whatever it was.
    image[0x3000] ^= 1;
    Job inspect(VANTREL_INSPECT);
    vantrel_request_image(inspect.request, nullptr, image.data(), image.size());
    result = inspect.run();
    EXPECT_EQ(vantrel_result_status(result), VANTREL_FAILED);
    // rfind with position 0 can only match at the start, so 0 means the message begins with this
    // text; what follows the parenthesis is left open.
    EXPECT_EQ(std::string(vantrel_result_message(result)).rfind("image: not a valid download image (", 0), 0u)
        << vantrel_result_message(result);
    EXPECT_EQ(std::string(vantrel_result_json(result)).front(), '{');
}

TEST(VantrelApi, ConvertToRecordsAndBack) {
    std::vector<uint8_t> image = packed(Inputs());
    Job to_hex(VANTREL_CONVERT);
    vantrel_request_image(to_hex.request, nullptr, image.data(), image.size());
    vantrel_request_set(to_hex.request, "--format", "ihex");
    vantrel_request_set(to_hex.request, "--base", "0x20000000");
    size_t hex_size = 0;
    const uint8_t* hex = vantrel_result_data(to_hex.run(), &hex_size);
    ASSERT_EQ(vantrel_result_status(to_hex.result), VANTREL_OK) << vantrel_result_message(to_hex.result);
    // An extended linear address record: 02 data bytes, address 0000, type 04, data 2000, which is
    // the upper half of the base 0x20000000. The checksum brings the sum to zero: in hexadecimal
    // 02 + 04 + 20 = 26, and 100 - 26 = DA.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hex), 15), ":020000042000DA");

    Job back(VANTREL_CONVERT);
    // `hex` points into to_hex.result, so to_hex must live until this job has run. No --base is
    // given, and the output must still begin at the image's first byte.
    vantrel_request_image(back.request, "flash.hex", hex, hex_size);
    vantrel_request_set(back.request, "--output", "flash.bin");
    size_t size = 0;
    const uint8_t* binary = vantrel_result_data(back.run(), &size);
    ASSERT_EQ(vantrel_result_status(back.result), VANTREL_OK) << vantrel_result_message(back.result);
    EXPECT_EQ(std::vector<uint8_t>(binary, binary + size), image);

    Job wrong(VANTREL_CONVERT);
    vantrel_request_image(wrong.request, nullptr, image.data(), image.size());
    vantrel_request_set(wrong.request, "--base", "0x20000000");
    vantrel_request_set(wrong.request, "--pad-to", "1M");
    EXPECT_EQ(vantrel_result_status(wrong.run()), VANTREL_USAGE);
    EXPECT_STREQ(vantrel_result_message(wrong.result), "unknown option --pad-to for convert");
}

TEST(VantrelApi, DiffAndVerify) {
    Inputs inputs;
    std::vector<uint8_t> image = packed(inputs), other = image;
    other.back() ^= 0x55;
    Job diff(VANTREL_DIFF);
    vantrel_request_image(diff.request, nullptr, image.data(), image.size());
    vantrel_request_image(diff.request, nullptr, other.data(), other.size());
    EXPECT_EQ(vantrel_result_status(diff.run()), VANTREL_FAILED);
    EXPECT_NE(std::string(vantrel_result_json(diff.result)).find("\"image\": \"B\""), std::string::npos)
        << vantrel_result_json(diff.result);

    Job verify(VANTREL_VERIFY);
    give_inputs(verify.request, inputs);
    vantrel_request_set(verify.request, "--app1-addr", "0x11003000");
    vantrel_request_image(verify.request, "flash.bin", image.data(), image.size());
    EXPECT_EQ(vantrel_result_status(verify.run()), VANTREL_OK) << vantrel_result_message(verify.result);
    // The request is not given the image again: its second run is expected to see the changed byte
    // through the pointer it already has. A request refers to the caller's image bytes, which must
    // stay alive until its last run.
    image[0x3000] ^= 1;
    EXPECT_EQ(vantrel_result_status(verify.run()), VANTREL_FAILED);
    EXPECT_STREQ(vantrel_result_message(verify.result), "flash.bin: not the image these inputs give");
}

// No state is shared: threads pack at once, each with its own request.
TEST(VantrelApiThreads, PackAtOnce) {
    const Inputs inputs;
    const std::vector<uint8_t> expected = packed(inputs);
    // One int for each thread, written by that thread alone. A vector<bool> may pack neighbouring
    // flags into one word, and the writes would race.
    std::vector<int> same(4, 0);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because the threads are joined before those locals end.
    for (size_t i = 0; i < same.size(); ++i)
        threads.emplace_back([&, i] { same[i] = packed(inputs) == expected; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(same, std::vector<int>(same.size(), 1));
}

}  // namespace

}  // namespace vantrel
