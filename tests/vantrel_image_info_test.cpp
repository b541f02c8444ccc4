// End-to-end tests of vantrel_image_info: images packed by the real packer,
// inspected, corrupted and unpacked by the built executables in a temporary
// directory, with standard input closed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "format/layout.h"
#include "json_reader.h"
#include "test_image.h"

namespace {

namespace fs = std::filesystem;

// Runs the built packer and inspector through the shell and judges them by exit status, console
// text and the files they leave. The base fixture gives a test its own directory, where write()
// puts the inputs, run() starts a tool and read() fetches what came out. Random but repeatable
// layouts go through packing, inspection and extraction, and the parts must equal the inputs. The
// derived fixture packs one good image up front, from which tests make flipped or shortened
// copies. The remaining tests cover unreadable files, the command line and extraction into awkward
// places.
std::string quoted(const std::string& text) {
    std::string out = "'";
    // Inside single quotes the shell takes everything literally except the quote itself, so that
    // one is closed, escaped and reopened: a'b becomes 'a'\''b'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What one finished run left behind; status is the exit status, or -1 when the shell did not exit
// normally.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

class ImageInfoRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantrel_image_info_XXXXXX").string();
        // mkdtemp replaces the six X's in the string it is given, so pattern must be writable and
        // holds the real directory name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directory(work());
    }
    void TearDown() override { fs::remove_all(root_); }

    // Where the tools run; their console goes beside it.
    fs::path work() const { return root_ / "work"; }
    // Relative names on a tool's command line resolve against the same directory, because run()
    // changes into it first.
    fs::path at(const std::string& name) const { return work() / name; }

    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(at(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as empty, just like a file of 0 bytes; where the
    // difference matters, a test asks fs::exists too.
    Bytes read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string read_text(const fs::path& path) const {
        const Bytes bytes = read(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // Builds one shell line of the form cd 'work' && 'tool' 'arg' >'stdout' 2>'stderr' <&- and
    // waits for it to end. The two capture files are overwritten by the next run, so their text is
    // copied into the result before returning.
    RunResult run(const char* executable, const std::vector<std::string>& args) const {
        std::string command = "cd " + quoted(work().string()) + " && " + quoted(executable);
        for (const std::string& arg : args) command += " " + quoted(arg);
        command += " >" + quoted((root_ / "stdout").string()) + " 2>" + quoted((root_ / "stderr").string()) + " <&-";
        const int wait_status = std::system(command.c_str());
        RunResult result;
        // WEXITSTATUS has a meaning only after a normal exit; -1 lies outside 0 to 255 and so
        // cannot pass for a status a test expects.
        result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
        result.out = read_text(root_ / "stdout");
        result.err = read_text(root_ / "stderr");
        return result;
    }
    RunResult inspect(const std::vector<std::string>& args) const { return run(VANTREL_IMAGE_INFO, args); }

    // Packs with the real tool and returns the image it wrote.
    Bytes pack(const std::vector<std::string>& args) const {
        const RunResult packed = run(VANTREL_PACKER, args);
        EXPECT_EQ(packed.status, 0) << packed.out;
        // The packer takes its arguments by position: index 10, the eleventh, is the output file,
        // and the one after it switches between one and two programs.
        return read(at(args[10]));
    }

    fs::path root_;
};

bool ends_with(const std::string& text, const std::string& tail) {
    // The length is compared first because the subtraction is unsigned: a text shorter than the
    // tail would wrap to a huge position and make compare throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

JsonValue parsed(const std::string& text) {
    JsonValue json;
    std::string error;
    // A text that does not parse fails the test here, but the value is still returned and the
    // caller's checks go on.
    EXPECT_TRUE(parse_json(text, json, error)) << error << "\n" << text;
    return json;
}

std::string hex(uint32_t value) {
    // A 32-bit value needs at most 8 hexadecimal digits and the closing zero, so 16 characters are
    // enough. No 0x is written; the packer reads its numbers as hexadecimal either way.
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// ---- Round trip -----------------------------------------------------------

struct Layout {
    Bytes boot2, app1, app2, third;
    uint32_t addr1, addr2, addr3;
    // Kept as command line text, since the packer parses them itself.
    std::string status1, status2, status3;
    bool two_programs;
};

size_t random_size(std::mt19937& random) {
    // The fixed sizes lie on and beside 4, 256 and 4096, where rounding goes wrong first, and
    // include 0. About one draw in three takes any size below 40000 instead.
    static const size_t sizes[] = {0, 1, 3, 4, 5, 255, 256, 257, 4095, 4096, 4097, 8192};
    if (random() % 3 == 0) return random() % 40000;
    return sizes[random() % (sizeof sizes / sizeof sizes[0])];
}

uint32_t non_xip_address(std::mt19937& random) {
    // The 1 makes the last address itself reachable, and adding it in 64 bits keeps the modulus
    // from wrapping to 0 should the constant be the highest 32-bit value.
    return static_cast<uint32_t>(random() % (uint64_t{kLastNonXipAddress} + 1));
}

// A layout the packer accepts: XIP images at sector addresses after the
// region in front of them, with 0 to 3 fill sectors.
Layout random_layout(std::mt19937& random, uint32_t seed) {
    // Read as hexadecimal: 10 means 16 and ff means 255.
    static const char* const statuses[] = {"0", "1", "2", "ff", "7f", "10"};
    Layout l;
    // One layout in four fills the room for boot2 to its last byte; the others stay at least one
    // byte below it.
    l.boot2 = pattern_bytes(random() % 4 == 0 ? kBoot2Room : random() % kBoot2Room, seed);
    l.app1 = pattern_bytes(random_size(random), seed + 1);
    l.app2 = pattern_bytes(random_size(random), seed + 2);
    l.third = pattern_bytes(random_size(random), seed + 3);
    l.two_programs = random() % 4 != 0;
    l.addr1 = random() % 2 ? kXipApp1Address : non_xip_address(random);

    // The first place APP2 can take is the sector after those of APP1. The sum is kept in 64 bits
    // until it becomes an address.
    uint64_t app2_offset = kApp1Offset + uint64_t{kSectorSize} * sectors_for(static_cast<uint32_t>(l.app1.size()));
    if (random() % 2) {
        // The gap is added to the offset itself, not just to the address, because the third
        // image's lowest place is worked out from it below. A non-XIP APP2 adds no gap and the
        // third image then counts from directly behind APP1's sectors.
        app2_offset += uint64_t{kSectorSize} * (random() % 4);
        l.addr2 = static_cast<uint32_t>(kXipBase + app2_offset);
    } else {
        l.addr2 = non_xip_address(random);
    }
    const uint64_t app2_end = app2_offset + uint64_t{kSectorSize} * sectors_for(static_cast<uint32_t>(l.app2.size()));
    l.addr3 = random() % 2 ? static_cast<uint32_t>(kXipBase + app2_end + kSectorSize * (random() % 4))
                           : non_xip_address(random);
    l.status1 = statuses[random() % 6];
    l.status2 = statuses[random() % 6];
    l.status3 = statuses[random() % 6];
    return l;
}

TEST_F(ImageInfoRun, EveryPackedLayoutIsValidAndUnpacksToItsInputs) {
    // The fixed seed gives the same layouts on every run, so the round number in a failure is
    // enough to repeat it.
    std::mt19937 random(7);
    for (uint32_t round = 0; round < 24; ++round) {
        // random_layout uses four seeds from this number on, for instance 200 to 203 in round 2,
        // so no two inputs of the test share a pattern seed.
        const Layout l = random_layout(random, 100 * round);
        SCOPED_TRACE("round " + std::to_string(round) + ": boot2 " + std::to_string(l.boot2.size()) + ", APP1 " +
                     std::to_string(l.app1.size()) + " at " + hex(l.addr1) + ", APP2 " + std::to_string(l.app2.size()) +
                     " at " + hex(l.addr2) + ", third " + std::to_string(l.third.size()) + " at " + hex(l.addr3) +
                     (l.two_programs ? ", two programs" : ", one program"));
        write("boot2.in", l.boot2);
        write("app1.in", l.app1);
        write("app2.in", l.app2);
        write("third.in", l.third);
        // The round number in the image and parts names keeps output of an earlier round from
        // satisfying the checks of a later one; the inputs are simply overwritten.
        const std::string image = "flash" + std::to_string(round) + ".bin";
        pack({"boot2.in", "app1.in", hex(l.addr1), l.status1, "app2.in", hex(l.addr2), l.status2, "third.in",
              hex(l.addr3), l.status3, image, l.two_programs ? "1" : "0"});

        const RunResult text = inspect({image});
        EXPECT_EQ(text.status, 0) << text.out;
        EXPECT_TRUE(ends_with(text.out, "Result: valid\n"));
        EXPECT_EQ(text.err, "");

        const std::string parts = "parts" + std::to_string(round);
        const RunResult json = inspect({"--json", "--extract", parts, image});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_TRUE(parsed(json.out)["valid"].boolean);

        EXPECT_EQ(read(at(parts) / "app1.bin"), l.app1);
        EXPECT_EQ(read(at(parts) / "boot2.bin"), l.boot2);
        // APP2 is passed to the packer even for one program and must then not come back. With two
        // programs an APP2 of 0 bytes still gets its file, whereas an empty third image gets none.
        EXPECT_EQ(fs::exists(at(parts) / "app2.bin"), l.two_programs);
        EXPECT_EQ(fs::exists(at(parts) / "third.bin"), l.two_programs && !l.third.empty());
        if (l.two_programs) {
            EXPECT_EQ(read(at(parts) / "app2.bin"), l.app2);
            if (!l.third.empty()) {
                EXPECT_EQ(read(at(parts) / "third.bin"), l.third);
            }
        }
    }
}

// ---- Corruption -----------------------------------------------------------

class CorruptedImage : public ImageInfoRun {
protected:
    void SetUp() override {
        // The base must run first: it creates the directory that the writes below need.
        ImageInfoRun::SetUp();
        write("boot2.in", pattern_bytes(6000, 1));
        write("app1.in", pattern_bytes(20000, 2));
        write("app2.in", pattern_bytes(10000, 3));
        write("third.in", pattern_bytes(5000, 4));
        sound_ = pack({"boot2.in", "app1.in", "0x11003000", "1", "app2.in", "0x11010000", "2", "third.in",
                       "0x11020000", "1", "flash.bin", "1"});
        // The third image is stored at 0x20000, and its 5000 bytes take two sectors of 4096, so
        // the file ends at 0x20000 + 0x2000 = 0x22000.
        ASSERT_EQ(sound_.size(), 0x22000u);
    }

    RunResult inspect_with_flip(size_t at_offset) {
        // Works on a copy, so one test can flip many bytes in turn and have a single wrong bit in
        // the file each time.
        Bytes image = sound_;
        image[at_offset] ^= 0x01;
        write("bad.bin", image);
        return inspect({"bad.bin"});
    }

    Bytes sound_;
};

TEST_F(CorruptedImage, AFlippedProgramByteNamesTheEntryAndItsOffset) {
    std::mt19937 random(11);
    for (int i = 0; i < 16; ++i) {
        const bool app1 = i % 2 == 0;
        const size_t program = app1 ? 0x3000 : 0x10000;
        // The draw stays within the 20000 or 10000 bytes of the program, so a flip cannot land in
        // the filling behind it.
        const size_t at_offset = program + random() % (app1 ? 20000 : 10000);
        SCOPED_TRACE(at_offset);
        const RunResult result = inspect_with_flip(at_offset);
        EXPECT_EQ(result.status, 1);
        // The report gives the start of the stored copy, not the damaged byte: a flip at 0x3004 is
        // still listed at 0x00003000.
        const std::string named = app1 ? "  0x00003000  entry 0 (APP1) A copy at 0x00003000: ACheck"
                                       : "  0x00010000  entry 1 (APP2) A copy at 0x00010000: ACheck";
        EXPECT_NE(result.out.find(named), std::string::npos) << result.out;
        // One flipped program bit must count as exactly one problem, without further complaints
        // following from it.
        EXPECT_NE(result.err.find("bad.bin: not a valid download image (1 problem)"), std::string::npos);
    }
}

TEST_F(CorruptedImage, AFlippedRecordByteBreaksTheSeal) {
    // Offsets into the 244 bytes at 0x2000, with both ends, 0 and 243, among them; the loop adds
    // twelve drawn from the same range.
    std::vector<size_t> bytes = {0, 1, 16, 47, 48, 95, 200, 239, 240, 241, 242, 243};
    std::mt19937 random(13);
    for (int i = 0; i < 12; ++i) bytes.push_back(random() % 244);
    for (size_t byte : bytes) {
        SCOPED_TRACE(byte);
        const RunResult result = inspect_with_flip(0x2000 + byte);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("  0x00002000  boot message: ParamCrc32"), std::string::npos) << result.out;

        // The damaged file is still in place from inspect_with_flip, so both renderings judge the
        // same bytes.
        const RunResult json = inspect({"--json", "bad.bin"});
        EXPECT_EQ(json.status, 1);
        const JsonValue report = parsed(json.out);
        EXPECT_FALSE(report["valid"].boolean);
        EXPECT_FALSE(report["boot_message"]["ParamCrc32"]["valid"].boolean);
    }
}

// ---- Files that are not whole images ----------------------------------------

TEST_F(CorruptedImage, TruncatedImagesAreInvalid) {
    // The cuts fall before, inside and just after the record at 0x2000, inside and between the
    // programs, and one byte short of the whole 0x22000.
    for (size_t size : {size_t{1}, size_t{0x2000}, size_t{0x20FF}, size_t{0x2100}, size_t{0x2FFF}, size_t{0x3000},
                        size_t{0x9000}, size_t{0x11000}, size_t{0x21FFF}}) {
        SCOPED_TRACE(size);
        write("cut.bin", Bytes(sound_.begin(), sound_.begin() + static_cast<long>(size)));
        const RunResult result = inspect({"cut.bin"});
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_NE(result.err.find("cut.bin: not a valid download image"), std::string::npos);
        EXPECT_TRUE(ends_with(result.out, ")\n")) << result.out;
        EXPECT_NE(result.out.find("Result: invalid"), std::string::npos);
    }
}

TEST_F(ImageInfoRun, EmptyAndRandomFilesAreInvalid) {
    write("empty.bin", Bytes());
    RunResult result = inspect({"empty.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("  0x00000000  the file is empty"), std::string::npos) << result.out;

    std::mt19937 random(17);
    for (size_t size : {size_t{7}, size_t{5000}, size_t{0x2100}, size_t{200000}}) {
        SCOPED_TRACE(size);
        Bytes noise(size);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
        write("noise.bin", noise);
        result = inspect({"noise.bin"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("noise.bin: not a valid download image"), std::string::npos);
        // Asking for extraction does not change the verdict: noise still ends with status 1 and a
        // JSON report, not with the 2 of a failed run.
        const RunResult json = inspect({"--json", "--extract", "noise", "noise.bin"});
        EXPECT_EQ(json.status, 1);
        EXPECT_FALSE(parsed(json.out)["valid"].boolean);
    }
}

TEST_F(ImageInfoRun, AnImageThatCannotBeReadIsAUsageLevelFailure) {
    RunResult result = inspect({"missing.bin"});
    // Status 2 means that no verdict was reached, as opposed to 1 for a file that was read and
    // found invalid.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vantrel_image_info: missing.bin: cannot open it: No such file or directory\n");

    fs::create_directory(at("folder"));
    result = inspect({"folder"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "vantrel_image_info: folder: it is not a regular file\n");
}

// ---- The command line -----------------------------------------------------

TEST_F(ImageInfoRun, ExplainsItselfAndRefusesBadCommandLines) {
    RunResult result = inspect({"--help"});
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(result.out.rfind("usage: vantrel_image_info [--json] [--extract DIR] IMAGE\n", 0), 0u);
    EXPECT_NE(result.out.find("trailing 0xFF bytes of theirs are not restored"), std::string::npos);
    EXPECT_EQ(result.err, "");

    result = inspect({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("vantrel_image_info ", 0), 0u);
    EXPECT_TRUE(ends_with(result.out, "\n"));
    EXPECT_EQ(result.out.find("unknown"), std::string::npos);

    // In turn: nothing at all, an option without an image, two images, an unknown option, and
    // --extract without its directory.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--json"}, {"a.bin", "b.bin"}, {"--frobnicate", "a.bin"}, {"a.bin", "--extract"}}) {
        result = inspect(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage: vantrel_image_info"), std::string::npos) << result.err;
    }
}

TEST_F(ImageInfoRun, ExtractionThatCannotWriteIsReported) {
    write("flash.bin", build_image(demo_spec()));
    // A regular file stands where a parent directory is needed, so creating the path fails
    // whatever rights the user has.
    write("plain", Bytes{1});
    const RunResult result = inspect({"--extract", "plain/parts", "flash.bin"});
    EXPECT_EQ(result.status, 2);
    // The image itself is good, yet no report may appear on standard output when the extraction
    // fails.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot create the directory plain/parts"), std::string::npos) << result.err;
}

TEST_F(ImageInfoRun, ExtractionReplacesFilesAndReportsThem) {
    write("flash.bin", build_image(demo_spec()));
    fs::create_directory(at("parts"));
    // An older file under the name of a part: if any of its bytes survived behind the new
    // contents, the comparison below would fail.
    write("parts/app1.bin", Bytes(50000, 0xAA));
    // Puts the option after the image and joins its value with an equals sign, the other spelling
    // beside the two separate words used above.
    const RunResult result = inspect({"flash.bin", "--extract=parts"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read(at("parts/app1.bin")), demo_spec().programs[0].bytes);
    EXPECT_NE(result.out.find("Extracted into parts\n"), std::string::npos);
    EXPECT_NE(result.out.find("  app2.bin        10000 bytes  entry 1 (APP2) A copy, XIP word order undone\n"),
              std::string::npos)
        << result.out;
}

}  // namespace
