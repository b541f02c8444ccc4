// vantrel_image pack to Intel HEX and S-record: random layouts packed in
// each format and turned back into a binary by GNU objcopy and llvm-objcopy
// must give exactly the binary image at the base; --flash-size and --pad-to
// refuse what does not fit and pad what does. Read back, such an image is the
// binary it was packed from: info reports it the same (and names the format
// and the base), unpack gives the same parts, diff finds nothing between them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"
#include "firmware_fixture.h"

namespace vantrel {

namespace {

#ifdef VANTREL_GNU_OBJCOPY_PATH
// Path that the build configuration puts in the macro; without the macro the string is
// default-constructed, and tests look at empty() before they run the program.
const std::string kGnuObjcopy = VANTREL_GNU_OBJCOPY_PATH;
#else
const std::string kGnuObjcopy;
#endif
#ifdef VANTREL_LLVM_OBJCOPY_PATH
// Found separately from the GNU program, so a machine can have one, both or neither; the tests
// choose what to check by which of the two is set.
const std::string kLlvmObjcopy = VANTREL_LLVM_OBJCOPY_PATH;
#else
const std::string kLlvmObjcopy;
#endif

// Flash sector size in bytes, used to round program ends up to the address where the next program
// may start.
constexpr uint32_t kSector = 4096;

// Takes one number from the generator for each byte and keeps its low 8 bits. The generator comes
// by reference and moves on by `size` steps, so a changed size or call order changes the sizes and
// contents drawn afterwards, even with a fixed seed.
std::string random_bytes(std::mt19937& random, size_t size) {
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Gives lower-case digits without leading zeros, so 0 becomes "0x0" and 0x11003000 becomes
// "0x11003000". The widest value needs 2 + 16 characters and the terminator, which fits the
// buffer. Code that needs a fixed eight digits formats with %08x instead.
std::string hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// A layout with random sizes: boot2, an XIP APP1 and, in two-program mode,
// APP2 and a third image at random sectors after it.
std::vector<std::string> random_layout(const Scratch& s, std::mt19937& random) {
    // The `1 +` keeps a program from being empty. boot2 gets 1 to 0x2000 bytes, so it stays below
    // APP1, which starts 0x3000 bytes into the image.
    s.write("boot2.bin", random_bytes(random, 1 + random() % 0x2000));
    const size_t app1 = 1 + random() % 30000;
    s.write("app1.bin", random_bytes(random, app1));
    std::vector<std::string> words = {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000"};
    // One draw in three ends here with a single program; the files for the other programs are then
    // not written.
    if (random() % 3 == 0) return words;
    // Rounds APP1's size up to whole sectors, so that the next address is free and sector-aligned.
    // With 5000 bytes, (5000 + 4095) / 4096 is 2 sectors, and the end is 0x11003000 + 0x2000 =
    // 0x11005000.
    const uint64_t app1_end = 0x11003000 + (app1 + kSector - 1) / kSector * kSector;
    // Leaves 0 to 4 empty sectors before APP2, so both adjoining programs and programs with a gap
    // between them occur.
    const uint64_t app2_address = app1_end + kSector * (random() % 5);
    const size_t app2 = 1 + random() % 20000;
    s.write("app2.bin", random_bytes(random, app2));
    words.insert(words.end(), {"--app2", "app2.bin", "--app2-addr", hex(app2_address)});
    if (random() % 2 == 0) {
        // Places the third image after APP2's last sector with a gap of 0 to 2 sectors. With the
        // largest sizes and gaps, APP1 ends at 0x1100b000, APP2 runs from 0x1100f000 to 0x11014000
        // and the third image from 0x11016000 to 0x11019000. A layout is therefore at most 100 KiB
        // from 0x11000000, which the tests that pad to 512K or 1M rely on.
        const uint64_t third_address = app2_address + (app2 + kSector - 1) / kSector * kSector + kSector * (random() % 3);
        s.write("third.bin", random_bytes(random, 1 + random() % 9000));
        words.insert(words.end(), {"--third", "third.bin", "--third-addr", hex(third_address)});
    }
    return words;
}

// Takes `words` by value and extends that copy, so a caller's list can be reused for several
// commands. Calls nest to build a command line from left to right, with `more` placed last.
std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// Whether llvm-objcopy reads S-records (its later versions do): it must read
// one that GNU objcopy wrote.
bool llvm_objcopy_reads_srec() {
    // The probe needs GNU objcopy to write the sample, so without it the answer is false even when
    // llvm-objcopy is present.
    if (kLlvmObjcopy.empty() || kGnuObjcopy.empty()) return false;
    Scratch s;
    s.write("probe.bin", "probe");
    if (run_other_program(s, kGnuObjcopy, {"-I", "binary", "-O", "srec", "probe.bin", "probe.srec"}).status != 0)
        return false;
    // Only the exit status decides; the bytes read back are not compared here.
    return run_other_program(s, kLlvmObjcopy, {"-I", "srec", "-O", "binary", "probe.srec", "back.bin"}).status == 0;
}

// One program that turns a records file back into a binary, with the input format to pass after
// -I. Entries are made only for programs that were found and that can read the format.
struct Judge {
    std::string objcopy;
    const char* input_format;  // objcopy's name of the records
};

TEST(ImageRecords, RandomLayoutsComeBackFromObjcopyAsTheBinaryAtTheBase) {
    // One of the two programs is enough to run the test; it is skipped only when neither was
    // found.
    if (kGnuObjcopy.empty() && kLlvmObjcopy.empty()) GTEST_SKIP() << "no objcopy was found when the build was configured";
    const bool llvm_reads_srec = llvm_objcopy_reads_srec();
    // A fixed seed gives the same ten layouts on each run, so a failing round named in the trace
    // can be repeated.
    std::mt19937 random(21);
    for (int round = 0; round < 10; ++round) {
        Scratch s;
        const std::vector<std::string> layout = random_layout(s, random);
        // Rounds 1, 4 and 7 are padded. These are also the rounds that use the base 0x20001230, so
        // padded records are checked across 64 KiB boundaries that fall inside the image, the
        // first at image offset 0xedd0.
        const bool padded = round % 3 == 1;
        std::vector<std::string> sizes;
        // Both spellings mean 524288 bytes: rounds 1 and 7 write 512K, round 4 writes 0x80000. The
        // flash size of 1M is larger, so it must not get in the way.
        if (padded) sizes = {"--pad-to", round % 2 ? "512K" : "0x80000", "--flash-size", "1M"};
        // The binary image is the reference for the round. It is packed without --base, which a
        // binary output refuses.
        const RunResult bin = run_image(s, with(with({"pack", "-o", "flash.bin"}, layout), sizes));
        ASSERT_EQ(bin.status, 0) << bin.err;
        const std::string binary = s.read("flash.bin");
        if (padded) {
            ASSERT_EQ(binary.size(), 512u * 1024);
        }

        // Bases: the default, one off any 64 KiB boundary, and 0.
        const uint32_t bases[] = {0x11000000, 0x20001230, 0};
        const uint32_t base = bases[round % 3];
        struct Output {
            const char* name;
            std::vector<std::string> format;  // how the format is chosen
            const char* objcopy_format;
        };
        // Four ways to choose a format: by the extension in lower or upper case, by --format as
        // two words, and by --format= as one word. The name image.out and the name flash.img say
        // nothing about records, so there the option alone must decide.
        const Output outputs[] = {
            {"flash.hex", {}, "ihex"},
            {"image.out", {"--format", "ihex"}, "ihex"},
            {"flash.S37", {}, "srec"},
            {"flash.img", {"--format=srec"}, "srec"},
        };
        for (const Output& output : outputs) {
            SCOPED_TRACE(std::string(output.name) + " from " + hex(base) + ", round " + std::to_string(round));
            std::vector<std::string> words = with(with({"pack", "-o", output.name}, layout), output.format);
            // --base is left out only in rounds 0 and 6, where the default must apply. Rounds 3
            // and 9 spell out the same 0x11000000, which must make no difference.
            if (base != 0x11000000 || round % 2) words = with(words, {"--base", hex(base)});
            const RunResult packed = run_image(s, with(words, sizes));
            ASSERT_EQ(packed.status, 0) << packed.err;
            EXPECT_EQ(packed.err, "");
            const std::string format_name = std::string(output.objcopy_format) == "ihex" ? "Intel HEX" : "S-record";
            char named[64];
            // The report writes the base with eight digits, so base 0 is looked for as "from
            // 0x00000000"; hex() would give "0x0" and not match.
            std::snprintf(named, sizeof named, ", %s from 0x%08x, SHA-256 ", format_name.c_str(), base);
            // Searches the first report line alone. If the report had no newline, npos + 1 wraps
            // to 0, the searched text is empty and the check fails as it should.
            EXPECT_TRUE(contains(packed.out.substr(0, packed.out.find('\n') + 1), named)) << packed.out;
            const std::string text = s.read(output.name);
            EXPECT_FALSE(contains(text, "\r")) << "lines end in LF alone";

            // Built anew for each output, because llvm-objcopy takes part in the S-record checks
            // only if the probe succeeded. The list may be empty, for instance for S-records with
            // llvm-objcopy alone; the checks above still count then.
            std::vector<Judge> judges;
            if (!kGnuObjcopy.empty()) judges.push_back({kGnuObjcopy, output.objcopy_format});
            const bool srec = std::string(output.objcopy_format) == "srec";
            if (!kLlvmObjcopy.empty() && (!srec || llvm_reads_srec))
                judges.push_back({kLlvmObjcopy, output.objcopy_format});
            for (const Judge& judge : judges) {
                // For a binary output objcopy starts the file at the lowest address it read, so
                // the base drops out and the result can be compared with flash.bin directly,
                // whatever base the records carry.
                const RunResult back = run_other_program(
                    s, judge.objcopy, {"-I", judge.input_format, "-O", "binary", output.name, "back.bin"});
                ASSERT_EQ(back.status, 0) << judge.objcopy << ": " << back.err;
                // Comparing inside EXPECT_TRUE keeps a failure down to the short message instead
                // of printing both images.
                EXPECT_TRUE(s.read("back.bin") == binary) << judge.objcopy << " gives another image";
            }
        }
    }
}

TEST(ImageRecords, TheFirstRecordCarriesTheBaseAndTheExtensionChoosesTheFormat) {
    Scratch s;
    std::mt19937 random(7);
    const std::vector<std::string> layout = random_layout(s, random);
    // `opening` is the start the file must have, or null where the output must be the plain
    // binary. In :020000041100E9 the record carries the upper address half 0x1100; its bytes add
    // up to 0x17, and 0x100 - 0x17 gives the checksum E9. The last two names show that "hex"
    // without a dot is no extension, and that an extension on a directory does not count.
    const struct {
        const char* name;
        const char* opening;
    } cases[] = {
        {"a.hex", ":020000041100E9\n"},  {"a.IHEX", ":020000041100E9\n"},
        {"a.srec", "S0100000"},          {"a.s37", "S0100000"},
        {"a.mot", "S0100000"},           {"a.bin", nullptr},
        {"hex", nullptr},                {"dir.hex/../a.raw", nullptr},
    };
    ASSERT_EQ(run_image(s, with({"pack", "-o", "plain.bin"}, layout)).status, 0);
    // The directory has to exist, or the path dir.hex/../a.raw could not be opened.
    ASSERT_EQ(std::system(("mkdir '" + s.path("dir.hex") + "'").c_str()), 0);
    for (const auto& c : cases) {
        // No --base is given, so the records must open at the default base 0x11000000.
        const RunResult packed = run_image(s, with({"pack", "-o", c.name}, layout));
        ASSERT_EQ(packed.status, 0) << c.name << ": " << packed.err;
        const std::string text = s.read(c.name);
        if (c.opening)
            EXPECT_EQ(text.substr(0, std::string(c.opening).size()), c.opening) << c.name;
        else
            EXPECT_TRUE(text == s.read("plain.bin")) << c.name << " is not the binary image";
    }
    // --format bin wins over the name.
    ASSERT_EQ(run_image(s, with({"pack", "-o", "b.hex", "--format", "bin"}, layout)).status, 0);
    EXPECT_TRUE(s.read("b.hex") == s.read("plain.bin"));
}

// A *.s19 name asks for S1 records (16-bit addresses) and *.s28 for S2
// (24-bit), with their end records; the other S-record names for S3. Where
// the addresses fit, objcopy reads the file back as the binary image at the
// base; where they do not, pack refuses and writes nothing.
TEST(ImageRecords, TheS19AndS28NamesGiveS1AndS2Records) {
    Scratch s;
    // The seed decides the size of the image, and the cases depend on it: from base 0x1000, S1
    // records reach 0xffff only if the image has at most 0xf000 bytes. With another seed or other
    // draws in random_layout the image may be too large for UPPER.S19.
    std::mt19937 random(19);
    const std::vector<std::string> layout = random_layout(s, random);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "plain.bin"}, layout)).status, 0);
    const std::string binary = s.read("plain.bin");
    const std::string objcopy = !kGnuObjcopy.empty() ? kGnuObjcopy : llvm_objcopy_reads_srec() ? kLlvmObjcopy : "";
    // The end record pairs with the data type: S9 with S1, S8 with S2, S7 with S3. Its checksum is
    // the ones' complement of the byte sum, so a count of 03 with a zero address gives FC, 04
    // gives FB and 05 gives FA. high.srec from base 0 shows that the name picks S3 even where
    // shorter addresses would do.
    const struct {
        const char* name;
        const char* base;
        const char* data_type;  // every data line's first two characters
        const char* end;        // the last line
    } cases[] = {
        {"low.s19", "0x0", "S1", "S9030000FC\n"},
        {"UPPER.S19", "0x1000", "S1", "S9030000FC\n"},  // the extension in capitals, a name of its own
        {"mid.s28", "0x00f00000", "S2", "S804000000FB\n"},
        {"mid.s28", "0x0", "S2", "S804000000FB\n"},
        {"high.s37", "0x11000000", "S3", "S70500000000FA\n"},
        {"high.srec", "0x0", "S3", "S70500000000FA\n"},
        {"high.mot", "0x11000000", "S3", "S70500000000FA\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + c.base);
        const RunResult packed = run_image(s, with({"pack", "-o", c.name, "--base", c.base}, layout));
        ASSERT_EQ(packed.status, 0) << packed.err;
        const std::string text = s.read(c.name);
        std::istringstream lines(text);
        std::string line;
        size_t data_lines = 0;
        // Lets the S0 header and the expected end record pass and holds each other line to the
        // data type, so a line of another type, such as a count record, fails. getline drops the
        // newline, which is put back for the comparison with `end`.
        while (std::getline(lines, line))
            if (line.compare(0, 2, "S0") != 0 && line + "\n" != c.end) {
                EXPECT_EQ(line.substr(0, 2), c.data_type) << line;
                ++data_lines;
            }
        // A data record holds 16 bytes, and the division rounds up for a shorter last one. An
        // image of 0x5000 bytes gives 1280 lines. The count catches records that were left out,
        // which the type check alone would not.
        EXPECT_EQ(data_lines, (binary.size() + 15) / 16);
        // The loop above accepts the end record at any place; this makes sure that it closes the
        // file.
        EXPECT_EQ(text.substr(text.size() - std::string(c.end).size()), c.end);
        if (!objcopy.empty()) {
            const RunResult back = run_other_program(s, objcopy, {"-I", "srec", "-O", "binary", c.name, "back.bin"});
            ASSERT_EQ(back.status, 0) << back.err;
            EXPECT_TRUE(s.read("back.bin") == binary) << objcopy << " gives another image";
        }
    }
    // Offset of the image's last byte, which the first refusal turns into an address from base
    // 0x11000000. For 0x5000 bytes it is "0x4fff": four digits, so two zeros are put before them
    // and the address reads 0x11004fff. This works while the offset has no more than six digits.
    const std::string end_of_image = hex(binary.size() - 1);
    // The first entry starts at a base that S1 cannot carry at all. The second starts one sector
    // below the S2 limit, which an image with APP1 at 0x3000 must cross. In the third the padding
    // alone is enough to cross it: 68K is 0x11000 bytes, so from base 0 the last address is
    // 0x10fff.
    const struct {
        std::vector<std::string> words;
        std::string error;
    } refusals[] = {
        {{"-o", "x.s19"},
         "the image of " + std::to_string(binary.size()) + " bytes from --base 0x11000000 runs to 0x11" +
             std::string(6 - (end_of_image.size() - 2), '0') + end_of_image.substr(2) +
             ", past 0x0000ffff, the highest address S1 records carry (a *.s19 name asks for them); give a lower "
             "--base, or name the output *.srec or *.s37 for S3 records"},
        {{"-o", "x.s28", "--base", "0x00fff000"}, "past 0x00ffffff, the highest address S2 records carry (a *.s28 name"},
        {{"-o", "x.s19", "--base", "0", "--pad-to", "68K"}, "runs to 0x00010fff, past 0x0000ffff"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.words[1]);
        const RunResult refused = run_image(s, with(with({"pack"}, r.words), layout));
        // Status 1 marks an image that does not fit, unlike status 2 for a command line that is
        // wrong in itself.
        EXPECT_EQ(refused.status, 1);
        // The first entry holds the message from its beginning, the other two a fragment from
        // further on, which the match without the prefix accepts.
        EXPECT_TRUE(contains(refused.err, "vantrel_image: error: " + r.error) ||
                    contains(refused.err, r.error))
            << refused.err;
        // Both names are looked up after each refusal, so a file left by an earlier one would show
        // up as well.
        EXPECT_FALSE(s.exists("x.s19"));
        EXPECT_FALSE(s.exists("x.s28"));
    }
}

TEST(ImageRecords, PaddingFillsWith0xFFInEveryFormat) {
    Scratch s;
    std::mt19937 random(3);
    const std::vector<std::string> layout = random_layout(s, random);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "plain.bin"}, layout)).status, 0);
    const std::string plain = s.read("plain.bin");
    const RunResult padded = run_image(s, with({"pack", "-o", "padded.bin", "--pad-to", "1M"}, layout));
    ASSERT_EQ(padded.status, 0) << padded.err;
    const std::string image = s.read("padded.bin");
    // 1M counts in binary units: the file must have 1048576 bytes, not 1000000.
    ASSERT_EQ(image.size(), 1u << 20);
    EXPECT_TRUE(image.substr(0, plain.size()) == plain);
    // The search starts right after the unpadded image and must find nothing but 0xFF up to the
    // end; together with the prefix check above, this covers each byte of the file.
    EXPECT_EQ(image.find_first_not_of('\xFF', plain.size()), std::string::npos);
    char line[96];
    // The padding has its own row of offset and length. An unpadded image of 0x5000 bytes would
    // give 0x00005000 and 0x000fb000, which add up to 0x00100000.
    std::snprintf(line, sizeof line, "  0x%08zx  0x%08zx              0xFF, padding up to --pad-to\n", plain.size(),
                  image.size() - plain.size());
    EXPECT_TRUE(contains(padded.out, line)) << padded.out;
    char crc_text[16];
    // The expected CRC comes from model_crc over the bytes read from the file, fill included, not
    // from the tool's own report.
    std::snprintf(crc_text, sizeof crc_text, "0x%08x", model_crc(image, 0, image.size()));
    // The random layout may hold one program or more, so the wording to expect is taken from
    // whether the report mentions APP2.
    EXPECT_EQ(padded.out.substr(0, padded.out.find('\n')),
              "padded.bin: 1048576 bytes (0x00100000), " +
                  std::string(contains(padded.out, "APP2") ? "two programs" : "one program") + ", SHA-256 " +
                  sha256sum_of(s, "padded.bin") + ", CRC-32 " + crc_text);
    // The same size as the image is no padding, and no line for it.
    const std::string exact = std::to_string(plain.size());
    // Both limits are inclusive: an image exactly as large as --flash-size still fits, and a
    // --pad-to of the same size is accepted and adds nothing.
    const RunResult same = run_image(s, with({"pack", "-o", "same.bin", "--pad-to", exact, "--flash-size", exact}, layout));
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(s.read("same.bin") == plain);
    EXPECT_FALSE(contains(same.out, "padding"));

    // In records the padding is records: an Intel HEX of 1 MiB of which the
    // last line before the end covers the last byte.
    const RunResult hex_padded = run_image(s, with({"pack", "-o", "padded.hex", "--pad-to", "1024K"}, layout));
    ASSERT_EQ(hex_padded.status, 0) << hex_padded.err;
    const std::string text = s.read("padded.hex");
    // The record at offset FFF0 under the upper half 0x110F covers 0x110ffff0 to 0x110fffff, the
    // last 16 bytes of 1 MiB from 0x11000000. Matching it together with the end record shows that
    // nothing stands between them.
    EXPECT_TRUE(contains(text, ":10FFF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF11\n:00000001FF\n")) << text.substr(text.size() - 100);
    // The upper address halves of the first and of the last 64 KiB, 0x1100 and 0x110F, must both
    // be announced, since a data record carries only the low 16 bits of its address.
    EXPECT_TRUE(contains(text, ":020000041100E9\n"));
    EXPECT_TRUE(contains(text, ":02000004110FDA\n"));
}

// One refused pack command. `words` goes between "pack" and the common layout, and in the table it
// consists of the output name and at least one more option with its value, which the trace message
// relies on when it reads words[1] and words[3].
struct Refusal {
    std::vector<std::string> words;
    // 1 when the image made from the inputs does not fit; 2 when the options are wrong whatever
    // the inputs are, in which case the usage hint follows the message.
    int status;
    std::string error;  // the first line of standard error
};

TEST(ImageRecords, SizesAndBasesThatDoNotFitAreRefusedAndNothingIsWritten) {
    Scratch s;
    s.write("boot2.bin", std::string(100, '\x01'));
    s.write("app1.bin", std::string(5000, '\x02'));  // an image of 0x5000 bytes
    // APP1 starts 0x3000 bytes into the image and its 5000 bytes take two sectors, so the image
    // ends at 0x5000, the 20480 bytes named in the messages.
    const std::vector<std::string> layout = {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000"};
    const std::string usage = "Try 'vantrel_image help pack' for more.\n";
    // Several values sit right at a limit. 20479 is one byte too few for the image. From
    // 0xffffc000 only 0x4000 bytes remain for its 0x5000. From 0xfff80000 there is room for 512
    // KiB, not 1 MiB. 0x100001000 is one sector more than 4 GiB, and 8192M is 2 to the power of
    // 33, which would become 0 if it were cut to 32 bits.
    const Refusal cases[] = {
        {{"-o", "out.hex", "--flash-size", "16K"},
         1,
         "vantrel_image: error: the image takes 20480 bytes (0x00005000), more than the 16384 bytes (0x00004000) of "
         "--flash-size\n"},
        {{"-o", "out.bin", "--flash-size", "20479"},
         1,
         "vantrel_image: error: the image takes 20480 bytes (0x00005000), more than the 20479 bytes (0x00004fff) of "
         "--flash-size\n"},
        {{"-o", "out.bin", "--pad-to", "16K"},
         1,
         "vantrel_image: error: the image takes 20480 bytes (0x00005000), more than the 16384 bytes (0x00004000) of "
         "--pad-to\n"},
        {{"-o", "out.srec", "--base", "0xFFFFC000"},
         1,
         "vantrel_image: error: the image of 20480 bytes from --base 0xffffc000 would run past 0xffffffff, the end "
         "of the address space\n"},
        {{"-o", "out.bin", "--base", "0"},
         2,
         "vantrel_image: error: --base needs an Intel HEX or S-record output (--format ihex or srec, or a name such "
         "as flash.hex): a binary image carries no address\n" +
             usage},
        {{"-o", "out.hex", "--format", "bin", "--base", "0"},
         2,
         "vantrel_image: error: --base needs an Intel HEX or S-record output (--format ihex or srec, or a name such "
         "as flash.hex): a binary image carries no address\n" +
             usage},
        {{"-o", "out.bin", "--pad-to", "1M", "--flash-size", "512K"},
         2,
         "vantrel_image: error: --pad-to 1048576 is more than --flash-size 524288: the padded image would not fit "
         "the flash\n" +
             usage},
        {{"-o", "out.bin", "--pad-to", "5000"},
         2,
         "vantrel_image: error: --pad-to 5000 is not a whole number of 4096-byte sectors; an image ends on a "
         "sector\n" +
             usage},
        {{"-o", "out.hex", "--pad-to", "1M", "--base", "0xFFF80000"},
         2,
         "vantrel_image: error: --pad-to 1048576 from --base 0xfff80000 runs past 0xffffffff, the end of the "
         "address space\n" +
             usage},
        {{"-o", "out.hex", "--format", "hex"},
         2,
         "vantrel_image: error: --format 'hex' is not a format; write bin, ihex or srec\n" + usage},
        {{"-o", "out.bin", "--flash-size", "4k"},
         2,
         "vantrel_image: error: --flash-size '4k' has a lower-case k suffix; a size is decimal digits, 0x and "
         "hexadecimal digits, or decimal digits and K (KiB) or M (MiB); did you mean 4K?\n" +
             usage},
        {{"-o", "out.bin", "--flash-size", "0"}, 2, "vantrel_image: error: --flash-size '0' is 0 bytes\n" + usage},
        {{"-o", "out.bin", "--pad-to", "0x100001000"},
         2,
         "vantrel_image: error: --pad-to '0x100001000' is more than 4 GiB, the device's whole address space\n" +
             usage},
        {{"-o", "out.bin", "--pad-to", "8192M"},
         2,
         "vantrel_image: error: --pad-to '8192M' is more than 4 GiB, the device's whole address space\n" + usage},
        {{"-o", "out.bin", "--pad-to", "0x1000K"},
         2,
         "vantrel_image: error: --pad-to '0x1000K' has a K suffix after a hexadecimal number; write decimal digits "
         "before K or M, or the whole size in hexadecimal\n" +
             usage},
    };
    for (const Refusal& c : cases) {
        std::vector<std::string> words = with({"pack"}, c.words);
        words = with(words, layout);
        // Puts old files in place of the outputs before each case, so a command that opens or
        // truncates its output before it has checked the sizes is caught, not only one that writes
        // an image.
        for (const char* name : {"out.hex", "out.bin", "out.srec"})
            s.write(name, "an earlier image");
        const RunResult run = run_image(s, words);
        SCOPED_TRACE(c.words[1] + " " + c.words[3]);
        EXPECT_EQ(run.status, c.status);
        // Standard error must match as a whole, so an additional note would fail the case too.
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
        for (const char* name : {"out.hex", "out.bin", "out.srec"})
            EXPECT_EQ(s.read(name), "an earlier image") << name;
        // The exact listing also catches a temporary file left behind by a refused command.
        EXPECT_EQ(s.listing(), (std::vector<std::string>{"app1.bin", "boot2.bin", "out.bin", "out.hex", "out.srec"}));
    }
}

// Counterpart of the refused base 0xffffc000: one sector lower, 0xffffb000 + 0x5000 is exactly
// 0x100000000, so the last byte lies at 0xffffffff. A range check that computes the end in 32 bits
// would see 0 here.
TEST(ImageRecords, TheHighestBaseThatFitsIsTaken) {
    Scratch s;
    s.write("boot2.bin", std::string(100, '\x01'));
    s.write("app1.bin", std::string(5000, '\x02'));
    const RunResult run = run_image(s, {"pack", "-o", "top.srec", "--base", "0xFFFFB000", "--boot2", "boot2.bin",
                                        "--app1", "app1.bin", "--app1-addr", "0x11003000"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = s.read("top.srec");
    // The last data record starts at 0xfffffff0. Its count 15 (hexadecimal) is 4 address bytes, 16
    // data bytes and the checksum. The data is 0xFF because APP1's 5000 bytes leave the end of
    // their second sector unused.
    EXPECT_TRUE(contains(text, "\nS315FFFFFFF0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0D\nS70500000000FA\n"));
}

}  // namespace

namespace {

// An S-record program from binutils' objcopy packs as its binary does, at
// the address the file carries; named with --app1-format srec it is read as
// one, and a damaged one is refused with its line.
TEST(ImageRecords, SRecordProgramsPackAsTheirBinary) {
    SKIP_WITHOUT_TOOLCHAIN();
#ifndef VANTREL_FIRMWARE_SREC
    GTEST_SKIP() << "no binutils objcopy was found when the build was configured";
#else
    Scratch s;
    s.write("boot2.bin", std::string(100, '\x01'));
    // Copies both forms of the same program into the scratch directory, where the commands name
    // them by relative path.
    for (const char* name : {"xip_app1.bin", "xip_app1.srec"}) {
        std::ifstream file(kFirmwareDir + "/" + name, std::ios::binary);
        // Reads the stream buffer directly, so no byte is skipped or converted. A file that could
        // not be opened gives an empty copy, and the pack commands below then have to fail.
        s.write(name, std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
    // Common start of the commands in this test; the options that differ are appended to copies of
    // it.
    const std::vector<std::string> boot2 = {"pack", "--boot2", "boot2.bin"};
    // The binary form has no address of its own and needs --app1-addr. The S-record form below is
    // packed without it, so equal images prove that the address was taken from the file.
    ASSERT_EQ(run_image(s, with(boot2, {"-o", "bin.img", "--app1", "xip_app1.bin", "--app1-addr", "0x11003000"}))
                  .status,
              0);
    const RunResult srec = run_image(s, with(boot2, {"-o", "srec.img", "--app1", "xip_app1.srec"}));
    ASSERT_EQ(srec.status, 0) << srec.err;
    // The report has to say where both facts came from: the format from the content and the
    // address from the records.
    EXPECT_TRUE(contains(srec.out, "xip_app1.srec, S-record (from the file's content), address from the file"))
        << srec.out;
    EXPECT_TRUE(s.read("srec.img") == s.read("bin.img"));
    const RunResult named =
        run_image(s, with(boot2, {"-o", "named.img", "--app1", "xip_app1.srec", "--app1-format", "srec"}));
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(s.read("named.img") == s.read("bin.img"));

    std::string damaged = s.read("xip_app1.srec");
    const size_t second_line = damaged.find('\n') + 1;
    // In an S3 record, index 12 is the first data digit, after 2 characters of type, 2 of count
    // and 8 of address. A '0' becomes '1' and another digit becomes '0', so the digit does change,
    // and a single changed digit cannot leave the low byte of the sum as it was.
    damaged[second_line + 12] = damaged[second_line + 12] == '0' ? '1' : '0';  // a data digit: the checksum fails
    s.write("damaged.srec", damaged);
    const RunResult refused = run_image(s, with(boot2, {"-o", "damaged.img", "--app1", "damaged.srec"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "vantrel_image: error: damaged.srec: line 2: the checksum is 0x")) << refused.err;
    EXPECT_FALSE(s.exists("damaged.img"));
#endif
}

// ---- Images given as records, read back ------------------------------------

// The layout the README packs, with a longer APP2 so the image crosses a
// 64 KiB boundary of the records' addresses.
std::vector<std::string> sample_layout(const Scratch& s, uint32_t seed) {
    // Consecutive seeds give the four programs different contents. From 0x11000000, APP1 fills
    // 0x3000 to 0x8000, APP2 0x10000 to 0x22000 and the third image 0x30000 to 0x32000. The gaps
    // between them are 8 and 14 sectors, 22 in total, and the whole image is 0x32000 bytes.
    s.write("boot2.bin", bytes_from(seed, 6000));
    s.write("app1.bin", bytes_from(seed + 1, 20000));
    s.write("app2.bin", bytes_from(seed + 2, 70000));
    s.write("third.bin", bytes_from(seed + 3, 5000));
    // The order matters to callers: the test of uncovered sectors replaces element 3, the name of
    // the APP1 file.
    return {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000",
            "--app2", "app2.bin", "--app2-addr", "0x11010000", "--third", "third.bin", "--third-addr", "0x11030000"};
}

// info --json without the members that name the file it was read from.
nlohmann::json report_of(const Scratch& s, const std::vector<std::string>& words) {
    const RunResult info = run_image(s, words);
    // A failed command is recorded without ending the helper; parsing its output may then throw,
    // which also fails the test.
    EXPECT_EQ(info.status, 0) << info.err;
    nlohmann::json report = nlohmann::json::parse(info.out);
    // Erasing a key that is absent does nothing, so the same helper serves binary images, whose
    // report has no format or base. What remains must be equal for a binary and for records that
    // give the same image.
    report.erase("image");
    report.erase("format");
    report.erase("base");
    return report;
}

// A records file to write, and the name that the reports must give its format. The extension of
// `name` is what selects the format when packing.
struct Records {
    const char* name;
    const char* format_name;
};
const Records kRecordFiles[] = {{"flash.hex", "Intel HEX"}, {"flash.srec", "S-record"}};

// --omit-erased leaves out the sectors that are all 0xFF (the fill between
// the programs here): objcopy filling its gaps with 0xFF gives the image back,
// and verify and diff read the file as the image.
TEST(ImageRecords, ErasedSectorsLeftOutComeBackAsErasedFlash) {
    // GNU objcopy fills gaps with --gap-fill; Debian's llvm-objcopy has no such option.
    if (kGnuObjcopy.empty()) GTEST_SKIP() << "no GNU objcopy was found when the build was configured";
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 7);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, layout)).status, 0);
    const std::string binary = s.read("flash.bin");
    for (const char* name : {"flash.hex", "flash.srec"}) {
        SCOPED_TRACE(name);
        // Index 6 is the first letter after "flash.", either h or s. The full file thus gets the
        // same format as the reduced one, and their sizes can be compared.
        const std::string whole_name = std::string("whole.") + (name[6] == 'h' ? "hex" : "srec");
        ASSERT_EQ(run_image(s, with({"pack", "-o", whole_name}, layout)).status, 0);
        // The layout has 22 empty sectors between its programs. The size check below asks for a
        // saving of more than 20 * 4096 characters, which is modest, since records use over two
        // characters for each byte they hold.
        const RunResult packed = run_image(s, with({"pack", "--omit-erased", "-o", name}, layout));
        ASSERT_EQ(packed.status, 0) << packed.err;
        // The fill sectors before APP2 and the third image are left out.
        EXPECT_LT(s.read(name).size() + 20 * 4096, s.read(whole_name).size());
        const bool srec = name[6] == 's';
        // The gaps must be filled with 0xff: objcopy would otherwise fill them with zeros, and the
        // result would differ from the erased bytes in flash.bin.
        const RunResult back = run_other_program(
            s, kGnuObjcopy, {"-I", srec ? "srec" : "ihex", "-O", "binary", "--gap-fill", "0xff", name, "back.bin"});
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_TRUE(s.read("back.bin") == binary) << "objcopy gives another image";
        // Both commands read the sparse file themselves, so the missing sectors must come back as
        // 0xFF without any option that says they were left out.
        EXPECT_EQ(run_image(s, with({"verify", name}, layout)).status, 0);
        EXPECT_EQ(run_image(s, {"diff", name, "flash.bin"}).status, 0);
    }
    // A binary file has no addresses and cannot leave anything out, so the option is refused as a
    // usage error before any output is made.
    const RunResult binary_output = run_image(s, with({"pack", "--omit-erased", "-o", "other.bin"}, layout));
    EXPECT_EQ(binary_output.status, 2);
    EXPECT_TRUE(contains(binary_output.err, "--omit-erased needs an Intel HEX or S-record output")) << binary_output.err;
    EXPECT_FALSE(s.exists("other.bin"));
}

// pack --json of a records output is the object info --json prints for the
// file it wrote, format and base included, with the inputs added.
TEST(ImageRecords, PackJsonNamesTheFormatAndBaseAsInfoReadsThem) {
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 11);
    // The last two cases move the base away from the default, so a report that printed a constant
    // would fail. In the last one the image of 200 KiB is also padded to 256K, and info has to
    // find the same size from the file.
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* format;
        uint32_t base;
    } cases[] = {
        {"x.hex", {}, "Intel HEX", 0x11000000},
        {"x.srec", {}, "S-record", 0x11000000},
        {"low.hex", {"--base", "0x0"}, "Intel HEX", 0},
        {"low.s37", {"--base", "0x10000000", "--pad-to", "256K"}, "S-record", 0x10000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult packed = run_image(s, with(with({"pack", "--json", "-o", c.name}, c.options), layout));
        ASSERT_EQ(packed.status, 0) << packed.err;
        nlohmann::json pack_report = nlohmann::json::parse(packed.out);
        EXPECT_EQ(pack_report.at("format"), c.format);
        EXPECT_EQ(pack_report.at("base"), c.base);
        // The inputs are known only while packing. Without them the two reports must be equal in
        // full, so a member added to just one of the commands fails here.
        pack_report.erase("inputs");
        // No --base is passed, so info has to recover the base from the addresses in the file.
        const RunResult info = run_image(s, {"info", "--json", c.name});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(pack_report, nlohmann::json::parse(info.out));
    }
    // A binary output has neither member, as info has none for it.
    const RunResult binary = run_image(s, with({"pack", "--json", "-o", "x.bin"}, layout));
    ASSERT_EQ(binary.status, 0) << binary.err;
    const nlohmann::json binary_report = nlohmann::json::parse(binary.out);
    EXPECT_FALSE(binary_report.contains("format"));
    EXPECT_FALSE(binary_report.contains("base"));
}

// diff names a records file by its own bytes as sha256sum sees them and by
// the image they give; a binary image is its file, named once.
TEST(ImageRecordsRead, DiffNamesTheFileAndTheImageItGives) {
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 17);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, layout)).status, 0);
    // An empty digest means that sha256sum could not be run, and the comparisons below would have
    // nothing to stand on.
    const std::string image_digest = sha256sum_of(s, "flash.bin");
    if (image_digest.empty()) GTEST_SKIP() << "sha256sum is not on this machine";
    for (const Records& records : kRecordFiles) {
        SCOPED_TRACE(records.name);
        // With the erased sectors left out, the file is further from its image, but the image
        // digest must not change.
        ASSERT_EQ(run_image(s, with({"pack", "--omit-erased", "-o", records.name}, layout)).status, 0);
        const std::string file_digest = sha256sum_of(s, records.name);
        const uint64_t file_size = s.read(records.name).size();
        const uint64_t image_size = s.read("flash.bin").size();

        const RunResult json_run = run_image(s, {"diff", "--json", records.name, "flash.bin"});
        ASSERT_EQ(json_run.status, 0) << json_run.err;
        const nlohmann::json json = nlohmann::json::parse(json_run.out);
        // `a` is the records file: file_sha256 and file_size describe its text, sha256 and size
        // the image that text gives. Mixing up the two pairs would fail.
        EXPECT_EQ(json["a"]["format"], records.format_name);
        EXPECT_EQ(json["a"]["file_sha256"], file_digest);
        EXPECT_EQ(json["a"]["file_size"], file_size);
        EXPECT_EQ(json["a"]["sha256"], image_digest);
        EXPECT_EQ(json["a"]["size"], image_size);
        // For a binary the file is the image, so its file digest must equal the image digest of
        // the other side.
        EXPECT_EQ(json["b"]["file_sha256"], image_digest);
        EXPECT_EQ(json["b"]["file_size"], image_size);

        const RunResult text = run_image(s, {"diff", records.name, "flash.bin"});
        ASSERT_EQ(text.status, 0) << text.err;
        char size_hex[16], image_crc[16];
        // The text report writes the size with eight hexadecimal digits and then in decimal; this
        // layout gives 0x00032000 and 204800.
        std::snprintf(size_hex, sizeof size_hex, "0x%08llx", static_cast<unsigned long long>(image_size));
        const std::string image_bytes = s.read("flash.bin");
        std::snprintf(image_crc, sizeof image_crc, "0x%08x", model_crc(image_bytes, 0, image_bytes.size()));
        EXPECT_EQ(json["a"]["crc32"], model_crc(image_bytes, 0, image_bytes.size()));
        // A takes two lines, one for the file and one for the image from its records, while B
        // takes a single line marked raw. Both carry the same image size, SHA-256 and CRC-32.
        const std::string expected = std::string("A  ") + records.name + "\n   " + records.format_name + " file, " +
                                     std::to_string(file_size) + " bytes, SHA-256 " + file_digest +
                                     "\n   image from its records, " + size_hex + " (" +
                                     std::to_string(image_size) + " bytes), SHA-256 " + image_digest + ", CRC-32 " + image_crc +
                                     "\nB  flash.bin\n   raw, " + size_hex + " (" + std::to_string(image_size) +
                                     " bytes), SHA-256 " + image_digest + ", CRC-32 " + image_crc + "\n\n";
        // Only this opening is compared; the text that follows the blank line is free to change.
        EXPECT_EQ(text.out.substr(0, expected.size()), expected);
    }
}

// verify of records that leave out whole sectors inside a program notes
// them, joined into stretches, and its verdict and status stay what the
// bytes say; sectors left out of the fill between programs are no matter.
TEST(ImageRecordsRead, VerifyNotesSectorsInsideAProgramNoRecordCovers) {
    Scratch s;
    std::vector<std::string> layout = sample_layout(s, 23);
    // APP1 stands at 0x3000: its bytes 0x2000-0x3fff fill image sectors
    // 0x5000 and 0x6000, and 0x5000-0x5fff alone is all 0xFF in app1-one.
    std::string app1 = bytes_from(23 + 1, 20000);
    // Both variants keep APP1's length, so the programs stay where they are and only the erased
    // range differs.
    std::string one = app1, two = app1;
    std::fill_n(one.begin() + 0x2000, 0x1000, '\xFF');
    std::fill_n(two.begin() + 0x2000, 0x2000, '\xFF');
    s.write("app1-one.bin", one);
    s.write("app1-two.bin", two);
    // Returns a copy of the layout with another APP1 file at element 3 and leaves `layout` as it
    // is for the next case.
    const auto using_app1 = [&](const std::string& name) {
        std::vector<std::string> words = layout;
        words[3] = name;
        return words;
    };
    const std::string why =
        ": a programmer that erases only the sectors it writes leaves their old bytes there; erase the image's "
        "whole range before programming this file\n";
    // `packed_app1` goes into the image and `verified_app1` into the verify command. They differ
    // in one case only, and that is the one with status 1: the uncovered sector reads as 0xFF,
    // where app1.bin has other bytes. A note alone leaves the status at 0. app1.hex leaves out
    // fill between the programs but nothing inside them, so no note is due.
    const struct {
        const char* what;
        const char* image;
        std::vector<std::string> pack;  // how the image was written
        std::string packed_app1;
        std::string verified_app1;
        int status;
        std::string note;  // "" for none
    } cases[] = {
        {"one sector left out", "one.hex", {"--omit-erased"}, "app1-one.bin", "app1-one.bin", 0,
         "no record covers 1 sector inside the programs (0x00005000-0x00005fff)"},
        {"two adjacent sectors are one stretch", "two.srec", {"--omit-erased"}, "app1-two.bin", "app1-two.bin", 0,
         "no record covers 2 sectors inside the programs (0x00005000-0x00006fff)"},
        {"the note stands beside a difference", "one-off.hex", {"--omit-erased"}, "app1-one.bin", "app1.bin", 1,
         "no record covers 1 sector inside the programs (0x00005000-0x00005fff)"},
        {"every sector written", "whole.hex", {}, "app1-one.bin", "app1-one.bin", 0, ""},
        {"only fill left out", "app1.hex", {"--omit-erased"}, "app1.bin", "app1.bin", 0, ""},
        {"a binary image", "one.bin", {}, "app1-one.bin", "app1-one.bin", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult packed = run_image(s, with(with({"pack", "-o", c.image}, c.pack), using_app1(c.packed_app1)));
        ASSERT_EQ(packed.status, 0) << packed.err;
        // The note and the verdict go to standard error with and without --json, so standard
        // output stays a document that can be parsed.
        for (const bool json : {false, true}) {
            std::vector<std::string> words = {"verify", c.image};
            if (json) words.push_back("--json");
            const RunResult verified = run_image(s, with(words, using_app1(c.verified_app1)));
            EXPECT_EQ(verified.status, c.status) << verified.err;
            const std::string note =
                c.note.empty() ? std::string() : "vantrel_image: note: " + std::string(c.image) + ": " + c.note + why;
            const std::string verdict =
                c.status == 1 ? "vantrel_image: error: " + std::string(c.image) + ": not the image these inputs give\n"
                              : std::string();
            // Compares the whole of standard error, which fixes the order as well: the note first,
            // then the verdict. For a case with neither, it must be empty.
            EXPECT_EQ(verified.err, note + verdict);
            if (json) {
                EXPECT_EQ(nlohmann::json::parse(verified.out)["matches"], c.status == 0);
            }
        }
    }
}

TEST(ImageRecordsRead, InfoUnpackAndDiffReadThemAsTheBinary) {
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 7);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, layout)).status, 0);
    // The reports and the unpacked parts of the plain binary are made once and serve as the
    // reference for the six combinations of format and base below.
    const nlohmann::json binary = report_of(s, {"info", "--json", "flash.bin"});
    ASSERT_EQ(run_image(s, {"unpack", "-d", "from_bin", "flash.bin"}).status, 0);

    for (const Records& records : kRecordFiles) {
        // The default base, zero, and an address that is not a multiple of 16 MiB. The image must
        // read the same from each, since only the position of byte 0 changes.
        for (const uint32_t base : {0x11000000u, 0x00000000u, 0x20004000u}) {
            SCOPED_TRACE(std::string(records.name) + " from " + hex(base));
            ASSERT_EQ(run_image(s, with({"pack", "-o", records.name, "--base", hex(base)}, layout)).status, 0);

            // The lowest address is byte 0 unless --base says otherwise.
            const RunResult text = run_image(s, {"info", records.name});
            EXPECT_EQ(text.status, 0) << text.err;
            char named[80];
            std::snprintf(named, sizeof named, "\nFormat %s, byte 0 at 0x%08x\n", records.format_name, base);
            EXPECT_TRUE(contains(text.out, named)) << text.out;
            // Here the base is passed explicitly and must agree with the one that was found
            // without the option.
            const RunResult json = run_image(s, {"info", "--json", "--base", hex(base), records.name});
            ASSERT_EQ(json.status, 0) << json.err;
            const nlohmann::json read = nlohmann::json::parse(json.out);
            EXPECT_EQ(read["format"], records.format_name);
            EXPECT_EQ(read["base"], base);
            EXPECT_EQ(report_of(s, {"info", "--json", records.name}), binary);

            // The same directory is used in each round, so unpack must also succeed over the parts
            // of the round before.
            ASSERT_EQ(run_image(s, {"unpack", "-d", "parts", records.name}).status, 0);
            // The names are compared first, so a part that is missing or extra is noticed; the
            // loop below then compares the contents.
            EXPECT_EQ(Scratch::listing_of(s.path("parts")), Scratch::listing_of(s.path("from_bin")));
            for (const std::string& part : Scratch::listing_of(s.path("from_bin")))
                EXPECT_EQ(s.read("parts/" + part), s.read("from_bin/" + part)) << part;

            // Status 0 means no differences. The comparison is of image bytes, so the base of the
            // records does not count as one.
            const RunResult diff = run_image(s, {"diff", records.name, "flash.bin"});
            EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
            const RunResult info_tool = run_image_info(s, {"--base", hex(base), records.name});
            EXPECT_EQ(info_tool.status, 0) << info_tool.err;
        }
    }
}

// Erased flash need not be written: bytes that no record covers read as 0xFF.
TEST(ImageRecordsRead, BytesNoRecordCoversAreErasedFlash) {
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 11);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, layout)).status, 0);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.hex"}, layout)).status, 0);
    // Every data record of 0xFF bytes but the last one goes.
    std::istringstream lines(s.read("flash.hex"));
    // The lines are collected first because the last data record is known only after the whole
    // file has been read; the second pass then decides what to drop.
    std::vector<std::string> kept;
    size_t last_data = 0;
    for (std::string line; std::getline(lines, line);) {
        // In an Intel HEX line, a colon, 2 digits of count and 4 of address come before the type,
        // so the type stands at index 7. Type 00 is data; address and end records have other types
        // and are kept.
        const bool data = line.size() > 9 && line.compare(7, 2, "00") == 0;
        if (data) last_data = kept.size();
        kept.push_back(line);
    }
    std::string sparse;
    size_t dropped = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::string& line = kept[i];
        const bool data = line.size() > 9 && line.compare(7, 2, "00") == 0;
        // Removes the 9 characters in front of the data and the 2 checksum digits at the end, 11
        // in all. A record of 16 bytes has 43 characters, which leaves 32 digits.
        const std::string payload = data ? line.substr(9, line.size() - 11) : std::string();
        // The last data record stays even if it is erased, so the file still reaches to the last
        // byte of the image and only gaps inside it are tested.
        if (data && i != last_data && payload.find_first_not_of('F') == std::string::npos) {
            ++dropped;
            continue;
        }
        sparse += line + "\n";
    }
    // Guards against a test that drops nothing and passes without meaning. The 22 empty sectors
    // alone make 5632 records of 16 bytes.
    ASSERT_GT(dropped, 100u);
    s.write("sparse.hex", sparse);
    EXPECT_EQ(report_of(s, {"info", "--json", "sparse.hex"}), report_of(s, {"info", "--json", "flash.bin"}));
    EXPECT_EQ(run_image(s, {"diff", "sparse.hex", "flash.bin"}).status, 0);
}

TEST(ImageRecordsRead, WhatCannotBeReadIsRefused) {
    Scratch s;
    const std::vector<std::string> layout = sample_layout(s, 3);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, layout)).status, 0);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.hex"}, layout)).status, 0);
    // The bytes 04, 01, 02, 03 and 04 add up to 0x0E, so F2 is the right checksum: this file is
    // valid Intel HEX but no image. The next one ends in F3 and is wrong in its first line.
    s.write("program.hex", ":0400000001020304F2\n:00000001FF\n");
    s.write("broken.hex", ":0400000001020304F3\n:00000001FF\n");
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"info", "--base", "0x11001000", "flash.hex"},
         "vantrel_image: error: flash.hex: line 2: data at 0x11000000 lies below the base 0x11001000\n"},
        {{"info", "--base", "0x11000000", "flash.bin"},
         "vantrel_image: error: flash.bin: --base is for an image given as Intel HEX or S-records; this file holds "
         "the image's bytes\n"},
        {{"info", "program.hex"},
         "vantrel_image: error: program.hex is an Intel HEX file, not a download image; to make an image from a "
         "program, use 'vantrel_image pack'\n"},
        {{"unpack", "-d", "parts", "broken.hex"}, "vantrel_image: error: broken.hex: line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        const RunResult run = run_image(s, c.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
    }
    // The failed unpack must stop before it creates its output directory.
    EXPECT_FALSE(s.exists("parts"));
}

}  // namespace

// ---- Images whose first bytes look like records, and read-backs that leave
// out erased flash -------------------------------------------------------------

// Intel HEX of `image` from `base` in 16-byte records, leaving out every
// record whose bytes are all 0xFF, as a programmer's read-back (or
// `srec_cat -unfill 0xFF 16`) writes it; with CR alone ending each line when
// `cr_only`.
std::string unfilled_hex(const std::string& image, uint32_t base, bool cr_only) {
    std::string text;
    const char* end = cr_only ? "\r" : "\n";
    // Writes one record: count, offset, type and data, then the checksum. `data` must be shorter
    // than 256 bytes because the count is one byte; the calls below pass at most 16.
    const auto line = [&](uint8_t type, uint16_t offset, const std::string& data) {
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                                      static_cast<uint8_t>(offset), type};
        bytes.insert(bytes.end(), data.begin(), data.end());
        unsigned sum = 0;
        char digits[3];
        text += ':';
        for (uint8_t b : bytes) {
            sum += b;
            std::snprintf(digits, sizeof digits, "%02X", b);
            text += digits;
        }
        // The checksum makes the sum of the record's bytes a multiple of 256. For the address
        // record with 11 00 the sum is 0x17 and the result E9. The outer mask turns 0x100 into 00
        // when the low byte of the sum is already zero.
        std::snprintf(digits, sizeof digits, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        text += digits;
        text += end;
    };
    // An upper address half is at most 0xFFFF, so this start value matches none and an address
    // record is written before the first data record.
    uint32_t segment = 0xFFFFFFFF;
    for (size_t at = 0; at < image.size(); at += 16) {
        const std::string data = image.substr(at, 16);
        // The erased chunk is passed over before the address is looked at, so a 64 KiB range with
        // nothing but 0xFF does not even get an address record.
        if (data.find_first_not_of('\xFF') == std::string::npos) continue;
        const uint32_t address = base + static_cast<uint32_t>(at);
        if (address >> 16 != segment) {
            segment = address >> 16;
            // The braces build a string of exactly two characters, so the zero byte in a half such
            // as 0x1100 is kept.
            line(0x04, 0, std::string{static_cast<char>(segment >> 8), static_cast<char>(segment)});
        }
        // The cast keeps the low 16 bits of the address; the upper half comes from the last
        // address record. A record must not cross a 64 KiB boundary, so `base` has to be a
        // multiple of 16.
        line(0x00, static_cast<uint16_t>(address), data);
    }
    line(0x01, 0, "");
    return text;
}

// A raw boot2 that begins like a record packs, and every command that reads
// an image takes the image for the binary it is (its boot message decides);
// --image-format ihex makes the reader's own fault show.
TEST(ImageRecords, ABoot2ThatBeginsLikeARecordReadsBackAsABinaryImage) {
    Scratch s;
    s.write("app1.bin", bytes_from(3, 9000));
    // Beginnings that look like records, with the format each is taken for. The second starts with
    // an empty line, which must not hide the colon that follows.
    const std::vector<std::pair<std::string, std::string>> heads = {{"S1234567", "S-record"},
                                                                     {"\n:0123456789ABCDEF", "Intel HEX"}};
    for (const auto& [head, format] : heads) {
        SCOPED_TRACE(head);
        s.write("boot2.bin", head + bytes_from(4, 3000));
        // Told by its content, it is refused with the format it was read as
        // and the option that names another.
        const RunResult told = run_image(s, {"pack", "-o", "told.bin", "--boot2", "boot2.bin", "--app1", "app1.bin",
                                             "--app1-addr", "0x11003000"});
        EXPECT_EQ(told.status, 1);
        EXPECT_TRUE(contains(told.err, "vantrel_image: error: boot2.bin: line ")) << told.err;
        EXPECT_TRUE(contains(told.err, " (read as " + format + ", told by its content; --boot2-format can name another)\n"))
            << told.err;
        EXPECT_FALSE(s.exists("told.bin"));
        // Naming the format as raw switches off the guess for boot2. The same words serve verify
        // further down, which has to rebuild the same image from the inputs.
        const std::vector<std::string> inputs = {"--boot2", "boot2.bin", "--boot2-format", "raw", "--app1",
                                                 "app1.bin", "--app1-addr", "0x11003000"};
        // flash.bin now starts with the bytes that look like a record. The commands below read it
        // without a format option and must still treat it as a binary.
        ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, inputs)).status, 0);
        EXPECT_EQ(run_image(s, {"info", "flash.bin"}).status, 0);
        EXPECT_EQ(run_image_info(s, {"flash.bin"}).status, 0);
        EXPECT_EQ(run_image(s, {"diff", "flash.bin", "flash.bin"}).status, 0);
        EXPECT_EQ(run_image(s, with({"verify", "flash.bin"}, inputs)).status, 0);
        const RunResult unpacked = run_image(s, {"unpack", "-d", "parts", "flash.bin"});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(s.read("parts/app1.bin"), s.read("app1.bin"));
        EXPECT_EQ(run_image(s, {"info", "--image-format", "bin", "flash.bin"}).status, 0);
        // Forced to ihex, the reader has to fail on a line of the file; falling back to the binary
        // reading would hide the wrong option.
        const RunResult as_hex = run_image(s, {"info", "--image-format", "ihex", "flash.bin"});
        EXPECT_EQ(as_hex.status, 2);
        EXPECT_TRUE(contains(as_hex.err, "flash.bin: line ")) << as_hex.err;
    }
    // Uses the flash.bin from the last round of the loop. An explicit bin format has no address to
    // relate a base to, so the option is refused.
    const RunResult base_of_binary = run_image(s, {"info", "--image-format", "bin", "--base", "0x0", "flash.bin"});
    EXPECT_EQ(base_of_binary.status, 2);
    EXPECT_TRUE(contains(base_of_binary.err, "--base is for an image given as Intel HEX or S-records"))
        << base_of_binary.err;
    const RunResult unknown = run_image(s, {"diff", "--image-format", "elf", "flash.bin", "flash.bin"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(contains(unknown.err, "--image-format 'elf' is not a format; write bin, ihex, srec or auto"))
        << unknown.err;
}

// A read-back that leaves out every run of 0xFF, the leading and trailing
// ones included, is the image: byte 0 at the 16 MiB boundary below its first
// record, erased flash to the end of the last program; CR alone may end its
// lines. diff and verify take the same --base as info.
TEST(ImageRecords, AReadBackWithoutItsErasedFlashIsTheImage) {
    Scratch s;
    // boot2 opens with erased flash, so the read-back's first record is past byte 0.
    s.write("boot2.bin", std::string(64, '\xFF') + bytes_from(5, 2000));
    // APP1 ends in 9000 bytes of 0xFF that belong to the program. The read-back has no records for
    // most of them, so the reader must take the end of the image from the programs and not from
    // the last record.
    s.write("app1.bin", bytes_from(6, 10000) + std::string(9000, '\xFF'));
    const std::vector<std::string> inputs = {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
                                             "0x11003000"};
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, inputs)).status, 0);
    const std::string binary = s.read("flash.bin");
    const nlohmann::json expected = report_of(s, {"info", "--json", "flash.bin"});
    for (const bool cr_only : {false, true}) {
        SCOPED_TRACE(cr_only ? "CR line ends" : "LF line ends");
        // boot2's first 64 bytes make four records that are left out, so the file opens at
        // 0x11000040. Rounding down to a multiple of 16 MiB gives 0x11000000 again; taking the
        // first address as byte 0 would shift the whole image by 64 bytes.
        s.write("back.hex", unfilled_hex(binary, 0x11000000, cr_only));
        EXPECT_EQ(report_of(s, {"info", "--json", "back.hex"}), expected);
        const RunResult diff = run_image(s, {"diff", "back.hex", "flash.bin"});
        EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
        const RunResult verify = run_image(s, with({"verify", "back.hex"}, inputs));
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
        // The same base given by hand must lead to the same result as the one worked out from the
        // first record.
        EXPECT_EQ(run_image(s, {"diff", "--base", "0x11000000", "back.hex", "flash.bin"}).status, 0);
        EXPECT_EQ(run_image(s, with({"verify", "--base", "0x11000000", "back.hex"}, inputs)).status, 0);
    }
}

// A file of two records 2 GiB apart is held as its two records: refused for
// what it is (no boot message at 0x2000), never laid out over its span.
TEST(ImageRecords, RecordsFarApartAreNotLaidOutOverTheirSpan) {
    if (under_launcher()) GTEST_SKIP() << "an address-space limit would stop the launcher itself";
#ifdef VANTREL_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    Scratch s;
    // The first record lies at address 0. The second has the upper half 0x7FFF and the offset
    // FFE0, so it ends at 0x7ffffff0, just short of 2 GiB. Both are well formed, so the refusal
    // cannot come from a bad checksum.
    s.write("span.hex", ":020000040000FA\n:1000000022222222222222222222222222222222D0\n"
                        ":020000047FFF7C\n:10FFE0001111111111111111111111111111111101\n:00000001FF\n");
    for (const std::vector<std::string>& words : {std::vector<std::string>{"info", "span.hex"},
                                                  std::vector<std::string>{"diff", "span.hex", "span.hex"}}) {
        RunOptions limited;
        // 256 MiB of address space is far less than the 2 GiB the records span.
        limited.in_child = [] {
            // Sets the soft and the hard limit. setrlimit applies to the process that calls it and
            // the limit is kept across exec, so it has to be set in the child and not in the test
            // program.
            const rlimit limit = {size_t{256} << 20, size_t{256} << 20};
            setrlimit(RLIMIT_AS, &limit);
        };
        const RunResult run = run_image(s, words, limited);
        // Running out of memory would end differently; status 2 with the ordinary message shows
        // that the file was read and judged within the limit.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, "span.hex is an Intel HEX file, not a download image")) << run.err;
    }
}

// A report that standard output cannot take ends every command with status
// 3, after what the command writes is written.
TEST(ImageRecords, AReportLostOnStandardOutputIsStatus3) {
    Scratch s;
    s.write("boot2.bin", bytes_from(8, 3000));
    s.write("app1.bin", bytes_from(9, 5000));
    const std::vector<std::string> inputs = {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
                                             "0x11003000"};
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, inputs)).status, 0);
    RunOptions full;
    full.in_child = [] {
        // Writes to /dev/full fail with "no space left on device". Putting it in place of
        // descriptor 1 lets the command start and run normally and fail only when its report is
        // written out.
        const int fd = open("/dev/full", O_WRONLY);
        if (fd >= 0) dup2(fd, 1);
    };
    const RunResult pack = run_image(s, with({"pack", "-o", "lost.hex"}, inputs), full);
    EXPECT_EQ(pack.status, 3) << pack.err;
    // The image goes to its own file, so it must exist although the report was lost. The diff and
    // verify calls below read this file, which makes the order of the commands matter.
    EXPECT_TRUE(s.exists("lost.hex")) << "the image is written";
    const RunResult unpack = run_image(s, {"unpack", "-d", "parts", "flash.bin"}, full);
    EXPECT_EQ(unpack.status, 3) << unpack.err;
    // unpack, too, must have written its parts before it fails on the report.
    EXPECT_EQ(s.read("parts/app1.bin"), s.read("app1.bin"));
    EXPECT_EQ(run_image(s, {"info", "flash.bin"}, full).status, 3);
    EXPECT_EQ(run_image(s, {"diff", "flash.bin", "lost.hex"}, full).status, 3);
    EXPECT_EQ(run_image(s, with({"verify", "lost.hex"}, inputs), full).status, 3);
    EXPECT_EQ(run_image_info(s, {"flash.bin"}, full).status, 3);
    EXPECT_EQ(run_image(s, {"--version"}, full).status, 3);
}

// Status 3 says only that the report is lost: the verdict of an image that
// fails still reaches standard error, and a dry run never claims an image.
TEST(ImageRecords, AReportLostKeepsTheVerdictOnStandardError) {
    Scratch s;
    s.write("boot2.bin", bytes_from(8, 3000));
    s.write("app1.bin", bytes_from(9, 5000));
    const std::vector<std::string> inputs = {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
                                             "0x11003000"};
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.hex"}, inputs)).status, 0);
    ASSERT_EQ(run_image(s, with({"pack", "-o", "flash.bin"}, inputs)).status, 0);
    std::string damaged = s.read("flash.bin");
    // Offset 0x3005 lies in APP1, which starts at 0x3000. XOR with a value other than zero changes
    // the byte whatever it was.
    damaged[0x3005] = static_cast<char>(damaged[0x3005] ^ 0x5a);  // APP1's checksum no longer holds
    s.write("bad.bin", damaged);
    RunOptions full;
    full.in_child = [] {
        const int fd = open("/dev/full", O_WRONLY);
        if (fd >= 0) dup2(fd, 1);
    };
    struct Case {
        // Chooses the runner: run_image_info when true, run_image otherwise.
        bool image_info;
        std::vector<std::string> words;
        std::string verdict;  // the line standard error must still hold, empty for none
    };
    // The entries without a verdict are a verify that matches, an intact image, and a diff. The
    // diff does find a difference, but that belongs to its report, so standard error gets only the
    // line about the lost output.
    const std::vector<Case> cases = {
        {false, {"info", "bad.bin"}, "bad.bin: not a valid download image (1 problem)"},
        {false, {"info", "--json", "bad.bin"}, "bad.bin: not a valid download image (1 problem)"},
        {false, {"unpack", "-d", "parts", "bad.bin"}, "bad.bin: not a valid download image (1 problem)"},
        {false, with({"verify", "bad.bin"}, inputs), "bad.bin: not the image these inputs give"},
        {false, with({"verify", "flash.hex"}, inputs), ""},
        {false, {"diff", "flash.hex", "bad.bin"}, ""},
        {true, {"bad.bin"}, "bad.bin: not a valid download image (1 problem)"},
        {true, {"flash.hex"}, ""},
    };
    for (const Case& c : cases) {
        const RunResult run = c.image_info ? run_image_info(s, c.words, full) : run_image(s, c.words, full);
        const std::string line = c.words.front() + " " + c.words.back();
        EXPECT_EQ(run.status, 3) << line << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, "cannot write the report to standard output")) << line << "\n" << run.err;
        if (!c.verdict.empty()) {
            EXPECT_TRUE(contains(run.err, c.verdict)) << line << "\n" << run.err;
        }
        // Counting the newlines shows that standard error holds the line about the lost report
        // and, where there is one, the verdict, and nothing more.
        const size_t lines = static_cast<size_t>(std::count(run.err.begin(), run.err.end(), '\n'));
        EXPECT_EQ(lines, c.verdict.empty() ? 1u : 2u) << line << "\n" << run.err;
    }
    // A dry run writes no image, and says so when its report is lost.
    const RunResult dry = run_image(s, with({"pack", "--dry-run", "-o", "dry.bin"}, inputs), full);
    EXPECT_EQ(dry.status, 3) << dry.err;
    EXPECT_FALSE(s.exists("dry.bin"));
    // The full text is compared: the usual message about the lost report would not tell the user
    // that no image exists.
    EXPECT_EQ(dry.err,
              "vantrel_image: error: nothing is written (--dry-run), and the report cannot be written to standard output\n");
}

}  // namespace vantrel
