// vantrel_image pack on the toolchain's own files: a Cortex-M firmware built
// by clang and ld.lld in many layouts, packed from its ELF and its Intel HEX
// file, must give the image the positional packer gives from llvm-objcopy's
// binary with the linked addresses; the address is taken from the file when
// its option is left out, a mistyped XIP address and every malformed file are
// refused with nothing written. A HEX file is read however an editor dressed
// it; text that is no program is refused, unless a format option says raw.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"
#include "firmware_fixture.h"
#include "text_samples.h"
#include "wide_text.h"

namespace vantrel {

namespace {

// Packs the same programs with two tools, the positional packer working from raw binaries and
// `vantrel_image pack` working from ELF, Intel HEX or raw files, and compares the two images byte
// for byte. Tests place fixture files in a scratch directory, have the positional packer make the
// expected image, then run the tool under test. Refusals go through one helper that compares the
// directory before and after the run. This text stands in as an old output file, so a refused run
// that touched it would show.
const std::string kPrevious = "an image from an earlier build";

// At least eight lowercase digits after the prefix, so 0 gives 0x00000000. The same text is passed
// to the tools as an address and looked for in their output, so the width and letter case must
// match what `vantrel_image` prints.
std::string hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
    return text;
}

// The standard fixes the sequence of std::mt19937, so a seed gives the same file on every platform
// and a failure can be repeated. Each byte is the low eight bits of one draw.
std::string random_bytes(uint32_t seed, size_t size) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Each layout of the fixture and the lowest load address its script gives.
struct Layout {
    // Stem of the fixture's file names; place() adds .elf, .hex and .bin to it.
    const char* name;
    // Must equal the address in the ELF and HEX files: packer_image() passes it to the positional
    // packer, while the tool under test may read the address from the file itself.
    uint32_t linked;
};

// APP1 has just one XIP address, 0x11003000: the refusal expected in
// AnAddressFromTheFileMeetsTheLayoutRules names any other as an error. Every XIP layout meant for
// APP1 is linked there.
const Layout kXipApp1 = {"xip_app1", 0x11003000};         // run in place as APP1; .data loaded after the code
// The table at 0x6000 lies in the seventh 4 KiB sector, so this APP1 covers 0x11003000 up to
// 0x1100A000 although most of it is zeros.
const Layout kXipGap = {"xip_gap", 0x11003000};           // a table 0x6000 into flash, zeros before it
// Usable as APP2 just after an APP1 of at most 4096 bytes, as 0x11003000 + 0x1000 = 0x11004000.
// After a longer APP1 the address falls inside it.
const Layout kXipNear = {"xip_near", 0x11004000};         // the sector right after a one-sector APP1
const Layout kXipApp2 = {"xip_app2", 0x11040000};         // further up
const Layout kXipGapApp2 = {"xip_gap_app2", 0x11040000};  // further up, with the gap
const Layout kXipThird = {"xip_third", 0x11100000};       // 1 MiB into flash
const Layout kLowFlash = {"low_flash", 0x00010000};       // non-XIP, HEX by segment addresses
const Layout kFlashZero = {"flash_zero", 0x00000000};     // linked at 0
const Layout kBelowXip = {"below_xip", 0x10FF0000};       // the highest non-XIP flash
const Layout kSram = {"sram", 0x00400000};                // linked to run from RAM, a non-XIP address

// How the files of a case are given: all ELF, all Intel HEX, or a mixture.
enum class Form { Elf, Hex, Mixed };

// Callers pass 0 for APP1, 1 for APP2, 2 for the third image and 3 for boot2. Mixed therefore
// gives ELF for APP1 and the third image, Intel HEX for APP2 and boot2, so both readers work
// within one command.
const char* extension(Form form, size_t index) {
    if (form == Form::Elf) return ".elf";
    if (form == Form::Hex) return ".hex";
    return index % 2 == 0 ? ".elf" : ".hex";
}

// One image: which layouts stand as APP1, APP2 and the third image, at the
// addresses they are linked for; boot2 is raw bytes, or a layout's file.
struct FirmwareCase {
    // Shown by SCOPED_TRACE when a check fails, to tell the table's rows apart.
    const char* why;
    const Layout* boot2;  // nullptr: 6000 raw bytes
    const Layout* app1;
    const Layout* app2;   // nullptr: one program
    const Layout* third;  // nullptr: no --third
    // Passed to both tools in decimal. Without APP2, status2 reaches neither command line; it is
    // still handed to no_program_boots_note(), along with the fact that there is no APP2.
    unsigned status1, status2;
};

// Googletest builds a new fixture object for each test, so each starts with its own scratch
// directory. Files must be placed or written before packer_image() or pack_words() names them, as
// neither creates its inputs.
class FirmwarePack : public ::testing::Test {
protected:
    // Copies `layout`'s ELF, Intel HEX and binary into the scratch directory.
    void place(const Layout& layout) {
        // The .bin is for the positional packer, which takes raw bytes and an address; the .elf
        // and .hex hold the same program for the tool under test. A layout that is used by either
        // side needs all three here.
        for (const char* ext : {".elf", ".hex", ".bin"}) {
            const std::string name = std::string(layout.name) + ext;
            s_.write(name, firmware_file(name));
        }
    }

    // The positional packer's image from the binaries, at the linked addresses.
    std::string packer_image(const FirmwareCase& c) {
        // A case without a boot2 layout counts on the test having written boot2.bin. The
        // toolchain's boot2 is given as its .bin here, while pack_words() gives its ELF or HEX
        // file.
        const std::string boot2 = c.boot2 ? std::string(c.boot2->name) + ".bin" : "boot2.bin";
        std::vector<std::string> args = {boot2, std::string(c.app1->name) + ".bin", hex(c.app1->linked),
                                         std::to_string(c.status1)};
        // The last positional argument is 1 when APP2 takes part and 0 for a single program. In
        // the single case the slots of APP2 and the third image are filled with names such as
        // unused2, for which no file exists.
        if (c.app2) {
            // The positional packer has no way to leave out the third image alone, so an empty
            // file at address 0 takes its place. A test that packs APP2 without a third image must
            // write empty.bin first.
            const std::string third = c.third ? std::string(c.third->name) + ".bin" : "empty.bin";
            const std::string addr3 = c.third ? hex(c.third->linked) : "0";
            args.insert(args.end(), {std::string(c.app2->name) + ".bin", hex(c.app2->linked), std::to_string(c.status2),
                                     third, addr3, "1", "packer.bin", "1"});
        } else {
            args.insert(args.end(), {"unused2", "0", "0", "unused3", "0", "0", "packer.bin", "0"});
        }
        const RunResult run = run_tool(s_, args);
        // EXPECT and not ASSERT, because googletest's ASSERT macros need a function returning
        // void. Execution goes on after a failure, so the caller checks for an empty image itself.
        EXPECT_EQ(run.status, 0) << run.out;
        std::string image = s_.read("packer.bin");

        // And the independent model agrees on those bytes.
        Files files;
        // The model works on file contents in memory. The packer's own output is left out, so the
        // model has to build the image from the inputs and cannot find the answer among them.
        for (const std::string& name : s_.listing())
            if (name != "packer.bin") files[name] = s_.read(name);
        // A second opinion on the expected bytes: if the positional packer and the model part
        // ways, the failure is reported here and not blamed on `vantrel_image`.
        const ModelResult model = model_pack(args, files);
        EXPECT_TRUE(model.writes_image);
        EXPECT_TRUE(model.image == image) << "the model disagrees with the positional packer";
        return image;
    }

    // vantrel_image's line for `c` with the files in `form`; the addresses
    // given, or left to the files.
    std::vector<std::string> pack_words(const FirmwareCase& c, Form form, bool addresses) {
        const std::string boot2 = c.boot2 ? std::string(c.boot2->name) + extension(form, 3) : "boot2.bin";
        std::vector<std::string> words = {"pack",
                                          "-o",
                                          "out.bin",
                                          "--boot2",
                                          boot2,
                                          "--app1",
                                          std::string(c.app1->name) + extension(form, 0),
                                          "--app1-status",
                                          std::to_string(c.status1)};
        // The options repeat the linked addresses exactly. That is what lets the map say "as
        // linked", and it keeps clear of the refusal of an XIP address that differs from the
        // file's.
        if (addresses) words.insert(words.end(), {"--app1-addr", hex(c.app1->linked)});
        if (c.app2) {
            words.insert(words.end(), {"--app2", std::string(c.app2->name) + extension(form, 1), "--app2-status",
                                       std::to_string(c.status2)});
            // Joined by an equals sign where the other options use two words, so both spellings of
            // an option with a value are run.
            if (addresses) words.insert(words.end(), {"--app2-addr=" + hex(c.app2->linked)});
        }
        if (c.third) {
            words.insert(words.end(), {"--third", std::string(c.third->name) + extension(form, 2)});
            if (addresses) words.insert(words.end(), {"--third-addr", hex(c.third->linked)});
        }
        return words;
    }

    // Refused with `status` and one line on stderr that holds every needle (a
    // usage error adds its hint line); every file in the directory as it was.
    void expect_refused(const std::vector<std::string>& words, int status, const std::vector<std::string>& needles) {
        // Names and contents of the whole directory, taken before the run. A new file, a missing
        // one, a leftover temporary or a changed byte each make the later list differ, so this
        // covers inputs as well as the output.
        std::vector<std::pair<std::string, std::string>> before;
        for (const std::string& name : s_.listing())
            before.push_back({name, s_.read(name)});
        const RunResult run = run_image(s_, words);
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_EQ(run.out, "");
        // The prefix is 22 characters long; comparing from position 0 shows that nothing, such as
        // a warning, comes before the error.
        EXPECT_EQ(run.err.compare(0, 22, "vantrel_image: error: "), 0) << run.err;
        const size_t end = run.err.find('\n');
        // This must stop the helper: with no newline, end would be npos, and end + 1 below would
        // wrap to 0. An ASSERT in a helper returns from the helper alone, so the calling test goes
        // on to its next case.
        ASSERT_NE(end, std::string::npos) << run.err;
        const std::string message = run.err.substr(0, end);
        // Needles are sought in the first line without its newline. One that begins with the error
        // prefix pins the start of the message; a shorter one just has to occur somewhere.
        for (const std::string& needle : needles)
            EXPECT_TRUE(contains(message, needle)) << "no '" << needle << "' in: " << message;
        // Status 2 is a mistake of the command line and is followed by the hint, compared exactly.
        // For any other status the first newline must be the last byte of standard error, which
        // proves there was one line.
        if (status == 2)
            EXPECT_EQ(run.err.substr(end + 1), "Try 'vantrel_image help pack' for more.\n");
        else
            EXPECT_EQ(end, run.err.size() - 1) << "one line";
        std::vector<std::pair<std::string, std::string>> after;
        for (const std::string& name : s_.listing())
            after.push_back({name, s_.read(name)});
        EXPECT_TRUE(after == before) << "nothing written, nothing left behind, nothing changed";
    }

    Scratch s_;
};

// ---- The same image as from objcopy's binary ---------------------------------

TEST_F(FirmwarePack, ElfAndHexGiveTheImageOfObjcopysBinary) {
    SKIP_WITHOUT_TOOLCHAIN();
    // The rows mix XIP and non-XIP programs in every slot. The statuses 0, 127, 128 and 255 are
    // the ends of a byte and the two values on either side of its top bit, so a sign mistake or a
    // cut-off value would change the image.
    const FirmwareCase cases[] = {
        {"XIP APP1", nullptr, &kXipApp1, nullptr, nullptr, 1, 1},
        {"XIP APP1 with a gap", nullptr, &kXipGap, nullptr, nullptr, 2, 1},
        {"APP1 linked for RAM", nullptr, &kSram, nullptr, nullptr, 1, 1},
        {"APP1 in low flash", nullptr, &kLowFlash, nullptr, nullptr, 0, 1},
        {"APP1 linked at 0", nullptr, &kFlashZero, nullptr, nullptr, 1, 1},
        {"APP1 just below the XIP window", nullptr, &kBelowXip, nullptr, nullptr, 127, 1},
        {"APP2 in the sector after APP1", nullptr, &kXipApp1, &kXipNear, nullptr, 1, 2},
        {"gap, XIP APP2, XIP third", nullptr, &kXipGap, &kXipApp2, &kXipThird, 1, 3},
        {"XIP APP2 with a gap, a RAM third", nullptr, &kXipApp1, &kXipGapApp2, &kSram, 2, 2},
        {"nothing XIP", nullptr, &kSram, &kLowFlash, &kFlashZero, 1, 1},
        {"XIP, not XIP, XIP", nullptr, &kXipApp1, &kBelowXip, &kXipThird, 1, 255},
        {"non-XIP APP1 before XIP images", nullptr, &kLowFlash, &kXipApp2, &kXipThird, 128, 1},
        {"boot2 from a toolchain file too", &kFlashZero, &kXipApp1, &kXipApp2, nullptr, 1, 1},
    };
    s_.write("boot2.bin", random_bytes(7, 6000));
    // Needed by the two rows that have APP2 but no third image; see packer_image().
    s_.write("empty.bin", "");
    for (const Layout* layout : {&kXipApp1, &kXipGap, &kXipNear, &kXipApp2, &kXipGapApp2, &kXipThird, &kLowFlash,
                                 &kFlashZero, &kBelowXip, &kSram})
        place(*layout);
    // In the row with APP2 in the next sector, xip_near is linked at 0x11004000, one sector after
    // APP1's start. If the toolchain ever made APP1 longer, that row would fail for overlap, so
    // the cause is stated here first.
    ASSERT_LE(s_.read("xip_app1.bin").size(), 4096u) << "the next case needs a one-sector APP1";

    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string expected = packer_image(c);
        // packer_image() carries on after a failure and may return nothing, in which case
        // comparing against it would say nothing useful about the tool under test.
        ASSERT_FALSE(expected.empty());
        // Three forms, each with and without address options, must all give the one expected
        // image. Mixed differs from ELF where a row has APP2 or takes boot2 from a layout, since
        // APP1 is ELF in both.
        for (Form form : {Form::Elf, Form::Hex, Form::Mixed}) {
            for (bool addresses : {true, false}) {
                const std::vector<std::string> words = pack_words(c, form, addresses);
                // The joined words go into the failure trace, so a failing command can be run
                // again by hand.
                std::string line;
                for (const std::string& w : words)
                    line += w + " ";
                SCOPED_TRACE(line);
                const RunResult run = run_image(s_, words);
                ASSERT_EQ(run.status, 0) << run.err;
                // Standard error is compared whole: the note about statuses is the one thing
                // allowed there, and an unexpected warning fails the test.
                EXPECT_EQ(run.err, no_program_boots_note(c.app2 != nullptr, c.status1, c.status2));
                const std::string image = s_.read("out.bin");
                // Sizes first, and fatally, since two numbers say more about a layout mistake than
                // unequal bytes. The contents are then compared inside EXPECT_TRUE, which keeps a
                // whole binary image out of the failure text.
                ASSERT_EQ(image.size(), expected.size());
                EXPECT_TRUE(image == expected) << "not the image of objcopy's binary";

                // The map tells each program's format and the source of its address.
                const std::string app1_format =
                    std::string(form == Form::Hex ? "Intel HEX" : "ELF") + " (from the file's content)";
                // APP1 has index 0 in extension(), so it is Intel HEX in the Hex form and ELF in
                // the other two. The text after the format shows whether the address came from the
                // option or from the file.
                EXPECT_TRUE(contains(
                    run.out, std::string("APP1  ") + c.app1->name + extension(form, 0) + ", " + app1_format +
                                 (addresses ? ", address from --app1-addr, as linked" : ", address from the file")))
                    << run.out;
                EXPECT_TRUE(contains(run.out, hex(c.app1->linked))) << run.out;
            }
        }
    }
}

TEST_F(FirmwarePack, Elf64GivesTheSameImage) {
    SKIP_WITHOUT_TOOLCHAIN();
#ifndef VANTREL_FIRMWARE_ELF64
    // GTEST_SKIP returns from the test, so the rest is compiled in every build but runs just where
    // the ELF64 fixture could be made.
    GTEST_SKIP() << "no objcopy that writes elf64-little was found when the build was configured";
#endif
    s_.write("boot2.bin", random_bytes(8, 100));
    s_.write("app1_64.elf", firmware_file("xip_app1_64.elf"));
    // Gives the positional packer its xip_app1.bin. The 64-bit ELF must yield exactly that program
    // at the same address.
    place(kXipApp1);
    const FirmwareCase c = {"ELF64", nullptr, &kXipApp1, nullptr, nullptr, 1, 1};
    const std::string expected = packer_image(c);
    // Neither an address nor a status is given: the address comes from the ELF64 file, and the
    // result must equal an image packed with APP1 status 1, which also holds the default status in
    // place.
    const RunResult run = run_image(s_, {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "app1_64.elf"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(s_.read("out.bin") == expected);
}

// A program linked to run from RAM may be stored for a copy to another
// non-XIP address: the option wins, and the map shows both.
TEST_F(FirmwarePack, ANonXipFileAddressGivesWayToTheOption) {
    SKIP_WITHOUT_TOOLCHAIN();
    s_.write("boot2.bin", random_bytes(9, 300));
    s_.write("empty.bin", "");
    place(kSram);
    place(kLowFlash);
    // Positional addresses are hexadecimal with or without a prefix, so 500000 here is the
    // 0x500000 given to `vantrel_image` below, and 30000 is 0x30000.
    ASSERT_EQ(run_tool(s_, {"boot2.bin", "sram.bin", "500000", "1", "low_flash.bin", "30000", "1", "empty.bin", "0",
                            "0", "packer.bin", "1"})
                  .status,
              0);
    // Both options differ from the linked addresses: 0x00500000 against 0x00400000, and 0x00030000
    // against 0x00010000. All four are non-XIP, so the difference is accepted and the image
    // records the options' values.
    const RunResult run =
        run_image(s_, {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "sram.elf", "--app1-addr", "0x500000",
                       "--app2", "low_flash.hex", "--app2-addr", "0x30000"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(s_.read("out.bin") == s_.read("packer.bin"));
    EXPECT_TRUE(contains(run.out, "sram.elf, ELF (from the file's content), address from --app1-addr, linked at "
                                  "0x00400000"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "low_flash.hex, Intel HEX (from the file's content), address from --app2-addr, "
                                  "linked at 0x00010000"))
        << run.out;
}

// ---- Addresses that would not boot -------------------------------------------

TEST_F(FirmwarePack, AMistypedXipAddressIsRefused) {
    SKIP_WITHOUT_TOOLCHAIN();
    s_.write("boot2.bin", random_bytes(10, 300));
    // An earlier output at the target path; expect_refused() then shows that a refusal keeps it.
    s_.write("out.bin", kPrevious);
    for (const Layout* layout : {&kXipApp1, &kXipApp2, &kXipThird, &kSram})
        place(*layout);
    // A valid start of a command line, with APP1's address left to its ELF file. Each row that
    // uses it adds a single mistake about a later image.
    const std::vector<std::string> two = {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "xip_app1.elf"};
    auto with = [&two](std::vector<std::string> more) {
        std::vector<std::string> words = two;
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    // A difference is fatal as soon as either address, the file's or the option's, is XIP. The
    // layout rules alone would not catch these: 0x11004000 for APP2 is free after a one-sector
    // APP1, yet the program is linked for 0x11040000. Just the linked address gives the slip away.
    const struct {
        const char* why;
        std::vector<std::string> words;
        std::vector<std::string> needles;
    } cases[] = {
        {"APP2 a few sectors off",
         with({"--app2", "xip_app2.elf", "--app2-addr", "0x11050000"}),
         {"APP2 file 'xip_app2.elf' is linked to run from 0x11040000 but --app2-addr is 0x11050000", "would not boot"}},
        {"APP2 from HEX, one digit off",
         with({"--app2", "xip_app2.hex", "--app2-addr", "0x11004000"}),
         {"'xip_app2.hex'", "0x11040000", "0x11004000"}},
        {"APP1 linked for RAM, stored XIP",
         {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "sram.elf", "--app1-addr", "0x11003000"},
         {"APP1 file 'sram.elf' is linked to run from 0x00400000 but --app1-addr is 0x11003000"}},
        {"APP1 linked to run in place, given a RAM address",
         {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "xip_app1.hex", "--app1-addr", "0x400000"},
         {"linked to run from 0x11003000 but --app1-addr is 0x00400000"}},
        {"an address in RAM above the XIP line counts as XIP",
         {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "xip_app1.elf", "--app1-addr", "0x20000000"},
         {"linked to run from 0x11003000 but --app1-addr is 0x20000000"}},
        {"the third image a sector off",
         with({"--app2", "xip_app2.elf", "--third", "xip_third.elf", "--third-addr", "0x11101000"}),
         {"third image file 'xip_third.elf' is linked to run from 0x11100000 but --third-addr is 0x11101000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        expect_refused(c.words, 1, c.needles);
        // A dry run must judge the addresses as a real one does; otherwise it would approve a
        // command that then fails.
        std::vector<std::string> dry = c.words;
        dry.push_back("--dry-run");
        expect_refused(dry, 1, c.needles);
    }
}

// An address taken from the file is checked as any other, and the refusal
// says where it came from.
TEST_F(FirmwarePack, AnAddressFromTheFileMeetsTheLayoutRules) {
    SKIP_WITHOUT_TOOLCHAIN();
    s_.write("boot2.bin", random_bytes(11, 300));
    place(kXipApp2);
    // Seven sectors from 0x11003000 end at 0x1100A000. xip_near, linked at 0x11004000, is
    // therefore six sectors too early to follow this program.
    place(kXipGap);
    place(kXipNear);
    // No address option is given, so the file's 0x11040000 is used for APP1 and breaks the rule
    // that an XIP APP1 stands at 0x11003000. Naming the file in the message matters, as the user
    // never typed that address.
    expect_refused({"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "xip_app2.elf"}, 1,
                   {"APP1 load address 0x11040000 (from the file 'xip_app2.elf') is an XIP address other than "
                    "0x11003000"});
    // xip_gap takes 7 sectors: APP2 at 0x11004000 would start inside it.
    expect_refused({"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "xip_gap.hex", "--app2", "xip_near.elf"},
                   1,
                   {"APP2 load address 0x11004000 (from the file 'xip_near.elf') is an XIP address before the end of "
                    "APP1"});
}

// A missing address is a mistake of the command line, status 2, and is not reported as a bad file,
// status 1. In the last call missing.elf is never created, so getting the usage error shows that
// the missing address is reported ahead of the unreadable APP2.
TEST_F(FirmwarePack, ARawFileWithoutItsAddressIsAUsageError) {
    SKIP_WITHOUT_TOOLCHAIN();
    s_.write("boot2.bin", random_bytes(12, 300));
    place(kXipApp1);
    place(kXipApp2);
    place(kXipThird);
    const std::vector<std::string> base = {"pack", "-o", "out.bin", "--boot2", "boot2.bin"};
    auto with = [&base](std::vector<std::string> more) {
        std::vector<std::string> words = base;
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    expect_refused(with({"--app1", "xip_app1.bin"}), 2,
                   {"pack needs --app1-addr: APP1 file 'xip_app1.bin' is a raw binary, which carries no load address"});
    // APP1's address comes from its ELF file, so the complaint has to be about APP2, the first
    // image without one.
    expect_refused(with({"--app1", "xip_app1.elf", "--app2", "xip_app2.bin"}), 2, {"--app2 needs --app2-addr"});
    expect_refused(with({"--app1", "xip_app1.hex", "--app2", "xip_app2.hex", "--third", "xip_third.bin"}), 2,
                   {"--third needs --third-addr", "raw binary"});
    // The command line's mistake comes before a refusal of another file.
    expect_refused(with({"--app1", "xip_app1.bin", "--app2", "missing.elf", "--app2-addr", "0x11040000"}), 2,
                   {"pack needs --app1-addr"});
}

// A HEX file with an end-of-file record and nothing else loads no bytes.
TEST_F(FirmwarePack, AFileThatLoadsNothing) {
    SKIP_WITHOUT_TOOLCHAIN();
    s_.write("boot2.bin", random_bytes(13, 300));
    // Length 00, offset 0000, type 01, checksum FF: the bytes add up to 1 and 0x100 - 1 = 0xFF. It
    // is a well-formed file that holds neither data nor an address.
    s_.write("nothing.hex", ":00000001FF\r\n");
    place(kXipApp1);
    place(kXipApp2);
    // The address is given, so the emptiness of APP1 is the sole fault, and it is an error of the
    // file with status 1.
    expect_refused(
        {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "nothing.hex", "--app1-addr", "0x11003000"}, 1,
        {"APP1 file 'nothing.hex' is an Intel HEX file that loads no bytes"});
    const std::vector<std::string> third = {"pack",         "-o",     "out.bin",      "--boot2", "boot2.bin",  "--app1",
                                            "xip_app1.elf", "--app2", "xip_app2.elf", "--third", "nothing.hex"};
    // For the third image being empty is no fault in itself, but the file has no address to offer
    // either, so the complaint is the missing option.
    expect_refused(third, 2, {"--third needs --third-addr", "loads nothing"});
    // With its address it is an empty third image, as an empty raw file is.
    std::vector<std::string> with_address = third;
    with_address.insert(with_address.end(), {"--third-addr", "0x400000"});
    const RunResult run = run_image(s_, with_address);
    EXPECT_EQ(run.status, 0) << run.err;
}

// Contents spread from flash to RAM are refused, never a 240 MiB image.
TEST_F(FirmwarePack, ContentsSpreadTooWideAreRefused) {
    SKIP_WITHOUT_TOOLCHAIN();
    s_.write("boot2.bin", random_bytes(14, 300));
    s_.write("out.bin", kPrevious);
    place(kXipApp1);
    // Packed as APP2 with its flash address given. RAM at 0x20000000 lies 0xEFF0000 bytes, almost
    // 240 MiB, above 0x11010000, and a flat image would have to fill all of that. The needle
    // 0x2000 matches the leading digits of the RAM address.
    for (const char* name : {"wide.elf", "wide.hex"}) {
        SCOPED_TRACE(name);
        s_.write(name, firmware_file(name));
        expect_refused({"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "xip_app1.elf", "--app2", name,
                        "--app2-addr", "0x11010000"},
                       1, {std::string(name) + ": ", "0x11010000", "0x2000"});
    }
}

// ---- Malformed and truncated files --------------------------------------------

uint32_t le32(const std::string& bytes, size_t at) {
    // Each char is made unsigned first, as a signed one of 0x80 or more would spread ones over the
    // higher bytes. The top byte is widened to 32 bits before its shift, which would overflow an
    // int. The caller must make sure that four bytes exist at the offset.
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

void set_le32(std::string& bytes, size_t at, uint32_t value) {
    // Lowest byte first: 0x7FFFFF00 is stored as 00 FF FF 7F. The string is overwritten in place
    // and keeps its length.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The offset of line `n` (from 1) of a text.
size_t line_start(const std::string& text, int n) {
    size_t at = 0;
    for (int line = 1; line < n; ++line)
        at = text.find('\n', at) + 1;
    return at;
}

// `text` with line `n` replaced by `record`, given without its checksum: the
// right one is added.
std::string with_record(const std::string& text, int n, const std::string& record) {
    unsigned sum = 0;
    // Starts after the colon and takes two digits at a time, so each step adds one byte of the
    // record. For ":00000001" the sum is 1.
    for (size_t i = 1; i + 1 < record.size(); i += 2)
        sum += std::stoul(record.substr(i, 2), nullptr, 16);
    char checksum[8];
    // The checksum makes all bytes of a record add up to 0 modulo 256: a sum of 1 gives FF. The
    // outer mask covers a sum that is a multiple of 256, where 0x100 becomes 00 and not three
    // digits.
    std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    const size_t start = line_start(text, n);
    // Stops at either CR or LF, so the replaced line keeps the line ending it had.
    const size_t end = text.find_first_of("\r\n", start);
    return text.substr(0, start) + record + checksum + text.substr(end);
}

TEST_F(FirmwarePack, MalformedAndTruncatedFilesAreRefused) {
    SKIP_WITHOUT_TOOLCHAIN();
    const std::string elf = firmware_file("xip_app1.elf");
    const std::string hex_text = firmware_file("xip_app1.hex");
    // The offsets used below, into the ELF header and the first HEX lines, need files of at least
    // these sizes.
    ASSERT_GT(elf.size(), 200u);
    ASSERT_GT(hex_text.size(), 100u);
    ASSERT_EQ(hex_text.substr(0, 9), ":02000004") << "llvm-objcopy opens with the extended linear address";

    struct Bad {
        std::string why;
        std::string bytes;
        std::string place;  // how the fault is placed: "offset 0x" or "line N: "
    };
    std::vector<Bad> bad;
    // Chosen by the parts of a 32-bit ELF file: just the magic, the 16 identification bytes, a
    // piece of the header, the whole 52-byte header with nothing after it, half the file, and all
    // but the last byte.
    for (size_t cut : {size_t{4}, size_t{16}, size_t{40}, size_t{52}, elf.size() / 2, elf.size() - 1})
        bad.push_back({"ELF cut to " + std::to_string(cut) + " bytes", elf.substr(0, cut), "offset 0x"});
    std::string past_end = elf;
    // 0x1C in a 32-bit ELF header holds the offset of the program headers, and a segment's file
    // offset lies 4 bytes into its entry. Set to 0x7FFFFF00, it points far beyond the end of the
    // file.
    const uint32_t program_headers = le32(elf, 0x1C);
    set_le32(past_end, program_headers + 4, 0x7FFFFF00);  // the first segment's file offset
    bad.push_back({"an ELF segment past the end of the file", past_end, "offset 0x"});
    std::string big_endian = elf;
    // Byte 5 of the identification gives the byte order, where 2 means big-endian. The message
    // must point at that very byte.
    big_endian[5] = 2;
    bad.push_back({"a big-endian ELF", big_endian, "offset 0x00000005: "});

    const size_t second_line = line_start(hex_text, 2);
    const size_t second_line_end = hex_text.find('\n', second_line);
    const size_t last_line = hex_text.rfind(':');
    for (size_t cut :
         {size_t{1}, size_t{5}, second_line - 1, second_line + 7, second_line_end + 1, last_line, last_line + 6})
        bad.push_back({"HEX cut to " + std::to_string(cut) + " bytes", hex_text.substr(0, cut), "line "});
    std::string flipped = hex_text;
    // The character before the line ending is the low digit of the checksum. It becomes 0, or 1 if
    // it was 0 already, so it is sure to change.
    const size_t checksum_digit = hex_text.find_first_of("\r\n", second_line) - 1;
    flipped[checksum_digit] = flipped[checksum_digit] == '0' ? '1' : '0';
    bad.push_back({"a HEX checksum digit flipped", flipped, "line 2: "});
    bad.push_back({"an unsupported HEX record type", with_record(hex_text, 2, ":0000000600"), "line 2: "});
    std::string stray = hex_text;
    // The colon, length, offset and type take indexes 0 to 8, so index 12 is the second digit of
    // the second data byte, well away from the fields that give the record its shape.
    stray[second_line + 12] = 'G';
    bad.push_back({"a HEX digit that is not one", stray, "line 2: "});
    // The added record is itself correct: its bytes add up to 1 and its checksum is FF. Its place
    // after the end-of-file record is the whole fault.
    bad.push_back({"records after the end of the file", hex_text + ":0100000000FF\n", "line "});

    s_.write("boot2.bin", random_bytes(15, 300));
    s_.write("out.bin", kPrevious);
    place(kXipApp2);
    place(kXipThird);
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.why);
        // The name's ending says nothing about the format, so the content has to, even for four
        // bytes of ELF or a lone colon. A damaged file must not fall back to being packed as raw
        // bytes.
        s_.write("bad.fw", b.bytes);
        // As APP1, with and without its address; as boot2; as the third image.
        expect_refused(
            {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "bad.fw", "--app1-addr", "0x11003000"}, 1,
            {"vantrel_image: error: bad.fw: " + b.place});
        // Without an address option the fault in the file must still be reported with status 1,
        // and not as a missing --app1-addr, which would be status 2.
        expect_refused({"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "bad.fw"}, 1,
                       {"bad.fw: " + b.place});
        // APP1 is at odds with its address as well, linked for 0x11040000 and placed at
        // 0x11003000. The message must still be about boot2, so reading faults come before address
        // checks.
        expect_refused(
            {"pack", "-o", "out.bin", "--boot2", "bad.fw", "--app1", "xip_app2.elf", "--app1-addr", "0x11003000"}, 1,
            {"bad.fw: " + b.place});
        // The other slots are sound: APP1 is raw and has no linked address to contradict its
        // option, and APP2 brings its own. The dry run shows that the third image is read in full
        // even when nothing would be written.
        expect_refused(
            {"pack", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "xip_app2.bin", "--app1-addr", "0x11003000",
             "--app2", "xip_third.hex", "--third", "bad.fw", "--third-addr", "0x400000", "--dry-run"},
            1, {"bad.fw: " + b.place});
    }
}

// ---- --json ----------------------------------------------------------------

TEST_F(FirmwarePack, JsonTellsEachInputsFormatAndAddressSource) {
    SKIP_WITHOUT_TOOLCHAIN();
    s_.write("boot2.bin", random_bytes(16, 5000));
    place(kXipApp1);
    place(kXipApp2);
    place(kSram);
    // One command covers the ways a value can arise: APP1's address from its file, APP2's from an
    // option equal to the file's, and the third image's from an option that differs, with its
    // format named as well.
    const RunResult run =
        run_image(s_, {"pack", "--json", "-o", "out.bin", "--boot2", "boot2.bin", "--app1", "xip_app1.elf", "--app2",
                       "xip_app2.hex", "--app2-addr", "0x11040000", "--third", "sram.elf", "--third-addr", "0x500000",
                       "--third-format", "elf"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The last argument turns exceptions off; text that is not JSON gives a discarded value, which
    // the next line reports together with the output.
    nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << run.out;
    // Each input named by its file as sha256sum sees it, whatever it was converted to.
    const auto file = [this](const char* name) {
        // A fragment for the middle of an object, hence the trailing comma. It describes the file
        // on disk, whereas "size" in the expected text is the number of program bytes, taken from
        // objcopy's .bin for ELF and HEX inputs.
        return R"("file_size": )" + std::to_string(s_.read(name).size()) + R"(, "sha256": ")" +
               sha256sum_of(s_, name) + R"(", )";
    };
    // JSON has no hexadecimal: 285224960 is 0x11003000, 285474816 is 0x11040000, 4194304 is
    // 0x00400000 and 5242880 is 0x00500000. The third image shows its linked and its load address
    // apart. Raw boot2 has a null file address and no load address at all.
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"input": "boot2", "path": "boot2.bin", "format": "raw", "format_from": "content", "size": 5000, )" +
                                                          file("boot2.bin") + R"("file_address": null},
        {"input": "app1", "path": "xip_app1.elf", "format": "ELF", "format_from": "content", "size": )" +
                                                          std::to_string(s_.read("xip_app1.bin").size()) + ", " +
                                                          file("xip_app1.elf") + R"("file_address": 285224960,
         "load_address": 285224960, "address_from": "file"},
        {"input": "app2", "path": "xip_app2.hex", "format": "Intel HEX", "format_from": "content", "size": )" +
                                                          std::to_string(s_.read("xip_app2.bin").size()) + ", " +
                                                          file("xip_app2.hex") + R"("file_address": 285474816,
         "load_address": 285474816, "address_from": "option"},
        {"input": "third", "path": "sram.elf", "format": "ELF", "format_from": "option", "size": )" +
                                                          std::to_string(s_.read("sram.bin").size()) + ", " +
                                                          file("sram.elf") + R"("file_address": 4194304,
         "load_address": 5242880, "address_from": "option"}
    ])");
    EXPECT_EQ(json["inputs"], expected) << json["inputs"].dump(2);

    // Every other member is what info --json prints for the image.
    const RunResult info = run_image(s_, {"info", "--json", "out.bin"});
    ASSERT_EQ(info.status, 0) << info.err;
    // `info` sees the finished image alone and cannot know which files it came from, so the inputs
    // are taken out before the rest is compared.
    json.erase("inputs");
    EXPECT_EQ(json, nlohmann::json::parse(info.out, nullptr, false));
}

// ---- Text inputs ------------------------------------------------------------

// A HEX file as an editor may leave it: each line with `before` in front and
// `after` behind, ended by `line_end`, the whole after `head`.
std::string dress_lines(const std::string& hex, const std::string& head, const std::string& before,
                        const std::string& after, const std::string& line_end) {
    std::string dressed = head;
    size_t start = 0;
    while (start < hex.size()) {
        size_t end = hex.find('\n', start);
        // A last line without a newline runs to the end of the text; the final step then moves
        // start past the size and ends the loop.
        if (end == std::string::npos) end = hex.size();
        size_t content_end = end;
        // Drops the old CR so that line_end is the whole new ending. Without this, a CR LF file
        // would get CR CR LF, or keep its CRs when LF alone is asked for.
        if (content_end > start && hex[content_end - 1] == '\r') --content_end;
        // With two blanks as `after` and CR LF as the ending, ":00000001FF" becomes ":00000001FF
        // " and CR LF. The record's characters are never altered, so its checksum stays right.
        dressed += before + hex.substr(start, content_end - start) + after + line_end;
        start = end + 1;
    }
    return dressed;
}

// llvm-objcopy's HEX files, however dressed, give the image that the
// positional packer gives from `objcopy -I ihex -O binary` of the clean file:
// by extended linear addresses (XIP) and by segment addresses.
TEST_F(FirmwarePack, HexIsReadHoweverItIsDressed) {
    SKIP_WITHOUT_TOOLCHAIN();
#ifndef VANTREL_FIRMWARE_FROM_HEX
    GTEST_SKIP() << "no binutils objcopy was found when the build was configured, to read the HEX files back";
#endif
    s_.write("boot2.bin", random_bytes(21, 3000));
    for (const Layout* layout : {&kXipApp1, &kLowFlash}) {
        SCOPED_TRACE(layout->name);
        place(*layout);
        const std::string name = layout->name;
        const std::string clean = s_.read(name + ".hex");
        // The judge: objcopy's reading of the clean HEX file, packed raw.
        s_.write("judged.bin", firmware_file(name + "_from_hex.bin"));
        // The expected image comes from another tool's reading of the HEX file and not from the
        // ELF, so a shared misreading of the records would not go unseen.
        ASSERT_EQ(run_tool(s_, {"boot2.bin", "judged.bin", hex(layout->linked), "1", "unused2", "0", "0", "unused3",
                                "0", "0", "judge.img", "0"})
                      .status,
                  0);
        const std::string judged = s_.read("judge.img");
        // None of these changes a record, so each must give the judged image. The last text passes
        // its length, 5, because a string built from the bare literal would end at the first NUL
        // and lose the padding.
        const struct {
            const char* name;
            std::string text;
        } dressings[] = {
            {"as written", clean},
            {"after a UTF-8 byte-order mark", "\xEF\xBB\xBF" + clean},
            {"after blank lines", "\n\r\n  \n\t\r\n" + clean},
            {"blanks after every line", dress_lines(clean, "", "", " \t ", "\r\n")},
            {"LF line ends", dress_lines(clean, "", "", "", "\n")},
            {"0x1A after the end", clean + "\x1A"},
            {"NUL padding after the end", clean + std::string(512, '\0')},
            {"everything at once",
             dress_lines(clean, "\xEF\xBB\xBF\r\n \r\n", "", "  ", "\r\n") + std::string("\x1A\0\0\n\0", 5)},
        };
        for (const auto& d : dressings) {
            SCOPED_TRACE(d.name);
            s_.write("dressed.hex", d.text);
            // Neither address nor status is given, so the image matches the judge's just if the
            // address is read correctly from the dressed records.
            const RunResult run = run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "dressed.hex"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(contains(run.out, "APP1  dressed.hex, Intel HEX (from the file's content), address from the file"))
                << run.out;
            EXPECT_TRUE(s_.read("out.img") == judged) << "not the image of objcopy's reading of the clean file";
        }
        // A blank before a record is a line tools read differently: refused
        // with the line, nothing written.
        const struct {
            const char* name;
            std::string text;
            const char* blank;
        } indented[] = {
            {"after a byte-order mark and a space", "\xEF\xBB\xBF " + clean, "byte 0x20"},
            {"a space before every line", dress_lines(clean, "", " ", "", "\n"), "byte 0x20"},
            {"a tab before every line", dress_lines(clean, "", "\t", "", "\r\n"), "byte 0x09"},
        };
        for (const auto& d : indented) {
            SCOPED_TRACE(d.name);
            s_.write("dressed.hex", d.text);
            // The accepted dressings above left an image here. It has to go first, or the check at
            // the end could not tell whether the refused run wrote one; a failure to remove an
            // absent file is of no interest.
            std::remove(s_.path("out.img").c_str());
            const RunResult run = run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "dressed.hex"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            // The whole message is compared. In the first row the blank follows a three-byte mark
            // and is still column 1, so the byte-order mark does not count towards the column.
            EXPECT_EQ(run.err, std::string("vantrel_image: error: dressed.hex: line 1: column 1: ") + d.blank +
                                   " before the record: a record starts its line (tools disagree on a line that "
                                   "begins with a blank) (read as Intel HEX, told by its content; --app1-format can "
                                   "name another)\n");
            EXPECT_FALSE(s_.exists("out.img"));
        }
    }
}

// Text that is no program, and HEX files whose meaning tools disagree on, are
// refused with one line, status 1 and nothing written; --dry-run alike.
TEST_F(FirmwarePack, TextIsNeverPackedAsAProgram) {
    // Written by hand, so this test runs without the toolchain. The first record sets the upper
    // half of the address to 0x1100 and the second puts eight bytes at offset 0x3000, which makes
    // 0x11003000, a valid place for APP1.
    const std::string hex_text = ":020000041100E9\r\n:0830000000000120093000115D\r\n:00000001FF\r\n";
    s_.write("boot2.bin", random_bytes(22, 3000));
    s_.write("app1.bin", random_bytes(23, 5000));
    s_.write("out.img", kPrevious);
    const std::string notes = "Release notes\n\nThis build fixes the boot delay.\n";
    const std::string text_refusal =
        "vantrel_image: error: APP1 file 'app1.txt' is a text file, not a program; if it is a raw program all the "
        "same, give --app1-format raw";
    auto wide = [](const std::string& encoding) {
        return "vantrel_image: error: APP1 file 'app1.txt' is " + encoding +
               " text, not a program: save it as ASCII or UTF-8 (or, for a raw program, give --app1-format raw)";
    };
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"plain English", notes, text_refusal},
        {"text with trailing blanks", "a line  \t\r\nanother \n", text_refusal},
        {"blank lines only", "\n \r\n\t\n", text_refusal},
        {"text after a byte-order mark", "\xEF\xBB\xBFRelease notes\n", text_refusal},
        {"UTF-8 text beyond ASCII", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x80\x94 v1.2\n", text_refusal},
        {"text padded with 0x1A", notes + "\x1A\x1A", text_refusal},
        {"UTF-16LE HEX with a byte-order mark", wide_text(hex_text, 2, false, true), wide("UTF-16LE")},
        {"UTF-16BE HEX with a byte-order mark", wide_text(hex_text, 2, true, true), wide("UTF-16BE")},
        {"UTF-16LE HEX without one", wide_text(hex_text, 2, false, false), wide("UTF-16LE")},
        {"UTF-16BE HEX without one", wide_text(hex_text, 2, true, false), wide("UTF-16BE")},
        {"UTF-32LE HEX with a byte-order mark", wide_text(hex_text, 4, false, true), wide("UTF-32LE")},
        {"UTF-32BE text without one", wide_text(notes, 4, true, false), wide("UTF-32BE")},
        {"UTF-16LE text", wide_text(notes, 2, false, false), wide("UTF-16LE")},
        {"HEX mixing segment and linear addresses",
         ":020000021000EC\n:0100000001FE\n:020000040001F9\n:0100000002FD\n:00000001FF\n",
         "vantrel_image: error: app1.txt: line 3: an extended linear address record (04) in a file whose line 1 "
         "holds an extended segment address record (02): tools disagree on what the two kinds together mean, so a "
         "file may use only one of them"},
        {"HEX with text after its end", hex_text + "\x1A\nsaved by a terminal\n",
         "vantrel_image: error: app1.txt: line 5: column 1: 's' after the end-of-file record, where only blanks, "
         "NUL and 0x1A bytes may follow"},
        {"HEX with a bad checksum in line 7",
         ":020000041100E9\n:083000000001020304050607AC\n:0830080008090A0B0C0D0E0F64\n:0830100010111213141516171C\n"
         ":0830180018191A1B1C1D1E1FD4\n:0830200020212223242526278C\n:0830280028292A2B2C2D2E2F45\n:00000001FF\n",
         "vantrel_image: error: app1.txt: line 7: the checksum is 0x45, the record's bytes give 0x44"},
        // Text in the legacy encodings, and UTF-16 without a mark beyond Latin-1.
        {"Latin-1 prose", latin1_prose(), text_refusal},
        {"GBK Chinese", gbk_text(), text_refusal},
        {"Shift-JIS Japanese", shift_jis_text(), text_refusal},
        {"UTF-16LE Chinese without a mark", utf16_cjk_text(false), wide("UTF-16LE")},
        // Records below a comment: the line the reader stops at, never raw.
        {"HEX after a comment line", "; linker output\n" + hex_text,
         "vantrel_image: error: APP1 file 'app1.txt' holds Intel HEX lines but is not an Intel HEX file: line 1: a "
         "record starts with ':', this line starts with ';'; give --app1-format ihex to read it as Intel HEX"},
        {"S-records after a comment line", "# converted\nS10B3000000001200930001159\nS9030000FC\n",
         "vantrel_image: error: APP1 file 'app1.txt' holds S-record lines but is not an S-record file: line 1: a "
         "record starts with 'S', this line starts with '#'; give --app1-format srec to read it as S-record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_.write("app1.txt", c.text);
        // The address is given, so the command would be complete for a raw program and the content
        // is the one reason left to refuse it.
        const std::vector<std::string> words = {"pack",   "-o",       "out.img",     "--boot2",   "boot2.bin",
                                                "--app1", "app1.txt", "--app1-addr", "0x11003000"};
        expect_refused(words, 1, {c.message});
        std::vector<std::string> dry = words;
        dry.push_back("--dry-run");
        expect_refused(dry, 1, {c.message});
    }
    // Each input by its own name and option.
    s_.write("notes.txt", notes);
    expect_refused({"pack", "-o", "out.img", "--boot2", "notes.txt", "--app1", "app1.bin", "--app1-addr", "0x11003000"},
                   1, {"vantrel_image: error: boot2 file 'notes.txt' is a text file, not a program; if it is a raw "
                       "program all the same, give --boot2-format raw"});
    // app1.bin has 5000 bytes and so takes two sectors from 0x11003000; 0x11005000 is the first
    // free one. The layout is valid and the text in APP2 is the sole fault.
    expect_refused({"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000",
                    "--app2", "notes.txt", "--app2-addr", "0x11005000"},
                   1, {"vantrel_image: error: APP2 file 'notes.txt' is a text file, not a program; if it is a raw "
                       "program all the same, give --app2-format raw"});
    // The third image is data: text there is no mistake (see below), but
    // records below a comment are, as in every slot.
    s_.write("third.hex", "; linker output\n" + hex_text);
    expect_refused({"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000",
                    "--app2", "app1.bin", "--app2-addr", "0x11005000", "--third", "third.hex", "--third-addr", "0"},
                   1, {"vantrel_image: error: third image file 'third.hex' holds Intel HEX lines but is not an Intel "
                       "HEX file: line 1: a record starts with ':', this line starts with ';'; give --third-format "
                       "ihex to read it as Intel HEX"});
}

// The third image holds data: text there is packed byte for byte, as the
// twelve-argument packer packs it, with one note on standard error.
TEST_F(FirmwarePack, ATextThirdImageIsPackedAsData) {
    s_.write("boot2.bin", random_bytes(26, 3000));
    s_.write("app1.bin", random_bytes(27, 5000));
    s_.write("app2.bin", random_bytes(28, 6000));
    // The last column is the encoding's name in the note. Plain ASCII is called UTF-8, and text in
    // one of the old encodings gets a single joint name, as its bytes do not say which it is.
    const struct {
        const char* name;
        std::string text;
        const char* encoding;
    } cases[] = {
        {"English", "Release notes\n\nThis build fixes the boot delay.\n", "UTF-8"},
        {"GBK Chinese", gbk_text(), "Latin-1, GBK or Shift-JIS"},
        {"UTF-16LE with a mark", wide_text("calibration\r\n", 2, false, true), "UTF-16LE"},
        {"UTF-16BE Chinese without one", utf16_cjk_text(true), "UTF-16BE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_.write("third.txt", c.text);
        ASSERT_EQ(run_tool(s_, {"boot2.bin", "app1.bin", "11003000", "1", "app2.bin", "11005000", "1", "third.txt",
                                "0", "0", "packer.img", "1"})
                      .status,
                  0);
        const RunResult run =
            run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr",
                           "0x11003000", "--app2", "app2.bin", "--app2-addr", "0x11005000", "--third", "third.txt",
                           "--third-addr", "0"});
        ASSERT_EQ(run.status, 0) << run.err;
        // Compared whole, so there is exactly one note and no other message. Success with a note,
        // where APP1 and APP2 would be refused, is what sets this slot apart.
        EXPECT_EQ(run.err, std::string("vantrel_image: note: third image file 'third.txt' looks like ") + c.encoding +
                               " text; the third image is data, so it is packed byte for byte\n");
        EXPECT_TRUE(contains(run.out, "third image  third.txt, raw (from the file's content)")) << run.out;
        EXPECT_TRUE(s_.read("out.img") == s_.read("packer.img")) << "the text, byte for byte";
    }
    // Named raw, it is packed without a word.
    const RunResult named = run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "app1.bin",
                                           "--app1-addr", "0x11003000", "--app2", "app2.bin", "--app2-addr",
                                           "0x11005000", "--third", "third.txt", "--third-addr", "0",
                                           "--third-format", "raw"});
    // third.txt and packer.img are still those of the last row, UTF-16BE text that drew a note a
    // moment ago. Naming the format must silence the note and leave the image the same.
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err, "");
    EXPECT_TRUE(s_.read("out.img") == s_.read("packer.img"));
}

// What only looks like text is packed as the program it is, without a word.
TEST_F(FirmwarePack, PrintableProgramsAndTablesArePackedRaw) {
    s_.write("boot2.bin", random_bytes(29, 3000));
    // Each row could be taken for text: a single letter, instructions with printable bytes, and
    // tables whose small values sit beside zero bytes as characters do in UTF-16 and UTF-32.
    // Refusing them would turn away real programs, so neither an error nor a note is allowed.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"one byte 'A'", "A"},
        {"Thumb movs rN, #0", thumb_movs(false)},
        {"Thumb movs with printable immediates", thumb_movs(true)},
        {"a uint16 table of 0x20 to 0x7E", printable_value_table(2)},
        {"a uint32 table of 0x20 to 0x7E", printable_value_table(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_.write("app1.bin", c.bytes);
        ASSERT_EQ(run_tool(s_, {"boot2.bin", "app1.bin", "11003000", "1", "unused2", "0", "0", "unused3", "0", "0",
                                "packer.img", "0"})
                      .status,
                  0);
        const RunResult run = run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "app1.bin",
                                             "--app1-addr", "0x11003000"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(contains(run.out, "APP1  app1.bin, raw (from the file's content)")) << run.out;
        EXPECT_TRUE(s_.read("out.img") == s_.read("packer.img"));
    }
}

// A format option says what an input is: raw packs the bytes whatever they
// look like, byte for byte as the positional packer does; a named format is
// read as that format or refused.
TEST_F(FirmwarePack, AFormatOptionSaysWhatAnInputIs) {
    const std::string hex_text = ":020000041100E9\r\n:0830000000000120093000115D\r\n:00000001FF\r\n";
    // Printable ASCII with a line ending and a tab: without a format option it is refused as text,
    // as a later call in this test confirms.
    const std::string looks_like_text = "ABCDEFGH ijklmnop 0123456789 :;<=>?@ [\\]^_` {|}~\r\n\t";
    s_.write("boot2.bin", random_bytes(24, 3000));
    s_.write("program.bin", looks_like_text);
    s_.write("app1.hex", hex_text);
    s_.write("wide.hex", wide_text(hex_text, 2, false, true));
    // The first byte is fixed because a message below quotes it as 0x01; a random one could also
    // be a colon or something printable and change the wording.
    s_.write("binary.bin", random_bytes(25, 100).replace(0, 1, "\x01"));
    s_.write("out.img", kPrevious);

    ASSERT_EQ(run_tool(s_, {"boot2.bin", "program.bin", "11003000", "1", "unused2", "0", "0", "unused3", "0", "0",
                            "packer.img", "0"})
                  .status,
              0);
    const RunResult raw = run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "program.bin",
                                         "--app1-format", "raw", "--app1-addr", "0x11003000"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.err, "");
    EXPECT_TRUE(s_.read("out.img") == s_.read("packer.img")) << "the text-like program, byte for byte";
    EXPECT_TRUE(contains(raw.out, "APP1  program.bin, raw (from --app1-format), address from --app1-addr")) << raw.out;
    // An option speaks for its own input alone: boot2's format is still told by its content
    // although APP1's was named.
    EXPECT_TRUE(contains(raw.out, "boot2  boot2.bin, raw (from the file's content)")) << raw.out;

    // The same with a text boot2, and in the JSON.
    s_.write("boot2.txt", looks_like_text);
    const RunResult json = run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.txt", "--boot2-format=raw",
                                          "--app1", "program.bin", "--app1-format=raw", "--app1-addr", "0x11003000",
                                          "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json inputs = nlohmann::json::parse(json.out, nullptr, false)["inputs"];
    // APP2 and the third image have no entries when they are not given, so just boot2 and APP1 are
    // listed.
    ASSERT_EQ(inputs.size(), 2u) << json.out;
    for (const nlohmann::json& input : inputs) {
        EXPECT_EQ(input["format"], "raw") << input.dump();
        EXPECT_EQ(input["format_from"], "option") << input.dump();
    }

    // Named formats: read as named, or refused with the option named.
    const RunResult as_hex = run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "app1.hex",
                                            "--app1-format", "ihex", "--dry-run"});
    ASSERT_EQ(as_hex.status, 0) << as_hex.err;
    EXPECT_TRUE(contains(as_hex.out, "APP1  app1.hex, Intel HEX (from --app1-format), address from the file"))
        << as_hex.out;
    const RunResult told = run_image(s_, {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1", "app1.hex",
                                          "--app1-format", "auto", "--dry-run"});
    ASSERT_EQ(told.status, 0) << told.err;
    // With auto the outcome is the same as without the option, down to the map naming the content
    // as the source of the format.
    EXPECT_TRUE(contains(told.out, "APP1  app1.hex, Intel HEX (from the file's content)")) << told.out;

    const std::vector<std::string> line = {"pack", "-o", "out.img", "--boot2", "boot2.bin", "--app1-addr", "0x11003000"};
    auto with = [&line](std::vector<std::string> more) {
        // The common words go in front, so each call states no more than the input and its format.
        // The address is always present, which keeps a missing one from being the reason for a
        // refusal.
        more.insert(more.begin(), line.begin(), line.end());
        return more;
    };
    // A named format is binding: a valid HEX file called ELF is refused, not quietly read as what
    // it is. The message repeats the option, as that is the likely mistake.
    expect_refused(with({"--app1", "app1.hex", "--app1-format", "elf"}), 1,
                   {"vantrel_image: error: app1.hex: offset 0x00000000: not an ELF file: it does not start with 7F 45 4C 46 "
                    "(read as ELF: --app1-format elf)"});
    expect_refused(with({"--app1", "binary.bin", "--app1-format", "ihex"}), 1,
                   {"vantrel_image: error: binary.bin: line 1: a record starts with ':', this line starts with byte "
                    "0x01 (read as Intel HEX: --app1-format ihex)"});
    expect_refused(with({"--app1", "program.bin", "--app1-format", "ihex"}), 1,
                   {"program.bin: line 1: a record starts with ':', this line starts with 'A'"});
    // Naming the format does not make wide text readable. The advice is different from that of the
    // unnamed case: it asks for another encoding and does not offer raw.
    expect_refused(with({"--app1", "wide.hex", "--app1-format", "ihex"}), 1,
                   {"vantrel_image: error: APP1 file 'wide.hex' is UTF-16LE text; Intel HEX is read only as ASCII or "
                    "UTF-8: save it as that"});
    expect_refused(with({"--app1", "program.bin"}), 1, {"APP1 file 'program.bin' is a text file, not a program"});
    // The format's name is ihex; hex is refused as a mistake of the command line, status 2, with
    // the accepted names listed.
    expect_refused(with({"--app1", "program.bin", "--app1-format", "hex"}), 2,
                   {"vantrel_image: error: --app1-format 'hex' is not a format: raw, elf, ihex, srec or auto"});
}

}  // namespace

}  // namespace vantrel
