// vantrel_image diff and verify end to end: images packed by vantrel_image,
// changed by one byte, one field, one program or their length, each reported
// in its region or field with status 1; identical images under other names
// with status 0; verify against the right inputs, a changed program and a
// read-back padded with 0xFF; digests held to sha256sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

using Json = nlohmann::json;

// The inputs of a two-program XIP image with a third image, as pack options.
const std::vector<std::string> kInputs = {"--boot2",    "boot2.bin", "--app1",       "app1.bin",    "--app1-addr",
                                          "0x11003000", "--app2",    "app2.bin",     "--app2-addr", "0x11010000",
                                          "--third",    "third.bin", "--third-addr", "0x11020000"};

// APP1 at 0x3000 (9000 bytes), APP2 at 0x10000 (5000 bytes), the third image
// at 0x20000 (700 bytes); the image ends at 0x21000.
constexpr uint64_t kApp1 = 0x3000, kApp2 = 0x10000, kThird = 0x20000, kImageSize = 0x21000;

// Each test gets its own fixture object, and with it a new directory holding the four inputs and
// flash.bin packed from them. Tests may therefore overwrite inputs or add images without affecting
// one another.
class ImageDiff : public testing::Test {
protected:
    void SetUp() override {
        s_.write("boot2.bin", bytes_from(1, 3000));
        s_.write("app1.bin", bytes_from(2, 9000));
        s_.write("app2.bin", bytes_from(3, 5000));
        s_.write("third.bin", bytes_from(4, 700));
        pack("flash.bin");
        image_ = s_.read("flash.bin");
        // The third image ends at 0x20000 + 700 = 0x202bc, and the file is filled up to 0x21000.
        // The offsets used in the tests rest on this layout, so a different size stops the test
        // before its body runs.
        ASSERT_EQ(image_.size(), kImageSize);
    }

    // The function returns void because ASSERT_EQ needs that. It reads the input files as they are
    // at the time of the call, so a test that rewrites one and packs again gets a new image.
    void pack(const std::string& output, std::vector<std::string> more = {}) {
        std::vector<std::string> words = {"pack", "-o", output};
        words.insert(words.end(), kInputs.begin(), kInputs.end());
        words.insert(words.end(), more.begin(), more.end());
        const RunResult packed = run_image(s_, words);
        ASSERT_EQ(packed.status, 0) << packed.err;
    }

    // diff --json A B, parsed; its status in `status`.
    Json diff_json(const std::string& a, const std::string& b, int* status) {
        // Standard error must be empty even when the images differ: a difference is told by the
        // status and the report, not by an error line.
        const RunResult run = run_image(s_, {"diff", "--json", a, b});
        *status = run.status;
        EXPECT_EQ(run.err, "");
        // With exceptions turned off, output that is not JSON gives a discarded value, and the
        // check below can print the text that failed to parse.
        Json json = Json::parse(run.out, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << run.out;
        return json;
    }

    // The inputs are the ones pack uses, so an untouched flash.bin has to match. The status is
    // left to the caller, as several tests expect a failure.
    RunResult verify(const std::string& image, std::vector<std::string> more = {}) {
        std::vector<std::string> words = {"verify", image};
        words.insert(words.end(), kInputs.begin(), kInputs.end());
        words.insert(words.end(), more.begin(), more.end());
        return run_image(s_, words);
    }

    Scratch s_;
    // The bytes of flash.bin as packed; tests change copies of them, so each change starts from
    // the same image.
    std::string image_;
};

// The regions that have differing bytes, as "a|b@first-last:count".
std::vector<std::string> differing_regions(const Json& json) {
    // The offsets are lowercase hexadecimal without 0x and the count is decimal: one changed byte
    // at 0x2030 gives "boot message|boot message@2030-2030:1". The name is given for both sides
    // because the same bytes can belong to different regions in A and B.
    std::vector<std::string> found;
    for (const Json& region : json["regions"]) {
        // Regions without a difference are in the report too, and they are left out before `first`
        // and `last` are read.
        if (region["differing_bytes"].get<uint64_t>() == 0) continue;
        // The longest text is 55 characters (two offsets of 16 digits, a count of 20 and three
        // separators), so it fits with its terminator.
        char where[64];
        std::snprintf(where, sizeof where, "@%llx-%llx:%llu",
                      static_cast<unsigned long long>(region["first"].get<uint64_t>()),
                      static_cast<unsigned long long>(region["last"].get<uint64_t>()),
                      static_cast<unsigned long long>(region["differing_bytes"].get<uint64_t>()));
        found.push_back(region["a"].get<std::string>() + "|" + region["b"].get<std::string>() + where);
    }
    return found;
}

std::vector<std::string> differing_fields(const Json& json) {
    std::vector<std::string> found;
    // A field of a program entry is written with its number, as in "1.ACheck"; a field of the
    // message as a whole has a null entry and stands alone, as in "ParamCrc32". The order is the
    // report's own, and the tests compare it.
    for (const Json& field : json["boot_message"]["fields"])
        found.push_back((field["entry"].is_null() ? std::string() : std::to_string(field["entry"].get<int>()) + ".") +
                        field["field"].get<std::string>());
    return found;
}

TEST_F(ImageDiff, IdenticalImagesUnderOtherNamesAreTheSame) {
    s_.write("copy of flash.bin", image_);
    const RunResult text = run_image(s_, {"diff", "flash.bin", "copy of flash.bin"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("\nResult: identical\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("B  copy of flash.bin\n"), std::string::npos) << text.out;

    // No test expects -1, so a status that was not filled in cannot pass for a result.
    int status = -1;
    const Json json = diff_json("flash.bin", "copy of flash.bin", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(json["identical"].get<bool>());
    EXPECT_EQ(json["a"]["sha256"], json["b"]["sha256"]);
    EXPECT_EQ(json["a"]["size"].get<uint64_t>(), kImageSize);
    EXPECT_TRUE(differing_regions(json).empty());
    EXPECT_TRUE(json["only_in_one"].is_null());
}

TEST_F(ImageDiff, TheDigestIsTheOneSha256sumGives) {
    // The directory is quoted for the shell, and the shell's complaint about an absent command is
    // thrown away. Without sha256sum the pipe is then empty, fgets gives null, and the test is
    // skipped instead of failing.
    FILE* pipe = popen(("cd '" + s_.dir() + "' && sha256sum flash.bin 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = "";
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // The pipe is closed before the skip below, which leaves the function.
    pclose(pipe);
    if (!read) GTEST_SKIP() << "sha256sum is not on this machine";
    int status = -1;
    const Json json = diff_json("flash.bin", "flash.bin", &status);
    // A SHA-256 digest is 256 bits, hence 64 hexadecimal digits at the start of the line; the file
    // name behind them is cut off.
    EXPECT_EQ(json["a"]["sha256"].get<std::string>(), std::string(line, 64));
}

TEST_F(ImageDiff, OneByteIsReportedInItsRegion) {
    // The rows test both sides of a border: APP1 has 9000 bytes, so 0x3000 + 8999 = 0x5327 is its
    // last byte and 0x5328 is already fill. None of the offsets lies in a field of the boot
    // message, so the field list must stay empty.
    const struct {
        uint64_t offset;
        const char* region;
    } cases[] = {
        {0x10, "boot2"},
        {0x2200, "fill"},
        {kApp1, "entry 0 (APP1)"},
        {kApp1 + 8999, "entry 0 (APP1)"},
        {kApp1 + 9000, "fill"},
        {kApp2 + 4000, "entry 1 (APP2)"},
        {kThird + 5, "third image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        // A new copy is made for each row; otherwise the changes would add up and more than one
        // region would differ.
        std::string changed = image_;
        // The exclusive or changes the byte whatever its value was, which storing a constant would
        // not guarantee.
        changed[c.offset] = static_cast<char>(changed[c.offset] ^ 0x40);
        s_.write("changed.bin", changed);
        int status = -1;
        const Json json = diff_json("flash.bin", "changed.bin", &status);
        EXPECT_EQ(status, 1);
        EXPECT_FALSE(json["identical"].get<bool>());
        EXPECT_TRUE(differing_fields(json).empty());
        char expected[96];
        std::snprintf(expected, sizeof expected, "%s|%s@%llx-%llx:1", c.region, c.region,
                      static_cast<unsigned long long>(c.offset), static_cast<unsigned long long>(c.offset));
        // The whole list is compared, so a second region reported by mistake fails too. For offset
        // 0x10 the text is "boot2|boot2@10-10:1", with first and last equal.
        EXPECT_EQ(differing_regions(json), std::vector<std::string>{expected});
    }
}

TEST_F(ImageDiff, OneFieldIsNamedWithBothValues) {
    std::string changed = image_;
    const uint64_t app2_status = 0x2000 + 48;  // entry 1's Status, little-endian
    // The field is stored low byte first, so this one byte takes it from 1 to 4 and the region has
    // a single differing byte at 0x2030. ParamCrc32 is not computed again, so it is the same in
    // both images and is not listed.
    changed[app2_status] = 4;
    s_.write("changed.bin", changed);
    int status = -1;
    const Json json = diff_json("flash.bin", "changed.bin", &status);
    EXPECT_EQ(status, 1);
    // Stopping here on a mismatch matters, as the lines below read the first element of the list.
    ASSERT_EQ(differing_fields(json), std::vector<std::string>{"1.Status"});
    EXPECT_EQ(json["boot_message"]["fields"][0]["program"], "APP2");
    EXPECT_EQ(json["boot_message"]["fields"][0]["a"].get<uint32_t>(), 1u);
    EXPECT_EQ(json["boot_message"]["fields"][0]["b"].get<uint32_t>(), 4u);
    EXPECT_EQ(differing_regions(json), std::vector<std::string>{"boot message|boot message@2030-2030:1"});

    const RunResult text = run_image(s_, {"diff", "flash.bin", "changed.bin"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("\n  entry 1 (APP2)    Status        0x00000001  0x00000004\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nResult: different (1 byte differs in 1 region)\n"), std::string::npos) << text.out;
}

TEST_F(ImageDiff, AnotherProgramChangesItsChecksumTheSealAndItsRegion) {
    // The new program has the old length, so 1.ALen stays out of the list and no region moves;
    // only values derived from the contents change. flash.bin still holds the program packed in
    // SetUp.
    s_.write("app2.bin", bytes_from(30, 5000));
    pack("new.bin");
    int status = -1;
    const Json json = diff_json("flash.bin", "new.bin", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(differing_fields(json), (std::vector<std::string>{"1.ACheck", "ParamCrc32"}));
    const std::vector<std::string> regions = differing_regions(json);
    // The names are compared without what follows '@', since the offsets and counts depend on
    // which bytes of the checksums and of the two programs happen to agree.
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].substr(0, regions[0].find('@')), "boot message|boot message");
    EXPECT_EQ(regions[1].substr(0, regions[1].find('@')), "entry 1 (APP2)|entry 1 (APP2)");
}

TEST_F(ImageDiff, ALongerProgramOrImageIsReportedWhereTheyPart) {
    // The first 9000 bytes stay the same and 100 are added. APP1 then ends at 0x538c, far below
    // APP2 at 0x10000, so the added bytes take the place of fill and nothing else moves.
    s_.write("app1.bin", bytes_from(2, 9000) + bytes_from(9, 100));
    pack("longer-app1.bin");
    int status = -1;
    Json json = diff_json("flash.bin", "longer-app1.bin", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(differing_fields(json), (std::vector<std::string>{"0.ACheck", "0.ALen", "ParamCrc32"}));
    bool parted = false;
    for (const Json& region : json["regions"])
        if (region["a"] == "fill" && region["b"] == "entry 0 (APP1)") {
            // The flag is needed because the loop alone would pass if no region were fill in A and
            // APP1 in B.
            parted = true;
            EXPECT_EQ(region["offset"].get<uint64_t>(), kApp1 + 9000);
            EXPECT_EQ(region["length"].get<uint64_t>(), 100u);
        }
    EXPECT_TRUE(parted) << json.dump(2);

    // The appended bytes lie past the end of flash.bin and have nothing to be compared with. They
    // are therefore reported under only_in_one and not as a differing region, and as 0x5a is not
    // 0xFF, not_ff counts all 4096.
    s_.write("longer.bin", image_ + std::string(4096, '\x5a'));
    json = diff_json("flash.bin", "longer.bin", &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(differing_regions(json).empty());
    EXPECT_EQ(json["only_in_one"]["image"], "B");
    EXPECT_EQ(json["only_in_one"]["offset"].get<uint64_t>(), kImageSize);
    EXPECT_EQ(json["only_in_one"]["length"].get<uint64_t>(), 4096u);
    EXPECT_EQ(json["only_in_one"]["not_ff"].get<uint64_t>(), 4096u);

    // Shorter by the same bytes: the other image is the longer one.
    json = diff_json("longer.bin", "flash.bin", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(json["only_in_one"]["image"], "A");
}

TEST_F(ImageDiff, MistakesAndUnreadableImagesEndWithStatus2) {
    // The literal is in two parts because E is a hexadecimal digit and would otherwise be read as
    // part of the escape \x7f.
    s_.write("program.elf", std::string("\x7f"
                                        "ELF",
                                        4) +
                                std::string(0x3000, '\0'));
    // The fragments are searched for anywhere in standard error. "verify needs --app1" is followed
    // by a line feed so that a message about --app1-addr cannot match it.
    const struct {
        std::vector<std::string> words;
        const char* said;
    } cases[] = {
        {{"diff", "flash.bin"}, "vantrel_image: error: diff needs two images, A and B\n"},
        {{"diff", "flash.bin", "flash.bin", "third.bin"}, "vantrel_image: error: diff compares two images"},
        {{"diff", "--dry-run", "flash.bin", "flash.bin"}, "vantrel_image: error: unknown option --dry-run"},
        {{"diff", "flash.bin", "missing.bin"}, "vantrel_image: error: missing.bin: "},
        {{"diff", "program.elf", "flash.bin"}, "vantrel_image: error: program.elf is "},
        {{"verify", "flash.bin", "--boot2", "boot2.bin"}, "vantrel_image: error: verify needs --app1\n"},
        {{"verify", "flash.bin", "-o", "x.bin", "--boot2", "boot2.bin", "--app1", "app1.bin"},
         "vantrel_image: error: unknown option -o"},
        {{"verify", "flash.bin", "--boot2", "boot2.bin", "--app1", "app1.bin"}, "needs --app1-addr"},
        {{"verify", "flash.bin", "--boot2", "missing.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000"},
         "missing.bin"},
    };
    for (const auto& c : cases) {
        const RunResult run = run_image(s_, c.words);
        EXPECT_EQ(run.status, 2) << c.words.back();
        EXPECT_EQ(run.out, "") << c.words.back();
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

TEST_F(ImageDiff, VerifyAcceptsTheImageItsInputsGive) {
    const RunResult run = verify("flash.bin");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The text report says in words that the image matches, and names side B as the image built
    // from the inputs, since no file stands for it.
    EXPECT_NE(run.out.find("\nResult: the image is exactly what the inputs give\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("B  the image the inputs give\n"), std::string::npos) << run.out;
    // Nothing is written.
    EXPECT_EQ(s_.listing(), (std::vector<std::string>{"app1.bin", "app2.bin", "boot2.bin", "flash.bin", "third.bin"}));
}

TEST_F(ImageDiff, VerifyTakesAReadBackPaddedWithErasedFlash) {
    // The padding makes the file longer than the image, so it matches without being identical. The
    // two JSON values differ here, and not_ff being 0 is what sets this file apart from the dirty
    // one below.
    s_.write("readback.bin", image_ + std::string(0x10000, '\xff'));
    RunResult run = verify("readback.bin", {"--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    Json json = Json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << run.out;
    EXPECT_TRUE(json["matches"].get<bool>());
    EXPECT_FALSE(json["identical"].get<bool>());
    EXPECT_EQ(json["only_in_one"]["image"], "A");
    EXPECT_EQ(json["only_in_one"]["not_ff"].get<uint64_t>(), 0u);

    // One byte in the padding that is not 0xFF: not what the inputs give.
    std::string dirty = image_ + std::string(0x10000, '\xff');
    // The byte is at 0x21000 + 0x8000 = 0x29000, in the middle of the padding, which runs to
    // 0x31000. The image part itself is untouched, so the failure can only come from the padding.
    dirty[kImageSize + 0x8000] = 0;
    s_.write("readback.bin", dirty);
    run = verify("readback.bin");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel_image: error: readback.bin: not the image these inputs give\n");

    // A read-back shorter than the image is not it either.
    s_.write("short.bin", image_.substr(0, kImageSize - 0x1000));
    // The last 0x1000 bytes are cut off, so the file ends at 0x20000, exactly where the third
    // image would begin.
    run = verify("short.bin");
    EXPECT_EQ(run.status, 1);
}

TEST_F(ImageDiff, VerifyFindsAChangedProgram) {
    // Here the input changes and flash.bin stays as packed, the reverse of the diff tests. One
    // flipped bit in the program also changes its checksum and the seal over the boot message, so
    // two fields differ.
    std::string app2 = s_.read("app2.bin");
    app2[100] = static_cast<char>(app2[100] ^ 1);
    s_.write("app2.bin", app2);
    const RunResult run = verify("flash.bin", {"--json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel_image: error: flash.bin: not the image these inputs give\n");
    const Json json = Json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << run.out;
    EXPECT_FALSE(json["matches"].get<bool>());
    EXPECT_EQ(differing_fields(json), (std::vector<std::string>{"1.ACheck", "ParamCrc32"}));
    bool found = false;
    for (const Json& region : json["regions"])
        if (region["a"] == "entry 1 (APP2)" && region["differing_bytes"].get<uint64_t>() > 0) {
            found = true;
            // An XIP program's words are stored byte-reversed: byte 100 of
            // the file is stored at 100 ^ 3.
            EXPECT_EQ(region["first"].get<uint64_t>(), kApp2 + (100 ^ 3));
            EXPECT_EQ(region["differing_bytes"].get<uint64_t>(), 1u);
        }
    // Without this check the test would pass if the region were missing from the report or had no
    // differing bytes.
    EXPECT_TRUE(found) << run.out;
}

}  // namespace

}  // namespace vantrel
