// vantrel_image_info end to end: images packed by the packer, inspected,
// corrupted and unpacked by the built executables, with standard input closed.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"
#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// The layout the packer writes, as a reader of its images sees it.
constexpr uint32_t kSector = 0x1000;
// The boot message starts here, so boot2 has the 0x2000 bytes in front of it and no more.
constexpr uint32_t kRecord = 0x2000;
// File offset of APP1, one sector after the start of the boot message; the first program stands
// here at whatever address it is linked to.
constexpr uint32_t kApp1 = 0x3000;
// An XIP address is this base plus the offset in the image file: 0x11003000 is offset 0x3000, and
// 0x11010000 is offset 0x10000.
constexpr uint32_t kXipBase = 0x11000000;
constexpr uint32_t kLastNonXip = 0x10FFFFFF;

// Rounds up to whole sectors: 0 bytes take 0 sectors, 4096 take 1, 4097 take 2 and 20000 take 5.
uint64_t sectors(size_t bytes) { return (bytes + kSector - 1) / kSector; }

// `size` bytes from `seed`, the last one not 0xFF (boot2 and the third image
// are unpacked up to their last byte that is not 0xFF).
std::string pattern(size_t size, uint32_t seed) {
    // The C++ standard fixes the numbers mt19937 gives for a seed, so a failing case has the same
    // bytes on the next run and on other platforms.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    // The empty check comes first because back() on an empty string is undefined.
    if (!bytes.empty() && bytes.back() == '\xff') bytes.back() = 'Z';
    return bytes;
}

// Lower-case digits without a 0x prefix. The round trip passes addresses to the packer in this
// form, while the fixed layouts pass them with the prefix.
std::string hex(uint32_t value) {
    // A 32-bit value has at most 8 hex digits, so the text and its terminating zero fit.
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The length is compared first, since the unsigned subtraction would wrap round for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The JSON value of `text`, or null (and a failure) when it does not parse.
nlohmann::json parsed(const std::string& text) {
    // The last argument turns exceptions off: text that does not parse comes back as a discarded
    // value, which the next lines turn into a test failure that shows the text.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << text;
    return json.is_discarded() ? nlohmann::json() : json;
}

// Packs the worked two-program layout into out.bin and returns it.
std::string pack_overview(const Scratch& s) {
    // The four seeds differ, so a part that came out under another part's name would not compare
    // equal. The inputs stay in the scratch directory, where tests read them back to compare with
    // the extracted parts.
    s.write("boot2.in", pattern(6000, 1));
    s.write("app1.in", pattern(20000, 2));
    s.write("app2.in", pattern(10000, 3));
    s.write("third.in", pattern(5000, 4));
    // The XIP addresses put APP1 at offset 0x3000, APP2 at 0x10000 and the third image at 0x20000.
    // APP1 fills 5 sectors and ends at 0x8000, so fill lies between it and APP2. The final "1"
    // asks for two programs.
    const RunResult packed = run_tool(s, {"boot2.in", "app1.in", "0x11003000", "1", "app2.in", "0x11010000", "2",
                                          "third.in", "0x11020000", "1", "out.bin", "1"});
    // A non-fatal check, because the fatal ASSERT macros can be used only in functions that return
    // void; a failed pack is recorded and the caller carries on.
    EXPECT_EQ(packed.status, 0) << packed.out;
    return s.read("out.bin");
}

// Who runs the inspector: the test's own user, and, when that is root, also
// the unprivileged user 65534, to whom links and permissions mean more.
struct Runner {
    // Shown in the failure trace, to tell which of the runs went wrong.
    const char* name;
    bool unprivileged;
};

std::vector<Runner> runners() {
    std::vector<Runner> all = {{"as the test's user", false}};
    // Only root can switch to another user, so a test run by an ordinary user has one runner.
    // Element 0 is the test's own user in either case, which a caller may rely on.
    if (geteuid() == 0 && !under_launcher()) all.push_back({"as user 65534", true});
    return all;
}

// Serves as the group id too, in setgid and in chown.
constexpr uid_t kUnprivileged = 65534;

// A run that a hang ends after 30 s instead of blocking the suite; as user
// 65534 where the runner says so.
RunOptions options_for(const Runner& runner, const std::function<void()>& also = nullptr) {
    RunOptions options;
    // Copied out of `runner`, and captured by value below, because the returned options outlive
    // this call and may outlive a runner passed as a temporary.
    const bool drop = runner.unprivileged;
    options.any_user = drop;
    // The steps run in this order: the caller's own set-up while the process still has its first
    // user's rights, then the alarm, then the change of user.
    options.in_child = [drop, also] {
        if (also) also();
        // SIGALRM ends the process by default, and a pending alarm survives exec, so the limit
        // holds for the tool itself.
        if (!under_launcher()) alarm(30);
        // The groups go first and the user last: once setuid has given up root, the process may no
        // longer change its groups. If a step fails, the child leaves with 121, a status that no
        // test here expects, so the tool cannot run with more rights than the test believes.
        if (drop && (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0))
            _exit(121);
    };
    return options;
}

// A scratch directory that user 65534 may use too, with a `parts` folder it owns.
void open_to_everyone(const Scratch& s) {
    // An ASSERT in a helper leaves only the helper; the failure is recorded, but the calling test
    // goes on. The mode is set with chmod because the umask does not cut it down.
    ASSERT_EQ(chmod(s.dir().c_str(), 0777), 0);
    // A `parts` folder that is already there is kept with its contents, and only its owner may
    // change.
    if (!s.exists("parts")) {
        ASSERT_EQ(mkdir(s.path("parts").c_str(), 0777), 0);
    }
    // Giving a folder to another user needs root. Without root, the test's user made the folder
    // and owns it already.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(s.path("parts").c_str(), kUnprivileged, kUnprivileged), 0);
    }
}

// Uses lstat, so a symbolic link counts as a link even when it leads to a regular file; with stat,
// a link left at a part's name would pass for the part.
bool is_regular(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A failed run: status 2, nothing on standard output, one line on standard
// error (where the Windows build joins DIR and a name with a backslash).
void expect_refused(const RunResult& run, const std::string& line) {
    // Standard error is compared as a whole, so a second message, a missing newline or a different
    // wording fails the test. `line` is given without the program's name and without the newline.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    std::string err = run.err;
    if (under_launcher()) std::replace(err.begin(), err.end(), '\\', '/');
    EXPECT_EQ(err, "vantrel_image_info: " + line + "\n");
}

// ---- Round trip -----------------------------------------------------------

struct Layout {
    // The contents of the four inputs, kept to be compared with the extracted parts.
    std::string boot2, app1, app2, third;
    uint32_t addr1, addr2, addr3;
    // Handed to the packer as text, just as they stand here.
    std::string status1, status2, status3;
    // When false, the packer still gets all the inputs, but the image is expected to give back
    // boot2 and APP1 only.
    bool two_programs;
};

// One draw in three, on average, is any size below 40000. The others come from the table, which
// holds empty input and sizes on and right beside 4, 256 and 4096, where rounding to words or
// sectors is most easily off by one.
size_t random_size(std::mt19937& random) {
    static const size_t sizes[] = {0, 1, 3, 4, 5, 255, 256, 257, 4095, 4096, 4097, 8192};
    if (random() % 3 == 0) return random() % 40000;
    return sizes[random() % (sizeof sizes / sizeof sizes[0])];
}

// Gives 0 to 0x10FFFFFF, both included, so the result is always below the XIP base.
uint32_t non_xip_address(std::mt19937& random) {
    return static_cast<uint32_t>(random() % (uint64_t{kLastNonXip} + 1));
}

// A layout the packer accepts: XIP images on sectors after the region in
// front of them, with 0 to 3 fill sectors; non-XIP ones anywhere.
Layout random_layout(std::mt19937& random, uint32_t seed) {
    // All draws come from one generator in a fixed order, so adding, removing or moving a draw
    // changes this layout and the ones in later rounds.
    static const char* const statuses[] = {"0", "1", "2", "ff", "7f", "10"};
    Layout l;
    // About a quarter of the layouts have a boot2 of the full 0x2000 bytes, which ends right at
    // the boot message; the rest have 0 to 0x1FFF bytes.
    l.boot2 = pattern(random() % 4 == 0 ? kRecord : random() % kRecord, seed);
    // The seeds run from `seed` to `seed` + 3, so callers must space their seeds by at least 4 to
    // get different contents from one layout to the next.
    l.app1 = pattern(random_size(random), seed + 1);
    l.app2 = pattern(random_size(random), seed + 2);
    l.third = pattern(random_size(random), seed + 3);
    l.two_programs = random() % 4 != 0;
    // APP1 stands at offset 0x3000 in the file, so 0x11003000 is the one XIP address that can
    // match it.
    l.addr1 = random() % 2 ? kXipBase + kApp1 : non_xip_address(random);

    // First sector boundary after APP1: 20000 bytes take 5 sectors, so 0x3000 + 0x5000 = 0x8000.
    // An empty APP1 leaves it at 0x3000.
    uint64_t app2_offset = kApp1 + kSector * sectors(l.app1.size());
    if (random() % 2) {
        // An XIP address decides where APP2 stands, so a gap of up to 3 sectors goes into both the
        // offset and the address. A non-XIP APP2 is taken to follow APP1 directly, and the offset
        // stays as it is.
        app2_offset += kSector * (random() % 4);
        l.addr2 = static_cast<uint32_t>(kXipBase + app2_offset);
    } else {
        l.addr2 = non_xip_address(random);
    }
    // The third image may not start before this. With APP1 of 20000 bytes, a gap of one sector and
    // APP2 of 10000 bytes, APP2 runs from 0x9000 over 3 sectors to 0xC000, and an XIP third image
    // gets 0x1100C000 to 0x1100F000.
    const uint64_t app2_end = app2_offset + kSector * sectors(l.app2.size());
    l.addr3 = random() % 2 ? static_cast<uint32_t>(kXipBase + app2_end + kSector * (random() % 4))
                           : non_xip_address(random);
    l.status1 = statuses[random() % 6];
    l.status2 = statuses[random() % 6];
    l.status3 = statuses[random() % 6];
    return l;
}

// Packs 24 random layouts, checks each in text and in JSON, and compares the extracted parts with
// the inputs byte for byte. The parts must come back at their input size, without the fill that
// rounds them up to sectors.
TEST(ImageInfoEndToEnd, EveryPackedLayoutIsValidAndUnpacksToItsInputs) {
    // A fixed seed: the rounds are the same on every run, so the round number in the trace is
    // enough to find a failing layout again.
    std::mt19937 random(7);
    for (uint32_t round = 0; round < 24; ++round) {
        // Steps of 100 keep the four content seeds of one round apart from those of the next.
        const Layout l = random_layout(random, 100 * round);
        SCOPED_TRACE("round " + std::to_string(round) + ": boot2 " + std::to_string(l.boot2.size()) + ", APP1 " +
                     std::to_string(l.app1.size()) + " at " + hex(l.addr1) + ", APP2 " + std::to_string(l.app2.size()) +
                     " at " + hex(l.addr2) + ", third " + std::to_string(l.third.size()) + " at " + hex(l.addr3) +
                     (l.two_programs ? ", two programs" : ", one program"));
        // A new directory per round, or a part left by the round before would upset the checks
        // that a file does not exist.
        Scratch s;
        s.write("boot2.in", l.boot2);
        s.write("app1.in", l.app1);
        s.write("app2.in", l.app2);
        s.write("third.in", l.third);
        const RunResult packed = run_tool(s, {"boot2.in", "app1.in", hex(l.addr1), l.status1, "app2.in", hex(l.addr2),
                                              l.status2, "third.in", hex(l.addr3), l.status3, "flash.bin",
                                              l.two_programs ? "1" : "0"});
        // Fatal, since without an image the checks below would only add noise.
        ASSERT_EQ(packed.status, 0) << packed.out;

        const RunResult text = run_image_info(s, {"flash.bin"});
        EXPECT_EQ(text.status, 0) << text.out;
        EXPECT_TRUE(ends_with(text.out, "Result: valid\n"));
        EXPECT_EQ(text.err, "");

        // The same image once more, now as JSON and with extraction; `parts` does not exist yet,
        // and the tool has to create it.
        const RunResult json = run_image_info(s, {"--json", "--extract", "parts", "flash.bin"});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_TRUE(parsed(json.out)["valid"].get<bool>());

        EXPECT_EQ(s.read("parts/app1.bin"), l.app1);
        EXPECT_EQ(s.read("parts/boot2.bin"), l.boot2);
        // With two programs app2.bin must exist even when APP2 is empty, while an empty third
        // image gives no file at all.
        EXPECT_EQ(s.exists("parts/app2.bin"), l.two_programs);
        EXPECT_EQ(s.exists("parts/third.bin"), l.two_programs && !l.third.empty());
        if (l.two_programs) {
            EXPECT_EQ(s.read("parts/app2.bin"), l.app2);
            if (!l.third.empty()) {
                EXPECT_EQ(s.read("parts/third.bin"), l.third);
            }
        }
    }
}

// ---- Corruption -----------------------------------------------------------

RunResult inspect_with_flip(const Scratch& s, std::string image, size_t at) {
    // `image` is a copy, so the caller's sound image stays intact for the next flip. `at` must lie
    // inside the image.
    image[at] = static_cast<char>(image[at] ^ 0x01);
    // The file is left in place, so a caller can inspect the same damage again with other options.
    s.write("bad.bin", image);
    return run_image_info(s, {"bad.bin"});
}

// Changes one bit inside a program and expects status 1, for an invalid image, with a finding that
// gives the entry and the offset of its copy.
TEST(ImageInfoEndToEnd, AFlippedProgramByteNamesTheEntryAndItsOffset) {
    Scratch s;
    const std::string sound = pack_overview(s);
    // The third image starts at 0x20000, and its 5000 bytes take 2 sectors, which makes 0x22000.
    // The offsets used below rest on this layout.
    ASSERT_EQ(sound.size(), 0x22000u);
    std::mt19937 random(11);
    for (int i = 0; i < 16; ++i) {
        const bool app1 = i % 2 == 0;
        // Even rounds hit one of APP1's 20000 bytes, odd rounds one of APP2's 10000, so a flip
        // never lands in the fill behind a program.
        const size_t at = (app1 ? 0x3000 : 0x10000) + random() % (app1 ? 20000 : 10000);
        SCOPED_TRACE(at);
        const RunResult result = inspect_with_flip(s, sound, at);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.out, app1 ? "  0x00003000  entry 0 (APP1) A copy at 0x00003000: ACheck"
                                              : "  0x00010000  entry 1 (APP2) A copy at 0x00010000: ACheck"))
            << result.out;
        // One flip must count as one problem; the boot message is untouched and adds none.
        EXPECT_EQ(result.err, "vantrel_image_info: bad.bin: not a valid download image (1 problem)\n");
    }
}

TEST(ImageInfoEndToEnd, AFlippedRecordByteBreaksTheSeal) {
    Scratch s;
    const std::string sound = pack_overview(s);
    // Offsets inside the boot message: the first and last bytes and some between them, followed by
    // 12 random ones, all below 244. Even a flip at offset 0 must be reported as a damaged image
    // with status 1, not as a file that is no image.
    std::vector<size_t> bytes = {0, 1, 16, 47, 48, 95, 200, 239, 240, 241, 242, 243};
    std::mt19937 random(13);
    for (int i = 0; i < 12; ++i) bytes.push_back(random() % 244);
    for (size_t byte : bytes) {
        SCOPED_TRACE(byte);
        const RunResult result = inspect_with_flip(s, sound, kRecord + byte);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(contains(result.out, "  0x00002000  boot message: ParamCrc32")) << result.out;

        // Reads the bad.bin that inspect_with_flip has just written, so text and JSON are checked
        // on the same damage.
        const RunResult json = run_image_info(s, {"--json", "bad.bin"});
        EXPECT_EQ(json.status, 1);
        const nlohmann::json report = parsed(json.out);
        EXPECT_FALSE(report["valid"].get<bool>());
        EXPECT_FALSE(report["boot_message"]["ParamCrc32"]["valid"].get<bool>());
    }
}

// ---- Files that are not whole images ----------------------------------------

// An image cut short is still an image, damaged, as long as it holds its
// boot message; cut before the record's end it cannot be told from any other
// small file, and is refused as too small to be one.
TEST(ImageInfoEndToEnd, TruncatedImagesAreInvalid) {
    Scratch s;
    const std::string sound = pack_overview(s);
    // From the smallest file that holds the whole boot message, 0x2100 bytes, to one byte less
    // than the full image. In between, the cuts fall just before and at the start of APP1, in the
    // fill behind it (0x9000) and inside APP2 (0x11000).
    for (size_t size : {size_t{0x2100}, size_t{0x2FFF}, size_t{0x3000}, size_t{0x9000}, size_t{0x11000},
                        size_t{0x21FFF}}) {
        SCOPED_TRACE(size);
        s.write("cut.bin", sound.substr(0, size));
        const RunResult result = run_image_info(s, {"cut.bin"});
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_TRUE(contains(result.err, "cut.bin: not a valid download image"));
        EXPECT_TRUE(contains(result.out, "\nResult: invalid (")) << result.out;
    }
    // The last size, 0x20FF, is one byte short of the boot message's end, the counterpart of
    // 0x2100 above. Size 1 also checks the singular "byte" in the message.
    for (size_t size : {size_t{1}, size_t{0x2000}, size_t{0x20FF}}) {
        SCOPED_TRACE(size);
        s.write("cut.bin", sound.substr(0, size));
        const RunResult result = run_image_info(s, {"cut.bin"});
        EXPECT_EQ(result.status, 2) << result.out;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vantrel_image_info: cut.bin has " + std::to_string(size) +
                                  (size == 1 ? " byte" : " bytes") +
                                  ", too few for a download image (its boot message ends at 0x00002100); to make an "
                                  "image from a program, use 'vantrel_image pack'\n");
    }
}

// A file with nothing like a boot message is named for what it is, with
// status 2, in text and JSON alike, and nothing is extracted from it.
TEST(ImageInfoEndToEnd, EmptyAndRandomFilesAreNoImages) {
    Scratch s;
    s.write("empty.bin", "");
    RunResult result = run_image_info(s, {"empty.bin"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "vantrel_image_info: empty.bin is empty, not a download image; to make an image from a program, use "
              "'vantrel_image pack'\n");

    // The first two sizes are too small to hold a boot message. 0x2100 is just large enough, so
    // from there on the tool has to look at the contents and gives the other reason.
    for (size_t size : {size_t{7}, size_t{5000}, size_t{0x2100}, size_t{200000}}) {
        SCOPED_TRACE(size);
        // The size is the seed as well, so the noise is the same on every run.
        s.write("noise.bin", pattern(size, static_cast<uint32_t>(size)));
        const std::string why = size < 0x2100 ? " has " + std::to_string(size) +
                                                    " bytes, too few for a download image (its boot message ends at "
                                                    "0x00002100)"
                                              : " is not a download image: it holds no boot message at 0x00002000";
        const std::string err = "vantrel_image_info: noise.bin" + why +
                                "; to make an image from a program, use 'vantrel_image pack'\n";
        result = run_image_info(s, {"noise.bin"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        // The JSON run must fail with the same line on standard error and leave standard output
        // empty, so a script reading the JSON gets no half report.
        const RunResult json = run_image_info(s, {"--json", "--extract", "noise", "noise.bin"});
        EXPECT_EQ(json.status, 2);
        EXPECT_EQ(json.out, "");
        EXPECT_EQ(json.err, err);
        EXPECT_FALSE(s.exists("noise")) << "nothing extracted";
    }
}

// Larger than the window the image is read in: the programs' checksums, the
// map and the parts cross from one window to the next.
TEST(ImageInfoEndToEnd, ALargeImageUnpacksToItsInputs) {
    Scratch s;
    s.write("boot2.in", pattern(8000, 41));
    // From offset 0x3000 this reaches 0x283003, which leaves room before APP2 at 0x300000. The odd
    // bytes at the end keep the length off a multiple of 4.
    s.write("app1.in", pattern((5u << 19) + 3, 42));           // 2.5 MiB and 3 bytes, XIP
    // From 0x300000 to 0x480001, below the third image at 0x500000.
    s.write("app2.in", pattern((3u << 19) + 1, 43));           // 1.5 MiB and 1 byte, XIP
    // 1.5 MiB of 0xFF is 384 whole sectors, followed by 100 bytes of real content. Only those 100
    // bytes are expected back.
    s.write("third.in", std::string(size_t{3} << 19, '\xff') + pattern(100, 44));
    const RunResult packed = run_tool(s, {"boot2.in", "app1.in", "0x11003000", "1", "app2.in", "0x11300000", "1",
                                          "third.in", "0x11500000", "1", "flash.bin", "1"});
    ASSERT_EQ(packed.status, 0) << packed.out;
    const RunResult run = run_image_info(s, {"--extract", "parts", "flash.bin"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    for (const char* name : {"boot2", "app1", "app2"})
        EXPECT_EQ(s.read(std::string("parts/") + name + ".bin"), s.read(std::string(name) + ".in")) << name;
    // Whole sectors of 0xFF in front of the third image are taken for fill.
    EXPECT_EQ(s.read("parts/third.bin"), s.read("third.in").substr(size_t{3} << 19));
}

TEST(ImageInfoEndToEnd, AnImageThatCannotBeReadEndsWithStatus2) {
    Scratch s;
    RunResult result = run_image_info(s, {"missing.bin"});
    // Status 2 means that there is no verdict on an image; status 1 is kept for an image that was
    // read and found invalid.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 tests for a prefix. The rest of the line is left open, as it gives the
    // system's own reason.
    EXPECT_EQ(result.err.rfind("vantrel_image_info: missing.bin: cannot open it: ", 0), 0u) << result.err;

    // A directory exists and can even be opened on POSIX systems, so it needs a refusal of its
    // own.
    result = run_image_info(s, {"."});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "vantrel_image_info: .: it is not a regular file\n");

    // Returns instead of skipping, as the checks above have already run and count; what follows
    // needs POSIX file types.
    if (under_launcher()) return;
    // Never opened to be waited on: a FIFO, a link to a device.
    ASSERT_EQ(mkfifo(s.path("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", s.path("zeros").c_str()), 0);
    for (const char* name : {"pipe", "zeros"}) {
        // If the tool did open the FIFO and wait, or read /dev/zero without end, the alarm from
        // options_for would end it and the status check would fail.
        result = run_image_info(s, {"--extract", "parts", name}, options_for({"", false}));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("vantrel_image_info: ") + name + ": it is not a regular file\n");
    }
    // The refusal comes before the output directory is made.
    EXPECT_FALSE(s.exists("parts"));
}

// ---- The command line -----------------------------------------------------

TEST(ImageInfoEndToEnd, ExplainsItselfAndRefusesBadCommandLines) {
    Scratch s;
    RunResult result = run_image_info(s, {"--help"});
    EXPECT_EQ(result.status, 0);
    // The usage from the option table, wrapped at 80 columns.
    EXPECT_EQ(result.out.rfind("usage: vantrel_image_info [--base ADDR] [--image-format F] [--extract DIR]\n"
                               "                          [--digest] [--json] IMAGE\n\n",
                               0),
              0u)
        << result.out;
    // One line per option; the manual page tells each in full.
    for (const char* line : {"\n  --json ", "\n  --extract DIR ", "\n  --base ADDR ", "\n  -h, --help ", "\n  --version "})
        EXPECT_TRUE(contains(result.out, line)) << line;
    EXPECT_TRUE(contains(result.out, "vantrel_image_info(1)"));
    EXPECT_EQ(result.err, "");

    result = run_image_info(s, {"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("vantrel_image_info ", 0), 0u);
    EXPECT_TRUE(ends_with(result.out, "\n"));
    EXPECT_FALSE(contains(result.out, "unknown"));

    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--json"}, {"a.bin", "b.bin"},
                                                 {"--frobnicate", "a.bin"}, {"a.bin", "--extract"}}) {
        result = run_image_info(s, args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(contains(result.err, "usage: vantrel_image_info")) << result.err;
    }
}

TEST(ImageInfoEndToEnd, ExtractionThatCannotWriteEndsWithStatus2) {
    Scratch s;
    pack_overview(s);
    // A regular file where a parent directory would have to be, so plain/parts cannot be created,
    // even by root.
    s.write("plain", "x");
    const RunResult result = run_image_info(s, {"--extract", "plain/parts", "out.bin"});
    EXPECT_EQ(result.status, 2);
    // The image itself is sound, but with a failed extraction no report may appear that looks like
    // success.
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(contains(result.err, "cannot create the directory plain/parts")) << result.err;
}

TEST(ImageInfoEndToEnd, ExtractionIntoAFileThatIsNoDirectoryEndsWithStatus2) {
    Scratch s;
    pack_overview(s);
    // The directory given is the image itself, an existing regular file; the size check at the end
    // shows that it was not cut short by opening it for writing.
    const RunResult result = run_image_info(s, {"--extract", "out.bin", "out.bin"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vantrel_image_info: cannot extract into out.bin: it is not a directory\n");
    EXPECT_EQ(s.read("out.bin").size(), 0x22000u);
}

TEST(ImageInfoEndToEnd, ExtractionReplacesFilesAndListsThem) {
    Scratch s;
    pack_overview(s);
    // The first run creates the directory, so that the second meets files that are already there.
    run_image_info(s, {"--extract", "parts", "out.bin"});
    // Longer than APP1's 20000 bytes: had the new part been written over the old file without
    // cutting it, the old tail would remain and the comparison would fail.
    s.write("parts/app1.bin", std::string(50000, '\xaa'));
    // Also covers the option placed after the image and the form with an equals sign.
    const RunResult result = run_image_info(s, {"out.bin", "--extract=parts"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(s.read("parts/app1.bin"), s.read("app1.in"));
    EXPECT_TRUE(contains(result.out, "\nExtracted into parts\n"));
    // The size listed is APP2's own 10000 bytes, not the 3 sectors it takes up in the image.
    EXPECT_TRUE(contains(result.out, "  app2.bin        10000 bytes  entry 1 (APP2) A copy, XIP word order undone\n"))
        << result.out;
}

// ---- Where extracted files go --------------------------------------------
// --extract writes only inside DIR: each part under a new temporary name there,
// renamed over the part's name, so that whatever stood at the name (a link, a
// FIFO, a device, a hard link) is replaced and never followed or opened.

const std::vector<std::string> kAllParts = {"app1.bin", "app2.bin", "boot2.bin", "third.bin"};

// Packs a one-program image (boot2 and APP1 only) into one.bin.
void pack_one_program(const Scratch& s) {
    // These are the input names pack_overview uses too. When a test calls both, with this one
    // last, boot2.in and app1.in hold the inputs of one.bin and no longer those of out.bin.
    s.write("boot2.in", pattern(3000, 5));
    s.write("app1.in", pattern(7000, 6));
    // The packer takes the same number of arguments for one program. "x" and "y" fill the places
    // of APP2 and the third image; no such files are written here, and the closing "0" asks for
    // one program.
    const RunResult packed =
        run_tool(s, {"boot2.in", "app1.in", "0x11003000", "1", "x", "0", "0", "y", "0", "0", "one.bin", "0"});
    ASSERT_EQ(packed.status, 0) << packed.out;
}

TEST(ImageInfoExtraction, ReplacesLinksFifosAndDevicesAtPartNamesWithoutFollowingThem) {
    if (under_launcher()) GTEST_SKIP() << "POSIX links, FIFOs and devices";
    for (const Runner& runner : runners()) {
        SCOPED_TRACE(runner.name);
        Scratch s;
        // Both helpers only record a failure and return, so the order matters more than it shows:
        // the image must exist before the user is changed, as the tool reads it as user 65534.
        pack_overview(s);
        open_to_everyone(s);
        s.write("outside.bin", "kept");
        // Writable by everyone, so that file permissions cannot be what protects the file; if the
        // link were followed, its content would change for either runner.
        ASSERT_EQ(chmod(s.path("outside.bin").c_str(), 0666), 0);
        ASSERT_EQ(symlink("../outside.bin", s.path("parts/app1.bin").c_str()), 0);  // a file outside DIR
        // Opening this name for writing would follow the link and create the file outside `parts`,
        // which the check for created.bin would show.
        ASSERT_EQ(symlink("../created.bin", s.path("parts/boot2.bin").c_str()), 0);  // dangling
        // Opening a FIFO for writing blocks until a reader comes, so a tool that opened the name
        // would hang until the alarm.
        ASSERT_EQ(mkfifo(s.path("parts/app2.bin").c_str(), 0666), 0);
        // A device node where the system allows making one, a link to one elsewhere.
        if (mknod(s.path("parts/third.bin").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {  // /dev/full
            ASSERT_EQ(symlink("/dev/full", s.path("parts/third.bin").c_str()), 0);
        }

        const RunResult run = run_image_info(s, {"--extract", "parts", "out.bin"}, options_for(runner));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (const std::string& part : kAllParts) {
            // Only a regular file is read: reading a FIFO left in place would wait.
            ASSERT_TRUE(is_regular(s.path("parts/" + part))) << part;
            // Drops the 4 characters of ".bin", so that app1.bin is compared with app1.in.
            const std::string input = part.substr(0, part.size() - 4) + ".in";
            EXPECT_EQ(s.read("parts/" + part), s.read(input)) << part;
        }
        EXPECT_EQ(s.read("outside.bin"), "kept");
        EXPECT_FALSE(s.exists("created.bin"));
        // The full list is compared, so a stray temporary file, a missing part or an extra name
        // all fail.
        EXPECT_EQ(Scratch::listing_of(s.path("parts")), kAllParts) << "no temporary file left";
    }
}

// A second name of a file outside DIR is a name like any other: replaced
// when it is a part's name, removed when it is a stale one; the file stays.
TEST(ImageInfoExtraction, AHardLinkAtAPartNameIsReplacedNotWrittenThrough) {
    if (under_launcher()) GTEST_SKIP() << "POSIX hard links";
    Scratch s;
    pack_one_program(s);
    s.write("mine.bin", "kept");
    s.write("also_mine.bin", "kept too");
    ASSERT_EQ(mkdir(s.path("parts").c_str(), 0755), 0);
    // Both names now stand for one file. Writing into parts/app1.bin would change mine.bin as
    // well; renaming a new file over the name parts only this name from it.
    ASSERT_EQ(link(s.path("mine.bin").c_str(), s.path("parts/app1.bin").c_str()), 0);
    // The one-program image has no third part, so this link is at a stale name and is to be
    // removed, which leaves the file under its other name.
    ASSERT_EQ(link(s.path("also_mine.bin").c_str(), s.path("parts/third.bin").c_str()), 0);
    const RunResult run = run_image_info(s, {"--extract", "parts", "one.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(s.read("parts/app1.bin"), s.read("app1.in"));
    EXPECT_EQ(s.read("mine.bin"), "kept");
    EXPECT_EQ(s.read("also_mine.bin"), "kept too");
    EXPECT_EQ(Scratch::listing_of(s.path("parts")), (std::vector<std::string>{"app1.bin", "boot2.bin"}));
}

TEST(ImageInfoExtraction, AFolderReachedThroughALinkIsTheUsersChoice) {
    if (under_launcher()) GTEST_SKIP() << "POSIX links";
    Scratch s;
    pack_overview(s);
    ASSERT_EQ(mkdir(s.path("real").c_str(), 0755), 0);
    // Here the link is DIR itself, which the tool follows; links are replaced only at the part
    // names inside it.
    ASSERT_EQ(symlink("real", s.path("parts").c_str()), 0);
    const RunResult run = run_image_info(s, {"--extract", "parts", "out.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Scratch::listing_of(s.path("real")), kAllParts);
    EXPECT_EQ(s.read("real/app2.bin"), s.read("app2.in"));
}

TEST(ImageInfoExtraction, NeverOverwritesTheImageItReads) {
    // How the image comes to stand at a name in parts/.
    enum class Placed { Moved, HardLink, SymbolicLink };
    struct Case {
        const char* what;
        std::string image;        // as given on the command line
        std::string placed;       // where the image is put in parts/
        Placed how;
        bool one_program;         // an image without app2.bin and third.bin
    };
    const std::vector<Case> cases = {
        {"the image at a part's name", "parts/boot2.bin", "boot2.bin", Placed::Moved, false},
        {"the same, named another way", "./parts/../parts/app1.bin", "app1.bin", Placed::Moved, false},
        {"a hard link of the image at a part's name", "image.bin", "third.bin", Placed::HardLink, false},
        {"the image at a name this image has no part for", "parts/third.bin", "third.bin", Placed::Moved, true},
        {"a hard link of it at such a name", "image.bin", "app2.bin", Placed::HardLink, true},
        {"a symbolic link to the image, read through the link", "parts/app1.bin", "app1.bin", Placed::SymbolicLink,
         false},
        {"a symbolic link to the image at a part's name", "image.bin", "boot2.bin", Placed::SymbolicLink, false},
        {"a symbolic link to it at a name this image has no part for", "image.bin", "third.bin",
         Placed::SymbolicLink, true},
    };
    for (const Case& c : cases) {
        // Links need POSIX, but the cases that just move the image run under the launcher too.
        if (c.how != Placed::Moved && under_launcher()) continue;
        SCOPED_TRACE(c.what);
        Scratch s;
        if (c.one_program) {
            pack_one_program(s);
            // Both kinds of image get the same name, so the rest of the test need not tell them
            // apart.
            ASSERT_EQ(rename(s.path("one.bin").c_str(), s.path("image.bin").c_str()), 0);
        } else {
            pack_overview(s);
            ASSERT_EQ(rename(s.path("out.bin").c_str(), s.path("image.bin").c_str()), 0);
        }
        // Kept in memory, since a moved image has no second copy on disk to compare with.
        const std::string image = s.read("image.bin");
        ASSERT_EQ(mkdir(s.path("parts").c_str(), 0755), 0);
        const std::string placed = s.path("parts/" + c.placed);
        if (c.how == Placed::HardLink) {
            ASSERT_EQ(link(s.path("image.bin").c_str(), placed.c_str()), 0);
        } else if (c.how == Placed::SymbolicLink) {
            // The target of a link is resolved from the folder that holds the link, hence the step
            // up out of `parts`.
            ASSERT_EQ(symlink("../image.bin", placed.c_str()), 0);
        } else {
            ASSERT_EQ(rename(s.path("image.bin").c_str(), placed.c_str()), 0);
        }
        // An earlier file at another name, one that both kinds of image have a part for. The
        // placed image takes app1.bin in some cases, and then boot2.bin is used.
        s.write(c.placed == "app1.bin" ? "parts/boot2.bin" : "parts/app1.bin", "earlier");
        const std::vector<std::string> before = Scratch::listing_of(s.path("parts"));

        const RunResult run = run_image_info(s, {"--extract", "parts", c.image});
        // The message gives the part's name in `parts`, not the path from the command line:
        // ./parts/../parts/app1.bin is reported as parts/app1.bin. This can only work if files are
        // compared by identity and not by the spelling of their paths.
        expect_refused(run, "cannot extract into parts: parts/" + c.placed +
                                " is the image being read; choose another directory");
        EXPECT_EQ(s.read("parts/" + c.placed), image);
        EXPECT_EQ(Scratch::listing_of(s.path("parts")), before) << "nothing written or removed";
        if (c.how == Placed::SymbolicLink) {
            struct stat st;
            // lstat looks at the name itself; stat would follow the link and report the image.
            ASSERT_EQ(lstat(placed.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        }
    }
}

TEST(ImageInfoExtraction, RefusesADirectoryAtAPartNameBeforeWritingAnything) {
    for (const bool one_program : {false, true}) {
        SCOPED_TRACE(one_program ? "at a name this image has no part for" : "at a part's name");
        Scratch s;
        // out.bin has a third part and one.bin has none, so the same directory stands once at a
        // name to be written and once at a name to be removed.
        pack_overview(s);
        pack_one_program(s);
        ASSERT_EQ(mkdir(s.path("parts").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(s.path("parts/third.bin").c_str(), 0755), 0);
        // Both images have an APP1, so this file would be replaced if writing began before all the
        // names had been checked.
        s.write("parts/app1.bin", "earlier");
        const RunResult run = run_image_info(s, {"--extract", "parts", one_program ? "one.bin" : "out.bin"});
        expect_refused(run, "cannot extract into parts: parts/third.bin is a directory");
        EXPECT_EQ(s.read("parts/app1.bin"), "earlier");
        EXPECT_EQ(Scratch::listing_of(s.path("parts")), (std::vector<std::string>{"app1.bin", "third.bin"}));
    }
}

TEST(ImageInfoExtraction, RemovesPartNamesThatThisImageHasNoPartFor) {
    Scratch s;
    pack_overview(s);
    // Replaces app1.in, so the comparison after the second extraction is with the one-program
    // image's input.
    pack_one_program(s);
    ASSERT_EQ(run_image_info(s, {"--extract", "parts", "out.bin"}).status, 0);
    ASSERT_EQ(Scratch::listing_of(s.path("parts")), kAllParts);
    // Not a part's name, so the tool must leave it alone: the clean-up goes by a fixed set of
    // names and does not empty the folder.
    s.write("parts/notes.txt", "mine");

    const RunResult run = run_image_info(s, {"--extract", "parts", "one.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Scratch::listing_of(s.path("parts")),
              (std::vector<std::string>{"app1.bin", "boot2.bin", "notes.txt"}));
    EXPECT_EQ(s.read("parts/app1.bin"), s.read("app1.in"));
    EXPECT_EQ(s.read("parts/notes.txt"), "mine");
    EXPECT_TRUE(contains(run.out, "\n  removed: app2.bin, left from an earlier extraction; this image has no such part\n"
                                  "  removed: third.bin, left from an earlier extraction; this image has no such part\n"))
        << run.out;

    // Nothing left to remove: the JSON says so with an empty list.
    const RunResult again = run_image_info(s, {"--json", "--extract", "parts", "one.bin"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(parsed(again.out)["extracted"]["removed"], nlohmann::json::array());

    s.write("parts/third.bin", "earlier");
    const RunResult json = run_image_info(s, {"--json", "--extract", "parts", "one.bin"});
    // The JSON lists the bare name, without the folder and without the explanation that the text
    // gives.
    EXPECT_EQ(parsed(json.out)["extracted"]["removed"], nlohmann::json::array({"third.bin"}));
}

TEST(ImageInfoExtraction, RemovesAStaleLinkOrFifoItselfNotWhatItNames) {
    if (under_launcher()) GTEST_SKIP() << "POSIX links and FIFOs";
    Scratch s;
    pack_one_program(s);
    s.write("outside.bin", "kept");
    ASSERT_EQ(mkdir(s.path("parts").c_str(), 0755), 0);
    // Both app2.bin and third.bin are names for which a one-program image has no part, so they are
    // to be removed. Removing a name does not touch what a link points to.
    ASSERT_EQ(symlink("../outside.bin", s.path("parts/app2.bin").c_str()), 0);
    ASSERT_EQ(mkfifo(s.path("parts/third.bin").c_str(), 0644), 0);
    // The first runner is the test's own user; options_for is used for its alarm, in case the FIFO
    // gets opened.
    const RunResult run = run_image_info(s, {"--extract", "parts", "one.bin"}, options_for(runners()[0]));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Scratch::listing_of(s.path("parts")), (std::vector<std::string>{"app1.bin", "boot2.bin"}));
    EXPECT_EQ(s.read("outside.bin"), "kept");
}

// A plain write could not open a write-protected file: it is neither
// replaced nor removed (root may write any file, and so replaces it).
TEST(ImageInfoExtraction, LeavesWriteProtectedFilesAsTheyAre) {
    if (under_launcher()) GTEST_SKIP() << "POSIX permissions";
    for (const Runner& runner : runners()) {
        for (const bool one_program : {false, true}) {
            SCOPED_TRACE(std::string(runner.name) + (one_program ? ", a stale name" : ", a part's name"));
            Scratch s;
            pack_overview(s);
            pack_one_program(s);
            open_to_everyone(s);
            s.write("parts/third.bin", "earlier");
            // The folder stays writable for the runner, and replacing or removing a name needs
            // write permission on the folder, not on the file. The system would therefore allow
            // both, and the refusal has to come from the tool's own check.
            ASSERT_EQ(chmod(s.path("parts/third.bin").c_str(), 0444), 0);
            const RunResult run =
                run_image_info(s, {"--extract", "parts", one_program ? "one.bin" : "out.bin"}, options_for(runner));
            // Mode bits do not hold root back, so here the run succeeds: the two-program image
            // replaces the file, and the one-program image removes it.
            if (geteuid() == 0 && !runner.unprivileged) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(s.exists("parts/third.bin"), !one_program);
                continue;
            }
            expect_refused(run, std::string("cannot extract into parts: parts/third.bin is write-protected; it is not ") +
                                    (one_program ? "removed" : "replaced"));
            EXPECT_EQ(s.read("parts/third.bin"), "earlier");
            // The refusal comes before the first part is written, so app1.bin and boot2.bin are
            // not there.
            EXPECT_EQ(Scratch::listing_of(s.path("parts")), (std::vector<std::string>{"third.bin"}));
        }
    }
}

TEST(ImageInfoExtraction, AFailedWriteLeavesNoTemporaryFile) {
    if (under_launcher()) GTEST_SKIP() << "POSIX limits and permissions";
    for (const Runner& runner : runners()) {
        SCOPED_TRACE(runner.name);
        Scratch s;
        pack_overview(s);
        open_to_everyone(s);
        // The old part must survive a failed write, which it does only if the new content goes to
        // another name first.
        s.write("parts/app1.bin", "earlier");
        ASSERT_EQ(chmod(s.path("parts/app1.bin").c_str(), 0666), 0);

        // A file size limit below APP1's 20000 bytes, with SIGXFSZ at its default.
        const RunResult limited = run_image_info(s, {"--extract", "parts", "out.bin"}, options_for(runner, [] {
                                                     // The default action of SIGXFSZ ends the process,
                                                     // and an ignored signal would stay ignored across
                                                     // exec. Setting the default makes sure that the
                                                     // expected message comes from the tool's own
                                                     // handling and not from what the test inherited.
                                                     signal(SIGXFSZ, SIG_DFL);
                                                     rlimit limit = {10000, 10000};
                                                     setrlimit(RLIMIT_FSIZE, &limit);
                                                 }));
        expect_refused(limited, "cannot write parts/app1.bin: File too large");
        EXPECT_EQ(s.read("parts/app1.bin"), "earlier");
        // boot2.bin is there because its 6000 bytes fit under the limit; app1.bin is still the
        // earlier file. The run stopped there, with no other part and no temporary name left.
        EXPECT_EQ(Scratch::listing_of(s.path("parts")), (std::vector<std::string>{"app1.bin", "boot2.bin"}));

        // Root may write into a folder whatever its mode says, so the last case needs the
        // unprivileged runner.
        if (!runner.unprivileged) continue;
        // A folder the user may not write into.
        ASSERT_EQ(chmod(s.path("parts").c_str(), 0555), 0);
        const RunResult closed = run_image_info(s, {"--extract", "parts", "out.bin"}, options_for(runner));
        expect_refused(closed, "cannot create a file in parts: Permission denied");
        EXPECT_EQ(s.read("parts/app1.bin"), "earlier");
    }
}

// While a part is written, a signal that ends the run removes its temporary
// file; one that was ignored when the run started stays ignored.
TEST(ImageInfoExtraction, ASignalDuringTheWriteLeavesNoTemporaryFile) {
    if (under_launcher()) GTEST_SKIP() << "POSIX signals";
    Scratch s;
    pack_overview(s);
    // A third image of 128 MiB: long enough to be caught while it is written.
    ASSERT_EQ(truncate(s.path("out.bin").c_str(), 128 << 20), 0);
    ASSERT_EQ(mkdir(s.path("parts").c_str(), 0755), 0);
    // Builds the hook that sends the signal. The number is copied into the inner function, which
    // is used after this outer call has returned; the scratch directory is held by reference and
    // lives as long as the test.
    const auto signal_while_writing = [&](int signal_number) {
        return [&, signal_number](int pid) {
            // If the temporary file never shows up, the hook gives up after 20 s without a signal.
            // The run then ends by itself, and the caller notices that from `exited`.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                for (const std::string& name : Scratch::listing_of(s.path("parts")))
                    if (name.rfind(".third.bin.", 0) == 0) {
                        // The leading dot and the trailing dot of the prefix match the temporary
                        // name alone, never the finished third.bin. The signal is sent once, and
                        // the hook is done.
                        kill(pid, signal_number);
                        return;
                    }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        };
    };
    // The default action of each of these signals ends the process.
    for (const int signal_number : {SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(signal_number);
        RunOptions options;
        options.while_running = signal_while_writing(signal_number);
        options.in_child = [] {
            // SIGQUIT would by default leave a core file; a limit of 0 prevents that.
            rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
        };
        const RunResult run = run_image_info(s, {"--extract", "parts", "out.bin"}, options);
        // On a fast machine the write may be over before the signal arrives. That says nothing
        // about the clean-up, so the test is skipped and not failed.
        if (run.exited) GTEST_SKIP() << "the extraction ended before the signal came";
        // The run must end by the signal itself, not by an ordinary exit after the clean-up, so
        // that a calling shell sees the true cause.
        EXPECT_EQ(run.signal, signal_number);
        // Finished parts may remain, also from the signals before; only names that start with a
        // dot are temporary.
        for (const std::string& name : Scratch::listing_of(s.path("parts"))) EXPECT_NE(name[0], '.') << name;
    }

    RunOptions ignoring;
    // An ignored signal stays ignored across exec, as with a program started by nohup. A tool that
    // installed its handler without looking would lose this, and the run would end early.
    ignoring.in_child = [] { signal(SIGUSR1, SIG_IGN); };
    ignoring.while_running = signal_while_writing(SIGUSR1);
    const RunResult run = run_image_info(s, {"--extract", "parts", "out.bin"}, ignoring);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Scratch::listing_of(s.path("parts")), kAllParts);
    struct stat st;
    ASSERT_EQ(stat(s.path("parts/third.bin").c_str(), &st), 0);
    // The third image starts at 0x20000 and reaches the end of the file, because the added zeros
    // are not 0xFF and so are not trimmed: 134217728 - 131072 = 134086656 bytes.
    EXPECT_EQ(st.st_size, (128 << 20) - 0x20000);
}

// ---- Memory ---------------------------------------------------------------

// The image is read a window at a time: an image larger than the address
// space the process may use is inspected and unpacked all the same.
TEST(ImageInfoEndToEnd, InspectsAndUnpacksAnImageLargerThanItsMemoryLimit) {
    if (under_launcher()) GTEST_SKIP() << "an address-space limit would stop the launcher itself";
#ifdef VANTREL_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    Scratch s;
    pack_overview(s);
    // Zeros after the packed layout: a third image of 96 MiB less 128 KiB,
    // sparse on disk.
    const uint64_t size = uint64_t{96} << 20;
    ASSERT_EQ(truncate(s.path("out.bin").c_str(), static_cast<off_t>(size)), 0);
    RunOptions limited;
    limited.in_child = [] {
        // 64 MiB of address space against an image of 96 MiB: mapping the file or reading it whole
        // would fail.
        rlimit limit = {64u << 20, 64u << 20};
        setrlimit(RLIMIT_AS, &limit);
    };
    const RunResult run = run_image_info(s, {"--json", "--extract", "parts", "out.bin"}, limited);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const nlohmann::json report = parsed(run.out);
    EXPECT_TRUE(report["valid"].get<bool>());
    // The size is that of the file with the added zeros, not the 0x22000 bytes that were packed.
    EXPECT_EQ(report["size"].get<uint64_t>(), size);
    EXPECT_EQ(s.read("parts/app1.bin"), s.read("app1.in"));
    struct stat st;
    ASSERT_EQ(stat(s.path("parts/third.bin").c_str(), &st), 0);
    // 100663296 - 131072 = 100532224 bytes. The size is taken with stat, so the test need not load
    // the large part into memory.
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), size - 0x20000);
}

}  // namespace

}  // namespace vantrel

namespace vantrel {
namespace {

// ---- The image's identity ---------------------------------------------------

std::string hex_crc(uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", crc);
    return text;
}

// info --digest names each image by the SHA-256 sha256sum gives for its
// bytes and the checksum of the boot message's kind over all of them, the
// same for the binary, Intel HEX and S-record files of one image; info's
// report and JSON carry the same.
TEST(ImageIdentity, IsTheSameForEveryFormAndIsSha256sumsAndTheChecksums) {
    Scratch s;
    s.write("boot2.bin", bytes_from(7, 3000));
    s.write("app1.bin", bytes_from(8, 20000));
    s.write("app2.bin", bytes_from(9, 7001));
    const std::vector<std::string> layout = {"--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
                                             "0x11003000", "--app2", "app2.bin", "--app2-addr", "0x11010000"};
    for (const char* name : {"flash.bin", "flash.hex", "flash.srec"}) {
        std::vector<std::string> words = {"pack", "-o", name};
        words.insert(words.end(), layout.begin(), layout.end());
        ASSERT_EQ(run_image(s, words).status, 0) << name;
    }
    const std::string image = s.read("flash.bin");
    const std::string sha256 = sha256sum_of(s, "flash.bin");
    if (sha256.empty()) GTEST_SKIP() << "sha256sum is not on this machine";
    const std::string crc = hex_crc(model_crc(image, 0, image.size()));
    const std::string size = std::to_string(image.size());

    const RunResult digests = run_image(s, {"info", "--digest", "flash.bin", "flash.hex", "flash.srec"});
    EXPECT_EQ(digests.status, 0) << digests.err;
    EXPECT_EQ(digests.err, "");
    EXPECT_EQ(digests.out, sha256 + "  " + crc + "  " + size + "  flash.bin\n" + sha256 + "  " + crc + "  " + size +
                               "  flash.hex\n" + sha256 + "  " + crc + "  " + size + "  flash.srec\n");
    EXPECT_EQ(run_image_info(s, {"--digest", "flash.srec"}).out, sha256 + "  " + crc + "  " + size + "  flash.srec\n");

    for (const char* name : {"flash.bin", "flash.hex", "flash.srec"}) {
        SCOPED_TRACE(name);
        const RunResult text = run_image(s, {"info", name});
        EXPECT_TRUE(contains(text.out, "\nDigest SHA-256 " + sha256 + ", CRC-32 " + crc + "\n")) << text.out;
        const nlohmann::json json = nlohmann::json::parse(run_image(s, {"info", "--json", name}).out);
        EXPECT_EQ(json["schema_version"], 1);
        EXPECT_EQ(json["sha256"], sha256);
        EXPECT_EQ(json["crc32"], model_crc(image, 0, image.size()));
        const nlohmann::json compared = nlohmann::json::parse(run_image(s, {"diff", "--json", name, "flash.bin"}).out);
        EXPECT_EQ(compared["a"]["sha256"], sha256);
        EXPECT_EQ(compared["a"]["crc32"], json["crc32"]);
    }
}

// One image that cannot be read ends the list with its message and nothing
// on standard output; --digest prints nothing but its lines.
TEST(ImageIdentity, DigestRefusesWhatItCannotReadAndOtherReports) {
    Scratch s;
    s.write("boot2.bin", bytes_from(1, 100));
    s.write("app1.bin", bytes_from(2, 100));
    ASSERT_EQ(run_image(s, {"pack", "-o", "flash.bin", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
                            "0x11003000"})
                  .status,
              0);
    RunResult missing = run_image(s, {"info", "--digest", "flash.bin", "gone.bin"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "vantrel_image: error: gone.bin: cannot open it: No such file or directory\n");
    RunResult with_json = run_image(s, {"info", "--digest", "--json", "flash.bin"});
    EXPECT_EQ(with_json.status, 2);
    EXPECT_EQ(with_json.out, "");
    EXPECT_TRUE(contains(with_json.err, "--digest prints a line for each image and nothing else: not with --json"))
        << with_json.err;
    RunResult two = run_image(s, {"info", "flash.bin", "flash.bin"});
    EXPECT_EQ(two.status, 2);
    EXPECT_TRUE(contains(two.err, "more than one image given: 'flash.bin' and 'flash.bin'")) << two.err;
}

}  // namespace
}  // namespace vantrel
