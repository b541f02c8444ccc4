// vantrel_image layout and pack --check-options, as a build runs them before
// any program exists: their statuses and console bytes, the files layout
// writes (and that a refusal writes none), and that a check opens no file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tool_runner.h"

namespace vantrel {

namespace {

// Ends the expected error text in the cases of status 2, where the command line itself is at
// fault; those of status 1 end after the error line.
const char kTry[] = "Try 'vantrel_image help layout' for more.\n";

// One refusal. The words in `args` go between `layout` and the three file options, and `err` is
// the whole of standard error, compared exactly.
struct LayoutRun {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
};

// Every case asks for all three files, so a refusal that came after any of them had been written
// would be caught.
TEST(LayoutCommand, RefusalsWriteNothing) {
    // The refused addresses sit on the boundaries. APP1 fills at least the sector from 0x11003000,
    // so 0x11004000 is the first address free for APP2. A 4 MiB flash is 0x400000 bytes and ends
    // at 0x113fffff, which puts 0x11400000 one byte outside. From 0x11010000, 0x10001 bytes end at
    // 0x11020001, one byte into the third image; the message gives that size in decimal, 65537.
    const std::vector<LayoutRun> runs = {
        {"APP2 over APP1's first sector",
         {"--app2-addr", "0x11003000"},
         1,
         "vantrel_image: error: --app2-addr 0x11003000 leaves APP1 no room: APP1 starts at 0x11003000, so APP2 may "
         "start at 0x11004000 at the earliest\n"},
        {"third image past a 4 MiB flash",
         {"--app2-addr", "0x11010000", "--third-addr", "0x11400000", "--flash-size", "4M"},
         1,
         "vantrel_image: error: --third-addr 0x11400000 is outside the flash, 0x11000000-0x113fffff as the device "
         "sees it\n"},
        {"APP2's size into the third image",
         {"--app2-addr", "0x11010000", "--third-addr", "0x11020000", "--app2-size", "0x10001"},
         1,
         "vantrel_image: error: --app2-size 65537 from 0x11010000 runs past 0x11020000, where the third image "
         "starts\n"},
        {"a third image without APP2", {"--third-addr", "0x11020000"}, 2,
         std::string("vantrel_image: error: --third-addr needs --app2-addr, the third image follows APP2\n") + kTry},
        {"an address without 0x", {"--app2-addr", "11010000"}, 2,
         std::string("vantrel_image: error: --app2-addr '11010000' is not hexadecimal: an address is 0x and "
                     "hexadecimal digits (or 0); did you mean 0x11010000?\n") +
             kTry},
        {"a pack option", {"--app2-status", "2"}, 2,
         std::string("vantrel_image: error: unknown option --app2-status for layout\n") + kTry},
    };
    for (const LayoutRun& run : runs) {
        SCOPED_TRACE(run.name);
        // Constructed anew for each case, so the checks for files below concern this run alone.
        Scratch s;
        std::vector<std::string> args = {"layout"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        // The file options come last and in the `--name=file` form; the test below passes
        // `--header` and its file as two words.
        for (const char* file : {"--linker-script=flash.ld", "--header=flash.h", "--cmake=flash.cmake"})
            args.push_back(file);
        const RunResult result = run_image(s, args);
        EXPECT_EQ(result.status, run.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, run.err);
        for (const char* file : {"flash.ld", "flash.h", "flash.cmake"}) EXPECT_FALSE(s.exists(file)) << file;
    }
}

// Asks for the header alone: the table must appear on standard output as well, and no linker
// script may be written.
TEST(LayoutCommand, WritesTheFilesAskedForAndPrintsTheRegions) {
    Scratch s;
    // The header exists beforehand, so status 0 also shows that layout accepts a file that is
    // already there.
    s.write("flash.h", "an older header");
    const RunResult result =
        run_image(s, {"layout", "--app2-addr", "0x11040000", "--app1-size", "64K", "--header", "flash.h"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // APP1 has the 64K given: 0x11003000 + 0x10000 - 1 = 0x11012fff. APP2 has no size given and
    // runs to the end of the flash: 0x12000000 - 0x11040000 = 16515072 bytes. With no
    // `--flash-size` the flash counts as 16 MiB. The sector at 0x11002000, between BOOT2 and APP1,
    // belongs to no row.
    EXPECT_EQ(result.out,
              "Region         First       Last        Length\n"
              "VANTREL_BOOT2  0x11000000  0x11001fff  8192\n"
              "VANTREL_APP1   0x11003000  0x11012fff  65536\n"
              "VANTREL_APP2   0x11040000  0x11ffffff  16515072\n"
              "Flash          0x11000000  0x11ffffff  16777216\n");
    const std::string header = s.read("flash.h");
    EXPECT_NE(header.find("#define VANTREL_APP1_SIZE 65536  /* the size given for it */\n"), std::string::npos);
    // The space after the number is part of the match, so a longer number with the same beginning
    // would not pass.
    EXPECT_NE(header.find("#define VANTREL_APP2_ADDRESS 0x11040000 "), std::string::npos);
    // No third address was given, so the header must not define anything for a third image.
    EXPECT_EQ(header.find("VANTREL_THIRD"), std::string::npos);
    EXPECT_FALSE(s.exists("flash.ld"));
}

// One option check. `args` follow the words that all cases share, and `err` is compared whole, so
// an accepted case with an empty `err` must stay silent.
struct CheckRun {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
};

// Nothing named exists: a check that opened a file would say so.
TEST(PackCheckOptions, RefusesWhatNoInputCouldPutRight) {
    const std::string try_pack = "Try 'vantrel_image help pack' for more.\n";
    const std::vector<CheckRun> runs = {
        {"accepted", {"--app2", "app2.elf", "--app2-addr", "0x11010000"}, 0, ""},
        {"an ELF APP2 may carry its own address", {"--app2", "app2.elf", "--third", "t.bin", "--third-addr",
                                                   "0x11004000"}, 0, ""},
        {"a raw third image without its address", {"--app2", "app2.elf", "--third", "t.bin", "--third-format", "raw"},
         2,
         "vantrel_image: error: --third needs --third-addr: third image file 't.bin' is a raw binary, which carries "
         "no load address\n" + try_pack},
        {"an XIP APP1 elsewhere", {"--app1-addr", "0x11004000"}, 1,
         "vantrel_image: error: --app1-addr: APP1 load address 0x11004000 is an XIP address other than 0x11003000, "
         "where APP1 is stored\n"},
        {"an XIP APP1 elsewhere, APP2's address unknown", {"--app1-addr", "0x11004000", "--app2", "app2.elf"}, 1,
         "vantrel_image: error: --app1-addr: APP1 load address 0x11004000 is an XIP address other than 0x11003000, "
         "where APP1 is stored\n"},
        {"APP2 on APP1's first sector", {"--app2", "app2.elf", "--app2-addr", "0x11003000"}, 1,
         "vantrel_image: error: --app2-addr: APP2 load address 0x11003000 is an XIP address before the end of APP1, "
         "which ends at 0x11004000\n"},
        {"a status above 255", {"--app2", "app2.elf", "--app2-status", "256"}, 2,
         "vantrel_image: error: --app2-status '256' is above 255\n" + try_pack},
    };
    for (const CheckRun& run : runs) {
        SCOPED_TRACE(run.name);
        Scratch s;
        // These words name an output, BOOT2 and APP1, so each case adds only what it is about. The
        // output name is there to show that even an accepted check writes no image.
        std::vector<std::string> args = {"pack", "--check-options", "-o", "flash.bin", "--boot2", "boot2.elf",
                                         "--app1", "app1.elf"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        const RunResult result = run_image(s, args);
        EXPECT_EQ(result.status, run.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, run.err);
        EXPECT_FALSE(s.exists("flash.bin"));
    }
}

}  // namespace

}  // namespace vantrel
