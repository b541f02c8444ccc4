// vantrel_image pack end to end: random layouts packed by it and by the
// positional packer from the same files must give the same bytes and the same
// refusals; its own refusals, --dry-run and --json against info --json.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

constexpr uint32_t kSector = 4096;
constexpr uint32_t kXipApp1 = 0x11003000;
constexpr uint32_t kLastNonXip = 0x10FFFFFF;
const std::string kPrevious = "an image from an earlier build";

std::string hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

uint64_t sectors(uint64_t bytes) {
    return (bytes + kSector - 1) / kSector;
}

std::string random_bytes(std::mt19937& random, size_t size) {
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// A raw program of random bytes that reads as binary: its first byte is a
// control byte (0x01 to 0x08), which opens no text file, ELF or Intel HEX
// file. A few random bytes alone are text often enough to be refused as such.
std::string random_program(std::mt19937& random, size_t size) {
    std::string bytes = random_bytes(random, size);
    if (size > 0) bytes[0] = static_cast<char>(1 + static_cast<uint8_t>(bytes[0]) % 8);
    return bytes;
}

// What an input option names: a file of some bytes, no file at all, or a
// directory.
enum class InputKind { File, Missing, Directory };

struct InputCase {
    InputKind kind = InputKind::File;
    size_t size = 0;
};

// One layout, said the way vantrel_image takes it.
struct PackCase {
    InputCase boot2, app1, app2, third;
    bool two_programs = false;  // --app2 given
    bool has_third = false;     // --third given (two programs only)
    uint32_t addr1 = kXipApp1, addr2 = 0, addr3 = 0;
    unsigned status1 = 1, status2 = 1;
    bool status1_given = true, status2_given = true;
    bool raw_named = false;  // each input's format option says raw, as the files are

    std::string describe() const {
        auto input = [](const char* name, const InputCase& in) {
            const std::string what = in.kind == InputKind::Missing     ? "missing"
                                     : in.kind == InputKind::Directory ? "a directory"
                                                                       : std::to_string(in.size) + " bytes";
            return std::string(name) + " " + what;
        };
        std::string text = input("boot2", boot2) + ", " + input("APP1", app1) + " at 0x" + hex(addr1) + " status " +
                           std::to_string(status1);
        if (two_programs)
            text += ", " + input("APP2", app2) + " at 0x" + hex(addr2) + " status " + std::to_string(status2);
        if (has_third) text += ", " + input("third", third) + " at 0x" + hex(addr3);
        if (raw_named) text += ", formats named raw";
        return text;
    }
};

// A number the way a user could write it: decimal, 0x or 0X hexadecimal.
std::string number_text(std::mt19937& random, uint32_t value) {
    switch (random() % 3) {
    case 0:
        return std::to_string(value);
    case 1:
        return "0x" + hex(value);
    default: {
        std::string text = "0X" + hex(value);
        for (char& c : text)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        return text;
    }
    }
}

// The files of `c` in the scratch directory, by the names the commands use.
void write_inputs(const Scratch& s, std::mt19937& random, const PackCase& c, Files* files) {
    const std::pair<const char*, const InputCase*> inputs[] = {
        {"boot2.bin", &c.boot2}, {"app1.bin", &c.app1}, {"app2.bin", &c.app2}, {"third.bin", &c.third}};
    for (const auto& [name, input] : inputs) {
        if (input->kind == InputKind::File) {
            const std::string bytes = random_program(random, input->size);
            s.write(name, bytes);
            (*files)[name] = bytes;
        } else if (input->kind == InputKind::Directory) {
            ASSERT_EQ(mkdir(s.path(name).c_str(), 0755), 0);
        }
    }
    s.write("empty.bin", "");
    (*files)["empty.bin"] = "";
}

// An address the way a user could write it: hexadecimal after 0x or 0X
// (digits alone are refused, as the command-line tests show).
std::string address_text(std::mt19937& random, uint32_t value) {
    std::string text = number_text(random, value);
    return text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ? text : "0x" + hex(value);
}

std::vector<std::string> image_command(std::mt19937& random, const PackCase& c, const std::string& output) {
    std::vector<std::string> words = {"pack",     "--boot2",     "boot2.bin",
                                      "-o",       output,        "--app1",
                                      "app1.bin", "--app1-addr", address_text(random, c.addr1)};
    if (c.status1_given) words.insert(words.end(), {"--app1-status", number_text(random, c.status1)});
    if (c.two_programs) {
        words.insert(words.end(), {"--app2=app2.bin", "--app2-addr=" + address_text(random, c.addr2)});
        if (c.status2_given) words.insert(words.end(), {"--app2-status", number_text(random, c.status2)});
    }
    if (c.has_third) words.insert(words.end(), {"--third", "third.bin", "--third-addr", address_text(random, c.addr3)});
    if (c.raw_named) {
        words.insert(words.end(), {"--boot2-format", "raw", "--app1-format=raw"});
        if (c.two_programs) words.insert(words.end(), {"--app2-format", "raw"});
        if (c.has_third) words.insert(words.end(), {"--third-format=raw"});
    }
    return words;
}

// The positional packer's line for the same layout: every number is
// hexadecimal there; without --third its third image is an empty file at a
// non-XIP address, and in one-program mode arguments 5 to 10 are not used.
std::vector<std::string> packer_command(const PackCase& c, const std::string& output) {
    const std::string status1 = hex(c.status1_given ? c.status1 : 1);
    const std::string status2 = hex(c.status2_given ? c.status2 : 1);
    if (!c.two_programs)
        return {"boot2.bin", "app1.bin", hex(c.addr1), status1, "unused2", "0", "0", "unused3", "0", "0", output, "0"};
    const std::string third = c.has_third ? "third.bin" : "empty.bin";
    const std::string addr3 = c.has_third ? hex(c.addr3) : "0";
    return {"boot2.bin", "app1.bin", hex(c.addr1), status1, "app2.bin", hex(c.addr2),
            status2,     third,      addr3,        "7",     output,     "1"};
}

// vantrel_image refuses beyond the positional packer: an empty program.
bool has_empty_program(const PackCase& c) {
    auto empty = [](const InputCase& in) { return in.kind == InputKind::File && in.size == 0; };
    return empty(c.app1) || (c.two_programs && empty(c.app2));
}

size_t input_size(std::mt19937& random) {
    static const size_t sizes[] = {0, 1, 3, 4, 5, 255, 256, 4095, 4096, 4097, 8192, 8193};
    if (random() % 3 == 0) return sizes[random() % (sizeof sizes / sizeof sizes[0])];
    return random() % 50000;
}

InputCase random_input(std::mt19937& random, bool may_be_bad) {
    InputCase in;
    in.size = input_size(random);
    if (may_be_bad && random() % 40 == 0) in.kind = InputKind::Missing;
    if (may_be_bad && random() % 60 == 0) in.kind = InputKind::Directory;
    return in;
}

uint32_t non_xip(std::mt19937& random) {
    return static_cast<uint32_t>(random() % (uint64_t{kLastNonXip} + 1));
}

// An address for an image whose region would start `offset` bytes into the
// image: mostly a good XIP one with some fill sectors, or non-XIP, now and then
// one inside the region in front, off a sector, or so high that the image
// would pass 2 GiB (never one that makes an image near 2 GiB that could be
// allocated).
uint32_t random_address(std::mt19937& random, uint64_t offset) {
    const uint64_t earliest = 0x11000000 + offset;
    switch (random() % 12) {
    case 0:
    case 1:
    case 2:
        return non_xip(random);
    case 3:
        return static_cast<uint32_t>(earliest - kSector * (1 + random() % 3));  // inside the region in front
    case 4:
        return static_cast<uint32_t>(earliest + kSector * (random() % 3) + 4 * (1 + random() % 1000));  // off a sector
    case 5:
        return static_cast<uint32_t>(0x91000000 + kSector * (random() % 0x6e000));  // the image would pass 2 GiB
    default:
        return static_cast<uint32_t>(earliest + kSector * (random() % 5));
    }
}

PackCase random_case(std::mt19937& random) {
    PackCase c;
    c.boot2 = random_input(random, true);
    c.boot2.size = random() % 8 == 0 ? 0x2000 + random() % 3 : random() % 0x2001;  // now and then too large
    c.app1 = random_input(random, true);
    c.app2 = random_input(random, true);
    c.third = random_input(random, true);
    c.two_programs = random() % 4 != 0;
    c.has_third = c.two_programs && random() % 4 != 0;
    switch (random() % 10) {
    case 0:
        c.addr1 = non_xip(random);
        break;
    case 1:
        c.addr1 = kXipApp1 + kSector * (1 + random() % 3);  // the only XIP address of APP1 is 0x11003000
        break;
    default:
        c.addr1 = kXipApp1;
    }
    const uint64_t app1_end = 0x3000 + kSector * sectors(c.app1.kind == InputKind::File ? c.app1.size : 0);
    c.addr2 = random_address(random, app1_end);
    const uint64_t app2_offset = c.addr2 > kLastNonXip ? c.addr2 - 0x11000000ull : app1_end;
    const uint64_t app2_end = app2_offset + kSector * sectors(c.app2.kind == InputKind::File ? c.app2.size : 0);
    c.addr3 = random_address(random, app2_end);
    static const unsigned statuses[] = {0, 1, 2, 3, 127, 128, 254, 255};
    c.status1 = random() % 2 ? statuses[random() % 8] : random() % 256;
    c.status2 = random() % 2 ? statuses[random() % 8] : random() % 256;
    c.status1_given = random() % 5 != 0;
    c.status2_given = random() % 5 != 0;
    c.raw_named = random() % 4 == 0;
    return c;
}

// Runs both packers on `c` in one directory and checks that vantrel_image
// wrote exactly what the positional packer wrote, or refused where it refused
// (or where vantrel_image refuses beyond it), leaving the output as it was.
// `*refused` tells which way it went.
void expect_same_as_positional_packer(std::mt19937& random, const PackCase& c, bool* refused_run) {
    Scratch s;
    Files files;
    write_inputs(s, random, c, &files);
    const bool output_exists = random() % 2 == 0;
    if (output_exists) s.write("out.bin", kPrevious);
    const std::vector<std::string> before = s.listing();

    const std::vector<std::string> image_words = image_command(random, c, "out.bin");
    const RunResult ours = run_image(s, image_words);
    const std::vector<std::string> after_ours = s.listing();
    const RunResult theirs = run_tool(s, packer_command(c, "packer.bin"));
    ASSERT_TRUE(ours.exited && theirs.exited);
    ASSERT_TRUE(theirs.status == 0 || theirs.status == 255)
        << "status " << theirs.status << "\nstdout:\n" << theirs.out << "\nstderr:\n" << theirs.err;

    const bool refused = theirs.status != 0 || has_empty_program(c);
    *refused_run = refused;
    if (refused) {
        EXPECT_EQ(ours.status, 1) << ours.err;
        EXPECT_EQ(ours.out, "") << "nothing on standard output";
        EXPECT_EQ(ours.err.compare(0, 22, "vantrel_image: error: "), 0) << ours.err;
        EXPECT_EQ(ours.err.find('\n'), ours.err.size() - 1) << "one line: " << ours.err;
        if (has_empty_program(c) && theirs.status == 0) {
            EXPECT_TRUE(contains(ours.err, "is empty")) << ours.err;
        }
        EXPECT_EQ(after_ours, before) << "nothing written, nothing left behind";
        if (output_exists) {
            EXPECT_EQ(s.read("out.bin"), kPrevious);
        }
        return;
    }
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.err, no_program_boots_note(c.two_programs, c.status1_given ? c.status1 : 1,
                                              c.status2_given ? c.status2 : 1));
    EXPECT_TRUE(contains(ours.out, "out.bin: ")) << ours.out;
    const std::string image = s.read("out.bin");
    const std::string expected = s.read("packer.bin");
    ASSERT_EQ(image.size(), expected.size());
    EXPECT_TRUE(image == expected) << "not the positional packer's image";

    // And the independent model of the positional packer agrees on the bytes.
    const ModelResult model = model_pack(packer_command(c, "packer.bin"), files);
    ASSERT_TRUE(model.writes_image);
    EXPECT_TRUE(model.image == image) << "not the model's image";
}

TEST(ImagePackEndToEnd, RandomLayoutsGiveThePositionalPackersBytesAndRefusals) {
    std::mt19937 random(20260413);
    int packed = 0, refused = 0;
    for (int round = 0; round < 240; ++round) {
        const PackCase c = random_case(random);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + c.describe());
        const uint32_t seed = static_cast<uint32_t>(random());
        std::mt19937 round_random(seed);
        bool refused_run = false;
        expect_same_as_positional_packer(round_random, c, &refused_run);
        if (testing::Test::HasFatalFailure()) return;
        (refused_run ? refused : packed) += 1;
    }
    // The generator must give both kinds in good number, or the test says little.
    EXPECT_GT(packed, 80);
    EXPECT_GT(refused, 20);
}

// ---- Refusals of its own ----------------------------------------------------

// A small two-program layout whose files are all there.
class PackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(5);
        s_.write("boot2.bin", random_bytes(random, 6000));
        s_.write("app1.bin", random_bytes(random, 20000));
        s_.write("app2.bin", random_bytes(random, 10000));
        s_.write("third.bin", random_bytes(random, 5000));
    }

    std::vector<std::string> command(const std::string& output, std::vector<std::string> more = {}) const {
        std::vector<std::string> words = {"pack",         "-o",          output,        "--boot2",    "boot2.bin",
                                          "--app1",       "app1.bin",    "--app1-addr", "0x11003000", "--app2",
                                          "app2.bin",     "--app2-addr", "0x11010000",  "--third",    "third.bin",
                                          "--third-addr", "0x11020000"};
        words.insert(words.end(), more.begin(), more.end());
        return words;
    }

    // Refused with status 1 and one line on stderr that holds `needle`; every
    // file in the directory as it was.
    void expect_refused(const std::vector<std::string>& words, const std::string& needle) {
        std::vector<std::pair<std::string, std::string>> before;
        for (const std::string& name : s_.listing()) {
            struct stat st;
            if (stat(s_.path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) before.push_back({name, s_.read(name)});
        }
        const std::vector<std::string> names = s_.listing();
        const RunResult run = run_image(s_, words);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.compare(0, 22, "vantrel_image: error: "), 0) << run.err;
        EXPECT_TRUE(contains(run.err, needle)) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
        EXPECT_EQ(s_.listing(), names) << "nothing written, nothing left behind";
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(s_.read(name), bytes) << name;
    }

    Scratch s_;
};

TEST_F(PackFixture, AnEmptyProgramIsRefused) {
    s_.write("empty.bin", "");
    std::vector<std::string> app1_empty = command("out.bin");
    app1_empty[6] = "empty.bin";
    expect_refused(app1_empty, "APP1 file 'empty.bin' is empty");
    std::vector<std::string> app2_empty = command("out.bin");
    app2_empty[10] = "empty.bin";
    expect_refused(app2_empty, "APP2 file 'empty.bin' is empty");

    // An empty boot2 or third image is packed, as the positional packer does.
    std::vector<std::string> third_empty = command("out.bin");
    third_empty[14] = "empty.bin";
    EXPECT_EQ(run_image(s_, third_empty).status, 0);
    std::vector<std::string> boot2_empty = command("out.bin");
    boot2_empty[4] = "empty.bin";
    EXPECT_EQ(run_image(s_, boot2_empty).status, 0);
}

TEST_F(PackFixture, AnOutputThatIsOneOfTheInputsIsRefused) {
    ASSERT_EQ(mkdir(s_.path("sub").c_str(), 0755), 0);
    const std::string absolute_app2 = s_.path("app2.bin");
    const struct {
        std::string output;
        std::string needle;
    } cases[] = {
        {"app1.bin", "the output 'app1.bin' is the APP1 file 'app1.bin'"},
        {"./boot2.bin", "is the boot2 file 'boot2.bin'"},
        {"sub/../third.bin", "is the third image file 'third.bin'"},
        {absolute_app2, "is the APP2 file 'app2.bin'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        expect_refused(command(c.output), c.needle);
    }
    if (image_under_launcher()) {
        // Windows names ignore case: APP1.BIN is app1.bin there.
        expect_refused(command("APP1.BIN"), "is the APP1 file 'app1.bin'");
        return;  // the links below are POSIX ones
    }
    ASSERT_EQ(symlink("app1.bin", s_.path("link.bin").c_str()), 0);
    expect_refused(command("link.bin"), "is the APP1 file");
    ASSERT_EQ(link(s_.path("app2.bin").c_str(), s_.path("hard.bin").c_str()), 0);
    expect_refused(command("hard.bin"), "is the APP2 file");
    ASSERT_EQ(symlink("../app1.bin", s_.path("sub/up.bin").c_str()), 0);
    expect_refused(command("sub/up.bin"), "is the APP1 file");
}

TEST_F(PackFixture, UnusableInputsAreRefusedBeforeAnythingIsRead) {
    ASSERT_EQ(mkdir(s_.path("dir").c_str(), 0755), 0);
    for (size_t position : {4u, 6u, 10u, 14u}) {
        std::vector<std::string> missing = command("out.bin");
        missing[position] = "missing.bin";
        SCOPED_TRACE(missing[position - 1]);
        expect_refused(missing, "cannot open");
        std::vector<std::string> directory = command("out.bin");
        directory[position] = "dir";
        expect_refused(directory, "'dir' is not a regular file");
    }
}

TEST_F(PackFixture, AnOutputThatCannotBeWritten) {
    expect_refused(command("no/such/dir/out.bin"), "cannot write the output 'no/such/dir/out.bin'");
}

TEST_F(PackFixture, LayoutRefusalsSayWhatIsWrong) {
    // app1.bin has 20000 bytes (5 sectors, up to 0x11008000), app2.bin 10000 (3 sectors).
    const struct {
        std::vector<std::string> words;
        std::string needle;
    } cases[] = {
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11004000"},
         "APP1 load address 0x11004000 is an XIP address other than 0x11003000"},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000", "--app2",
          "app2.bin", "--app2-addr", "0x11007000"},
         "APP2 load address 0x11007000 is an XIP address before the end of APP1, which ends at 0x11008000"},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000", "--app2",
          "app2.bin", "--app2-addr", "0x11008800"},
         "APP2 load address 0x11008800 is an XIP address off a 4096-byte sector boundary"},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000", "--app2",
          "app2.bin", "--app2-addr", "0x11010000", "--third", "third.bin", "--third-addr", "0x1100B000"},
         "third image load address 0x1100b000 is an XIP address before the end of APP2's region, which ends at "
         "0x11013000"},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000", "--app2",
          "app2.bin", "--app2-addr", "0xFFFFF000", "--third", "third.bin", "--third-addr", "0x11020000"},
         "which ends at 0x100002000"},  // past 32 bits, never wrapped
        {{"pack", "-o", "out.bin", "--boot2", "app1.bin", "--app1", "app2.bin", "--app1-addr", "0x11003000"},
         "boot2 file 'app1.bin' has 20000 bytes; at most 8192 (0x00002000) fit before the boot message"},
        {{"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000", "--app2",
          "app2.bin", "--app2-addr", "0x91000000"},
         "the image would take 2147495936 bytes; at most 2147483647 can be built"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        expect_refused(c.words, c.needle);
    }
}

// ---- --dry-run and --json -----------------------------------------------------

TEST_F(PackFixture, DryRunLeavesTheOutputPathAsItWas) {
    // Missing before: still missing, and nothing else appears.
    const std::vector<std::string> before = s_.listing();
    const RunResult dry = run_image(s_, command("out.bin", {"--dry-run"}));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(s_.listing(), before);

    // The same result as the real run, which then writes.
    const RunResult real = run_image(s_, command("out.bin"));
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(dry.out, real.out);
    ASSERT_TRUE(s_.exists("out.bin"));

    // Present before: the same bytes after, also with --json.
    s_.write("out.bin", kPrevious);
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--dry-run"}, std::vector<std::string>{"--json", "--dry-run"}}) {
        const RunResult again = run_image(s_, command("out.bin", more));
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(s_.read("out.bin"), kPrevious);
        EXPECT_EQ(s_.listing().size(), before.size() + 1);
    }

    // A refused dry run is refused like a real one.
    std::vector<std::string> inside_app1 = command("out.bin", {"--dry-run"});
    inside_app1[12] = "0x11007000";
    expect_refused(inside_app1, "APP2 load address 0x11007000");
}

// ---- -o -: the image on standard output -------------------------------------

// Standard output, in the child, becomes a terminal (the slave side of a new
// pseudo-terminal) or a file opened for appending.
void standard_output_to_terminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(122);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0 || dup2(terminal, STDOUT_FILENO) < 0) _exit(123);
}

TEST_F(PackFixture, DashWritesTheImageToStandardOutputAndTheMapToStandardError) {
    if (image_under_launcher()) GTEST_SKIP() << "the runner folds CR LF in what the program prints";
    const RunResult file = run_image(s_, command("out.bin"));
    ASSERT_EQ(file.status, 0) << file.err;
    const std::vector<std::string> before = s_.listing();

    const RunResult piped = run_image(s_, command("-"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == s_.read("out.bin")) << "the image, byte for byte";
    const std::string title = "out.bin: 139264 bytes";
    ASSERT_EQ(file.out.compare(0, title.size(), title), 0) << file.out;
    EXPECT_EQ(piped.err, "standard output" + file.out.substr(std::string("out.bin").size()));
    EXPECT_EQ(s_.listing(), before) << "no file named '-'";

    const RunResult json = run_image(s_, command("-", {"--json"}));
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(json.out == s_.read("out.bin"));
    const nlohmann::json parsed = nlohmann::json::parse(json.err);
    EXPECT_EQ(parsed["image"], "-");
    EXPECT_EQ(parsed["size"], 139264);

    const RunResult dry = run_image(s_, command("-", {"--dry-run"}));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "");
    EXPECT_EQ(dry.err, piped.err);

    // A file named "-" is written as "./-".
    const RunResult named = run_image(s_, command("./-"));
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(s_.read("-") == s_.read("out.bin"));
}

TEST_F(PackFixture, DashIsRefusedForATerminalOrAnInput) {
    if (image_under_launcher()) GTEST_SKIP() << "POSIX terminals";
    const std::string app1 = s_.read("app1.bin");
    struct Case {
        const char* what;
        std::function<void()> in_child;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a terminal", standard_output_to_terminal,
         "vantrel_image: error: standard output is a terminal, and the image is binary: redirect it to a file or a "
         "pipe, or give -o a file name\n"},
        {"an input, opened for appending",
         [] {
             const int fd = open("app1.bin", O_WRONLY | O_APPEND);
             if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(124);
         },
         "vantrel_image: error: standard output is the APP1 file 'app1.bin': packing would overwrite its own "
         "input\n"},
    };
    for (const Case& c : cases) {
        for (const bool dry : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (dry ? ", --dry-run" : ""));
            RunOptions options;
            options.in_child = c.in_child;
            const std::vector<std::string> before = s_.listing();
            const RunResult run = run_image(s_, command("-", dry ? std::vector<std::string>{"--dry-run"}
                                                              : std::vector<std::string>{}),
                                            options);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.error);
            EXPECT_EQ(s_.listing(), before);
            EXPECT_TRUE(s_.read("app1.bin") == app1);
        }
    }
}

// What pack --json says of its raw inputs: each file, its format and where that
// came from, its size, the address from its option.
nlohmann::json expected_inputs(const PackCase& c, const Scratch& s) {
    auto raw = [&c, &s](const char* input, const char* path, const InputCase& in) {
        const uint64_t file_size = s.read(path).size();
        return nlohmann::json{{"input", input},
                              {"path", path},
                              {"format", "raw"},
                              {"format_from", c.raw_named ? "option" : "content"},
                              {"size", in.size},
                              {"file_size", file_size},
                              {"sha256", sha256sum_of(s, path)},
                              {"file_address", nullptr}};
    };
    auto program = [&raw](const char* input, const char* path, const InputCase& in, uint32_t address) {
        nlohmann::json entry = raw(input, path, in);
        entry["load_address"] = address;
        entry["address_from"] = "option";
        return entry;
    };
    nlohmann::json inputs = {raw("boot2", "boot2.bin", c.boot2), program("app1", "app1.bin", c.app1, c.addr1)};
    if (c.two_programs) inputs.push_back(program("app2", "app2.bin", c.app2, c.addr2));
    if (c.has_third) inputs.push_back(program("third", "third.bin", c.third, c.addr3));
    return inputs;
}

// The JSON of pack is the JSON of info for the image it wrote, byte for byte,
// with one member more at its end: the inputs.
TEST(ImagePackEndToEnd, JsonIsWhatInfoPrintsForTheWrittenImage) {
    std::mt19937 random(99);
    int compared = 0;
    for (int round = 0; compared < 12 && round < 200; ++round) {
        PackCase c = random_case(random);
        c.boot2.kind = c.app1.kind = c.app2.kind = c.third.kind = InputKind::File;
        c.boot2.size %= 0x2001;
        Scratch s;
        Files files;
        write_inputs(s, random, c, &files);
        const std::vector<std::string> words = image_command(random, c, "flash.bin");
        const RunResult packer = run_tool(s, packer_command(c, "packer.bin"));
        if (packer.status != 0 || has_empty_program(c)) continue;  // a refused layout: nothing to compare
        SCOPED_TRACE(c.describe());

        std::vector<std::string> dry = words;
        dry.insert(dry.end(), {"--json", "--dry-run"});
        const RunResult dry_run = run_image(s, dry);
        std::vector<std::string> with_json = words;
        with_json.push_back("--json");
        const RunResult packed = run_image(s, with_json);
        ASSERT_EQ(packed.status, 0) << packed.err;
        const RunResult info = run_image(s, {"info", "--json", "flash.bin"});
        EXPECT_EQ(info.status, 0) << info.err;

        nlohmann::json json = nlohmann::json::parse(packed.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << packed.out;
        EXPECT_TRUE(json["valid"].get<bool>());
        EXPECT_EQ(json["size"].get<uint64_t>(), s.read("flash.bin").size()) << packed.out;
        EXPECT_EQ(json["inputs"], expected_inputs(c, s)) << json["inputs"].dump(2);
        json.erase("inputs");
        EXPECT_EQ(json, nlohmann::json::parse(info.out, nullptr, false));
        // The same bytes up to info's closing brace, where "inputs" goes in.
        const std::string info_members = info.out.substr(0, info.out.rfind("\n}"));
        EXPECT_EQ(packed.out.compare(0, info_members.size(), info_members), 0) << "the very same bytes";
        const std::string inputs_member = ",\n  \"inputs\": [";
        EXPECT_EQ(packed.out.compare(info_members.size(), inputs_member.size(), inputs_member), 0) << packed.out;
        EXPECT_EQ(dry_run.out, packed.out) << "--dry-run prints the same";
        EXPECT_EQ(run_image_info(s, {"--json", "flash.bin"}).out, info.out) << "and so does vantrel_image_info";
        ++compared;
    }
    EXPECT_EQ(compared, 12);
}

}  // namespace

namespace {

// An output path of 300 characters (two long folders and a long name) stands
// whole on the map's first line and as the JSON's "image".
TEST_F(PackFixture, ALongOutputPathStandsWholeInTheMapAndTheJson) {
    const std::string folder(120, 'd');
    ASSERT_EQ(mkdir(s_.path(folder).c_str(), 0700), 0);
    ASSERT_EQ(mkdir(s_.path(folder + "/" + folder).c_str(), 0700), 0);
    const std::string output = folder + "/" + folder + "/" + std::string(54, 'f') + ".hex";
    ASSERT_EQ(output.size(), 300u);
    const RunResult map = run_image(s_, command(output));
    ASSERT_EQ(map.status, 0) << map.err;
    const RunResult json = run_image(s_, command(output, {"--json"}));
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["image"], output);
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08x", report["crc32"].get<uint32_t>());
    EXPECT_EQ(map.out.substr(0, map.out.find('\n')),
              output + ": 139264 bytes (0x00022000), two programs, Intel HEX from 0x11000000, SHA-256 " +
                  report["sha256"].get<std::string>() + ", CRC-32 " + crc);
}

// ---- Names of forms this tool does not write ---------------------------------

// An output named as a UF2, ELF, DFU file, assembler source or an object
// file is refused, by every command that writes an image, with nothing
// written; --format says what to write under such a name.
TEST(OutputNames, AFormNotWrittenHereIsRefusedUnlessFormatSaysWhatToWrite) {
    Scratch s;
    s.write("boot2.bin", bytes_from(1, 3000));
    s.write("app1.bin", bytes_from(2, 9000));
    const std::vector<std::string> inputs = {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000"};
    std::vector<std::string> pack = {"pack", "-o", "flash.bin"};
    pack.insert(pack.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(run_image(s, pack).status, 0);
    const struct {
        const char* name;
        const char* says;
    } names[] = {{"out.uf2", "names a UF2 file"},  {"out.elf", "names an ELF file"}, {"OUT.AXF", "names an ELF file"},
                 {"out.dfu", "names a DFU file"}, {"out.s", "names assembler source"}, {"out.o", "names an object file"}};
    for (const auto& name : names) {
        std::vector<std::vector<std::string>> commands = {
            {"pack", "-o", name.name}, {"edit", "flash.bin", "-o", name.name},
            {"diff", "flash.bin", "flash.bin", "--changed", name.name}};
        commands[0].insert(commands[0].end(), inputs.begin(), inputs.end());
        for (const std::vector<std::string>& words : commands) {
            SCOPED_TRACE(words[0] + " " + name.name);
            const RunResult refused = run_image(s, words);
            EXPECT_EQ(refused.status, 2);
            EXPECT_TRUE(contains(refused.err, std::string("'") + name.name + "' " + name.says +
                                                  ", which is not written here: name the output *.bin, *.hex or "
                                                  "*.srec"))
                << refused.err;
            EXPECT_FALSE(s.exists(name.name));
        }
        std::vector<std::string> named = {"pack", "-o", name.name, "--format", "ihex"};
        named.insert(named.end(), inputs.begin(), inputs.end());
        const RunResult written = run_image(s, named);
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(s.read(name.name).substr(0, 1), ":") << name.name;
    }
}

}  // namespace

}  // namespace vantrel
