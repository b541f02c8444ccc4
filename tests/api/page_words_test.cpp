// The C API as the page vantrel_image.html runs it, built natively: requests
// in the page's words, each field read alone, each input judged alone, and
// the refusals at the fields they stand at. That the reports of an image are
// the shared renderings' and its parts unpack's bytes is checked here too,
// against the renderings themselves.
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "format/image_unpacking.h"
#include "format/record_text.h"
#include "jobs/inspect_job.h"
#include "report/image_identity_report.h"
#include "report/inspection_json.h"
#include "report/inspection_svg.h"
#include "report/inspection_text.h"
#include "test_image.h"

namespace vantrel {

namespace {

// A result, freed with the test.
struct Result {
    // Owned by this wrapper. Copying is deleted because two wrappers of one result would free it
    // twice.
    vantrel_result* result;
    // A null result is only recorded as a failure: ASSERT_* returns from its function, so it
    // cannot be used in a constructor.
    explicit Result(vantrel_result* made) : result(made) { EXPECT_NE(result, nullptr); }
    ~Result() { vantrel_result_free(result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int status() const { return vantrel_result_status(result); }
    std::string message() const { return vantrel_result_message(result); }
    std::string option() const { return vantrel_result_option(result); }
    std::string json() const { return vantrel_result_json(result); }
    // Copies the output out of the result. A null pointer becomes an empty Bytes, so a refused run
    // can be compared with Bytes() directly.
    Bytes data() const {
        size_t size = 0;
        const uint8_t* at = vantrel_result_data(result, &size);
        return at ? Bytes(at, at + size) : Bytes();
    }
};

// A request of the page: its words, its files (kept while it lives) and its fields.
struct PageRequest {
    vantrel_request* request;
    // A list leaves its elements where they are when another is added, so addresses already handed
    // to the request still point at their bytes.
    std::list<Bytes> kept;
    // The wording is set before any input or field is given, so whatever a test later reads
    // through this request is answered in the page's words.
    explicit PageRequest(vantrel_command command) : request(vantrel_request_new(command)) {
        EXPECT_EQ(vantrel_request_wording(request, VANTREL_WORDS_PAGE), 0);
    }
    // The body runs before the members are destroyed, so the request is gone before the bytes in
    // `kept` that it was pointed at.
    ~PageRequest() { vantrel_request_free(request); }
    PageRequest(const PageRequest&) = delete;
    PageRequest& operator=(const PageRequest&) = delete;

    // The request gets the address of the copy in `kept`, not of the argument, so a test may pass
    // a temporary such as Bytes(hex.begin(), hex.end()).
    void input(const char* option, const char* name, const Bytes& bytes) {
        kept.push_back(bytes);
        // A failed ASSERT here ends this helper only. The test itself goes on, and its later
        // checks may fail as a consequence.
        ASSERT_EQ(vantrel_request_input(request, option, name, kept.back().data(), kept.back().size()), 0);
    }
    void image(const char* name, const Bytes& bytes) {
        kept.push_back(bytes);
        ASSERT_EQ(vantrel_request_image(request, name, kept.back().data(), kept.back().size()), 0);
    }
    // A field, read alone first as the page reads it; fails the test when refused.
    void field(const char* option, const char* value) {
        // The check sees this one field, so a value that is well formed but clashes with the rest
        // of the request passes here and is refused by run(). An APP2 address given without APP2
        // is such a value.
        Result alone(vantrel_check_option(request, option, value));
        ASSERT_EQ(alone.status(), 0) << option << " " << value << ": " << alone.message();
        ASSERT_EQ(vantrel_request_set(request, option, value), 0);
    }
    // The caller owns what is returned and wraps it in a Result. The request is not used up: the
    // destructor still frees it.
    vantrel_result* run() const { return vantrel_run(request); }
    // Returns the JSON alone; a test that also needs the status, message or option calls
    // vantrel_judge_input itself. Text that is not JSON makes parse throw, which fails the test.
    nlohmann::json judge(const char* option) const {
        Result judged(vantrel_judge_input(request, option));
        return nlohmann::json::parse(judged.json());
    }
};

// The image written as records, as pack --format writes it.
Bytes as_records(const Bytes& image, FileFormat format, uint32_t base) {
    // `base` is the address the records give byte 0 of the image. The writer is handed a pointer
    // to the image, which outlives it here.
    RecordWriter writer(format, image.data(), image.size(), base);
    // The text is drained in pieces of at most 4096 bytes until write returns 0. Only the first
    // `written` bytes of `piece` are new each time; the rest may be left from the round before.
    Bytes text, piece(4096);
    while (size_t written = writer.write(piece.data(), piece.size()))
        text.insert(text.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(written));
    // Holds the size the writer announces to the number of bytes it really wrote.
    EXPECT_EQ(text.size(), writer.text_size());
    return text;
}

// Position 0 is valid even in an empty text, so compare does not throw. A text shorter than `head`
// compares unequal: "in" does not start with "in.bin: ".
bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// Indexed by the `slot` of the cases in JudgesAnInputAloneAgainstItsSlot, so the order matters: 0
// is boot2, 1 APP1, 2 APP2 and 3 the third image.
const char* const kInputOptions[] = {"--boot2", "--app1", "--app2", "--third"};

TEST(PageWords, InspectsWithTheSharedRenderingsAndUnpacksTheParts) {
    Bytes image = build_image(demo_contents());
    // One flipped bit is enough, since a CRC-32 changes with any single-bit error. It damages the
    // program's bytes and leaves the layout alone, so the parts can still be found.
    image[0x3004] ^= 0x10;  // APP1's checksum fails
    PageRequest page(VANTREL_UNPACK);
    page.image("flash.bin", image);
    Result result(page.run());
    // Status 1 means the image is invalid, yet it still comes with full reports and parts. A file
    // that cannot be an image at all ends with 2 and has neither.
    EXPECT_EQ(result.status(), 1);
    ImageReport report = inspect_image(image.data(), image.size());
    // Set before the three renderings below, so that the expected reports carry the identity of
    // the damaged image, as the API's do.
    report.identity = identity_of(image.data(), image.size());
    EXPECT_EQ(result.json(), render_json(report, "flash.bin", nullptr));
    EXPECT_EQ(vantrel_result_text(result.result), render_text(report, "flash.bin", nullptr));
    EXPECT_EQ(vantrel_result_svg(result.result), render_svg(report, "flash.bin"));

    // Taken from the same report, these are the parts the API must offer, in the same order and
    // under the same names.
    const Unpacking parts = unpack_image(report);
    // Fatal on purpose: the loop below uses one index for both lists, so their lengths must agree
    // first.
    ASSERT_EQ(vantrel_result_part_count(result.result), parts.files.size());
    for (size_t i = 0; i < parts.files.size(); ++i) {
        SCOPED_TRACE(parts.files[i].name);
        EXPECT_EQ(vantrel_result_part_name(result.result, i), parts.files[i].name);
        size_t size = 0;
        const uint8_t* part = vantrel_result_part_data(result.result, i, &size);
        ASSERT_NE(part, nullptr);
        // A part's entry does not hold its bytes; they are taken out of `image`, which must
        // therefore stay unchanged until the loop ends.
        EXPECT_EQ(Bytes(part, part + size), unpacked_bytes(parts.files[i], image.data()));
    }
}

TEST(PageWords, NamesAFileThatCannotBeAnImage) {
    const Bytes short_file = pattern_bytes(100, 3);
    PageRequest page(VANTREL_UNPACK);
    page.image("short.bin", short_file);
    Result result(page.run());
    EXPECT_EQ(result.status(), 2);
    MemoryBytes short_bytes(short_file.data(), short_file.size());
    // The expected message comes from the same refusal function with the page's advice. The two
    // checks after this one pin the wording itself, which a change to that shared function would
    // otherwise alter on both sides unnoticed.
    EXPECT_EQ(result.message(), refusal_of_image_file(short_bytes, "short.bin", kPagePackAdvice));
    EXPECT_NE(result.message().find("; to make an image from a program, pack it in the Pack view"), std::string::npos)
        << result.message();
    EXPECT_TRUE(starts_with(result.message(), "short.bin has 100 bytes, too few for a download image"))
        << result.message();
    // With status 2 there is nothing to describe, so the JSON is empty and no part is offered.
    EXPECT_EQ(result.json(), "");
    EXPECT_EQ(vantrel_result_part_count(result.result), 0u);
}

TEST(PageWords, PacksTheDemoLayoutFromBytes) {
    const ImageContents demo = demo_contents();
    PageRequest page(VANTREL_PACK);
    page.input("--boot2", "boot2.bin", demo.boot2);
    page.input("--app1", "app1.bin", demo.programs[0].bytes);
    page.input("--app2", "app2.bin", demo.programs[1].bytes);
    page.input("--third", "third.bin", demo.third);
    // The addresses and the status given below have to agree with demo_contents(), because the
    // packed file is compared with build_image(demo) byte for byte.
    page.field("--output", "flash.bin");
    page.field("--app1-addr", "0x11003000");
    page.field("--app2-addr", "0x11010000");
    page.field("--app2-status", "2");
    page.field("--third-addr", "0x11020000");
    Result result(page.run());
    ASSERT_EQ(result.status(), 0) << result.message();
    EXPECT_EQ(result.data(), build_image(demo));
    // Each data() call makes its own copy. Both copies live to the end of the full expression, so
    // taking the pointer from one and the size from the other is sound.
    const ImageIdentity identity = identity_of(result.data().data(), result.data().size());
    EXPECT_TRUE(starts_with(vantrel_result_text(result.result),
                            "flash.bin: 139264 bytes (0x00022000), two programs, " + identity_words(identity) + "\n"));
    // A successful run leaves no message and stands at no field.
    EXPECT_EQ(result.message(), "");
    EXPECT_EQ(result.option(), "");
}

// Each field is read by the command line's own reader and refused in the
// page's words: what vantrel_image pack refuses, the page refuses.
TEST(PageWords, RefusesAFieldAsTheCommandLineDoesInThePagesWords) {
    // Each value breaks a rule that can be seen without the rest of the request. For example,
    // 0x110030000 has nine hexadecimal digits, so it needs 33 bits, and 300 does not fit in the 0
    // to 255 of a status.
    const struct {
        const char* option;
        const char* value;
        const char* error;  // its start
        const char* field;
    } cases[] = {
        {"--app1-addr", "11003000", "APP1 address '11003000' is not hexadecimal: ", "--app1-addr"},
        {"--app1-addr", "0x110030000", "APP1 address '0x110030000' is more than 32 bits", "--app1-addr"},
        {"--app2-status", "300", "APP2 status '300' is above 255", "--app2-status"},
        {"--app1-status", "-1", "APP1 status '-1' ", "--app1-status"},
        {"--base", "11000000", "base address '11000000' is not hexadecimal: ", "--base"},
        {"--format", "hex", "output format 'hex' is not a format", "--format"},
        {"--app1-format", "bin", "APP1 format 'bin' is not a format", "--app1-format"},
        {"--pad-to", "1q", "pad to '1q' ", "--pad-to"},
        // An option that is no field of pack stands at no field.
        {"--app3", "x", "unknown option --app3 for pack", ""},
        {"--image-format", "ihex", "unknown option --image-format for pack", ""},
    };
    // One request serves every case because the values are only checked, not set with
    // vantrel_request_set.
    PageRequest page(VANTREL_PACK);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        Result alone(vantrel_check_option(page.request, c.option, c.value));
        // A field that cannot be read is a usage error, status 2, whatever is wrong with it.
        EXPECT_EQ(alone.status(), 2);
        EXPECT_TRUE(starts_with(alone.message(), c.error)) << alone.message();
        EXPECT_EQ(alone.option(), c.field);
    }
    // The value lacks only its 0x prefix, so the message goes on to propose the same digits with
    // it.
    Result suggested(vantrel_check_option(page.request, "--app1-addr", "11003000"));
    EXPECT_NE(suggested.message().find("did you mean 0x11003000?"), std::string::npos) << suggested.message();
    // On the command line's words the same field is named by its option.
    vantrel_request* command_line = vantrel_request_new(VANTREL_PACK);
    // No wording was chosen for this request, so the message opens with the option, "--app1-addr",
    // where the page's words say "APP1 address".
    Result option_words(vantrel_check_option(command_line, "--app1-addr", "11003000"));
    EXPECT_TRUE(starts_with(option_words.message(), "--app1-addr '11003000' is not hexadecimal")) << option_words.message();
    // `option_words` is freed only at the end of the test, after this, so a result has to be able
    // to outlive its request.
    vantrel_request_free(command_line);
}

TEST(PageWords, RefusesInPacksRulesWithThePagesWords) {
    const ImageContents demo = demo_contents();
    struct Case {
        // More than a label: the loop compares it with "no output name" to decide whether --output
        // is given, so that case cannot be renamed here alone.
        const char* what;
        bool boot2, app1, app2, third;
        std::vector<std::pair<const char*, const char*>> fields;
        // 2 when the request itself is incomplete or contradictory, 1 when it is complete but the
        // image is refused, as for APP1 at 0x11004000.
        int status;
        // The whole message, unlike in the other tables of this file, which give only its start.
        const char* error;
        const char* field;  // the option whose field the error stands at
    };
    // Some cases lack several things at once and so fix which is reported first. "no output name"
    // also has no APP1 address, yet the output name is asked for; "neither" names both files but
    // stands at --boot2.
    const Case cases[] = {
        {"no boot2", false, true, false, false, {{"--app1-addr", "0x11003000"}}, 2, "Pack needs boot2", "--boot2"},
        {"no APP1", true, false, false, false, {}, 2, "Pack needs APP1", "--app1"},
        {"neither", false, false, false, false, {}, 2, "Pack needs boot2 and APP1", "--boot2"},
        {"no output name", true, true, false, false, {}, 2, "Pack needs output name", "--output"},
        {"a third image without APP2", true, true, false, true, {{"--app1-addr", "0x11003000"}}, 2,
         "third image needs APP2: the third image is packed only with two programs", "--third"},
        {"an APP2 address without APP2", true, true, false, false,
         {{"--app1-addr", "0x11003000"}, {"--app2-addr", "0x11010000"}}, 2,
         "APP2 address needs APP2, the program to load there", "--app2-addr"},
        {"an APP2 status without APP2", true, true, false, false,
         {{"--app1-addr", "0x11003000"}, {"--app2-status", "2"}}, 2,
         "APP2 status needs APP2, the program it describes", "--app2-status"},
        {"a base for a binary output", true, true, false, false,
         {{"--app1-addr", "0x11003000"}, {"--format", "bin"}, {"--base", "0x11000000"}}, 2,
         "base address needs an Intel HEX or S-record output (output format ihex or srec, or a name such as "
         "flash.hex): a binary image carries no address",
         "--base"},
        {"a raw APP1 without its address", true, true, false, false, {}, 2,
         "Pack needs APP1 address: APP1 file 'app1.bin' is a raw binary, which carries no load address",
         "--app1-addr"},
        {"APP1 at another XIP address", true, true, false, false, {{"--app1-addr", "0x11004000"}}, 1,
         "APP1 load address 0x11004000 is an XIP address other than 0x11003000, where APP1 is stored", "--app1-addr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageRequest page(VANTREL_PACK);
        if (c.boot2) page.input("--boot2", "boot2.bin", demo.boot2);
        if (c.app1) page.input("--app1", "app1.bin", demo.programs[0].bytes);
        if (c.app2) page.input("--app2", "app2.bin", demo.programs[1].bytes);
        if (c.third) page.input("--third", "third.bin", demo.third);
        if (std::string(c.what) != "no output name") page.field("--output", "flash.bin");
        // Each of these fields passes when read alone, which field() asserts, so the refusal can
        // only come from the run.
        for (const auto& field : c.fields)
            page.field(field.first, field.second);
        Result result(page.run());
        EXPECT_EQ(result.status(), c.status);
        EXPECT_EQ(result.message(), c.error);
        EXPECT_EQ(result.option(), c.field);
        // A refused pack leaves no file and no report behind.
        EXPECT_EQ(result.data(), Bytes());
        EXPECT_EQ(vantrel_result_text(result.result), std::string());
    }
}

// The output's name picks its format unless the format field says it, as
// `vantrel_image pack -o flash.hex` writes Intel HEX.
TEST(PageWords, TheOutputNamePicksTheFormatAsOnTheCommandLine) {
    ImageContents one = demo_contents();
    one.programs.resize(1);
    // The third image goes together with APP2, because pack takes one only with two programs.
    one.third.clear();
    const Bytes image = build_image(one);
    // The cases cover a name that decides, in either letter case of its extension, and a format
    // field that overrides it: flash.hex with "bin" stays binary, and flash.bin with "srec"
    // becomes S-records.
    const struct {
        const char* name;
        const char* format;  // the field, or null when left on "from the name"
        bool records;
        // Read only when `records` is true; for a binary output the value is ignored.
        FileFormat as;
    } cases[] = {
        {"flash.hex", nullptr, true, FileFormat::IntelHex},  {"flash.S37", nullptr, true, FileFormat::SRecord},
        {"flash.bin", nullptr, false, FileFormat::IntelHex}, {"flash.hex", "bin", false, FileFormat::IntelHex},
        {"flash.bin", "srec", true, FileFormat::SRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.format ? c.format : "-"));
        PageRequest page(VANTREL_PACK);
        page.input("--boot2", "boot2.bin", one.boot2);
        page.input("--app1", "app1.bin", one.programs[0].bytes);
        page.field("--output", c.name);
        page.field("--app1-addr", "0x11003000");
        // Null means the field is not given at all, which differs from giving an empty value.
        if (c.format) page.field("--format", c.format);
        Result result(page.run());
        ASSERT_EQ(result.status(), 0) << result.message();
        // No --base is given, so the records must start at the default base, 0x11000000.
        EXPECT_EQ(result.data(), c.records ? as_records(image, c.as, 0x11000000) : image);
        size_t size = 0;
        // The image is available as plain bytes even when the output is records, so this check is
        // the same for every case.
        const uint8_t* built = vantrel_result_image(result.result, &size);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(Bytes(built, built + size), image);
    }
    // A *.s19 name asks for S1 records, whose 16-bit addresses the default
    // base does not fit: refused as on the command line.
    PageRequest page(VANTREL_PACK);
    page.input("--boot2", "boot2.bin", one.boot2);
    page.input("--app1", "app1.bin", one.programs[0].bytes);
    // field() accepts this name, for nothing is wrong with it alone. The clash appears only once
    // there is an image to place at 0x11000000, far above 0xffff, hence status 1 and not 2.
    page.field("--output", "flash.s19");
    page.field("--app1-addr", "0x11003000");
    Result result(page.run());
    EXPECT_EQ(result.status(), 1);
    EXPECT_NE(result.message().find("past 0x0000ffff, the highest address S1 records carry"), std::string::npos)
        << result.message();
}

TEST(PageWords, InspectsAnImageGivenAsRecordsAsInfoDoes) {
    const Bytes image = build_image(demo_contents());
    for (const FileFormat format : {FileFormat::IntelHex, FileFormat::SRecord}) {
        SCOPED_TRACE(file_format_name(format));
        PageRequest page(VANTREL_UNPACK);
        // The name says .bin while the content is records, so the format has to be recognised from
        // the bytes.
        page.image("flash.bin", as_records(image, format, 0x11000000));
        Result result(page.run());
        ASSERT_EQ(result.status(), 0) << result.message();
        const std::string named = std::string("\"format\": \"") + file_format_name(format) + "\"";
        EXPECT_NE(result.json().find(named), std::string::npos) << result.json();
        EXPECT_NE(std::string(vantrel_result_text(result.result)).find("byte 0 at 0x11000000"), std::string::npos);
        // boot2, APP1, APP2 and the third image, in slot order, which is why index 2 below is
        // APP2. Its bytes must come back as they were before packing.
        ASSERT_EQ(vantrel_result_part_count(result.result), 4u);
        size_t size = 0;
        const uint8_t* app2 = vantrel_result_part_data(result.result, 2, &size);
        ASSERT_NE(app2, nullptr);
        EXPECT_EQ(Bytes(app2, app2 + size), demo_contents().programs[1].bytes);
    }
    // Well-formed records are not enough: these hold a program of four bytes, so the file is
    // refused with status 2 like a binary file that cannot be an image.
    const std::string program = ":0400000001020304F2\n:00000001FF\n";
    PageRequest page(VANTREL_UNPACK);
    page.image("app.hex", Bytes(program.begin(), program.end()));
    Result result(page.run());
    EXPECT_EQ(result.status(), 2);
    EXPECT_NE(result.message().find("app.hex is an Intel HEX file, not a download image"), std::string::npos)
        << result.message();
}

TEST(PageWords, SummarisesAnInputAsPackReadsIt) {
    PageRequest page(VANTREL_PACK);
    {
        // Asked before any input is given. Result is used directly because the refusal is in the
        // status and message.
        Result none(vantrel_judge_input(page.request, "--app1"));
        EXPECT_EQ(none.status(), 2);
        EXPECT_EQ(none.message(), "no input of pack given for --app1");
    }
    page.input("--app1", "app1.bin", pattern_bytes(100, 1));
    // Parsed objects are compared, so spacing and key order do not matter, but a missing or
    // additional key fails the test.
    EXPECT_EQ(page.judge("--app1"),
              nlohmann::json::parse(R"({"schema_version": 1, "format": "raw", "size": 100, "file_address": null, "note": null, "problem": null, "field": null})"));
    const std::string hex = ":04000000DEADBEEFC4\n:00000001FF\n";
    page.input("--app2", "app2.hex", Bytes(hex.begin(), hex.end()));
    // "size" counts the bytes to pack, 4, not the length of the text that carries them. The
    // address 0 comes from the file and is distinct from null, which a raw file gives.
    EXPECT_EQ(page.judge("--app2"),
              nlohmann::json::parse(R"({"schema_version": 1, "format": "Intel HEX", "size": 4, "file_address": 0, "note": null, "problem": null, "field": null})"));
    // A format chosen for the input is the one its summary reads it as.
    page.field("--app2-format", "raw");
    // The file is unchanged and still holds Intel HEX text; the format field wins over what its
    // content looks like.
    EXPECT_EQ(page.judge("--app2")["format"], "raw");

    // The same file as `hex` except for the checksum that ends its first line: 00 in place of C4.
    const std::string broken = ":04000000DEADBEEF00\n:00000001FF\n";
    // A new request is needed, since `page` now reads --app2 as raw and would not look at any
    // checksum.
    PageRequest other(VANTREL_PACK);
    other.input("--app2", "app2.hex", Bytes(broken.begin(), broken.end()));
    Result judged(vantrel_judge_input(other.request, "--app2"));
    const nlohmann::json summary = nlohmann::json::parse(judged.json());
    EXPECT_TRUE(starts_with(summary["problem"].get<std::string>(), "app2.hex: line 1: ")) << summary;
    EXPECT_EQ(summary["field"], "--app2");
    EXPECT_NE(judged.status(), 0);
    // The refusal is told twice, in the JSON and as the result's own message and option, and the
    // two must agree.
    EXPECT_EQ(judged.message(), summary["problem"].get<std::string>());
    EXPECT_EQ(judged.option(), "--app2");
}

// A file is judged against its slot as soon as it is chosen, in the page's
// words, and the problem stands at the field to fix: the file's, or the
// address field that contradicts it.
TEST(PageWords, JudgesAnInputAloneAgainstItsSlot) {
    // In Intel HEX the first record gives the upper half of the address, 0x1100, and the second
    // the lower half, 0x4000: together 0x11004000.
    const std::string hex_at_0x11004000 = ":020000041100E9\n:0440000001020304B2\n:00000001FF\n";
    const std::string hex_at_0x11003000 = ":020000041100E9\n:0430000001020304C2\n:00000001FF\n";
    const std::string text = "just some words\n";
    // The length is spelled out because the first byte is 0: without it the string would end there
    // and be empty.
    const std::string binary("\x00\x9f\xfe\x01", 4);
    // A null problem means nothing is wrong with the input alone, not that pack will accept it.
    // The boot2 cases sit on either side of the limit, 8192 bytes passing and 8193 not, and are
    // read as raw so that only their length counts.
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
        {"Intel HEX after a comment", 1, "; linker output\n" + hex_at_0x11003000, {},
         "APP1 file 'in.bin' holds Intel HEX lines but is not an Intel HEX file: line 1: a record starts with ':', "
         "this line starts with ';'; choose Intel HEX as APP1 format to read it as Intel HEX",
         "--app1"},
        {"text for the third image: data", 3, text, {{"--third-addr", "0"}}, nullptr, nullptr},
        {"a raw APP2 without its address: left to Pack", 2, binary, {}, nullptr, nullptr},
        {"APP2 at an XIP address that depends on APP1: left to Pack", 2, binary, {{"--app2-addr", "0x11003000"}},
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh request for each case, so that no field or file of one case affects how the next
        // is judged.
        PageRequest page(VANTREL_PACK);
        page.input(kInputOptions[c.slot], "in.bin", Bytes(c.bytes.begin(), c.bytes.end()));
        for (const auto& field : c.fields)
            page.field(field.first, field.second);
        // No output name and no other input is given, so this also shows that an input can be
        // judged while the request is still incomplete.
        const nlohmann::json summary = page.judge(kInputOptions[c.slot]);
        // Text is data only in the third image, and says so.
        EXPECT_EQ(summary["note"].is_string(), c.slot == 3 && c.bytes == text) << summary;
        if (!c.problem) {
            EXPECT_TRUE(summary["problem"].is_null()) << summary;
            EXPECT_TRUE(summary["field"].is_null()) << summary;
            continue;
        }
        // Fatal, because taking a string out of a null JSON value below would throw instead of
        // showing the summary.
        ASSERT_TRUE(summary["problem"].is_string()) << summary;
        EXPECT_TRUE(starts_with(summary["problem"].get<std::string>(), c.problem)) << summary;
        EXPECT_EQ(summary["field"], c.field);
    }
}

}  // namespace

}  // namespace vantrel
