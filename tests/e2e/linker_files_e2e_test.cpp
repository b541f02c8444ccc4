// The programs given the linker's own files where they expect something else.
// The twelve-argument packer stores an ELF, Intel HEX or S-record file byte
// for byte as before (console, status and image exactly as the model of a raw
// file says) with one warning line each on standard error, written when it
// first looks at the input: a run that the layout refuses still has it. A
// file that takes no part is not looked at. The inspector names a file that
// cannot be a download image at all and points to vantrel_image pack, with
// status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"
#include "firmware_fixture.h"

namespace vantrel {

namespace {

// A linker's format as the warning names it, and what objcopy must be told
// to read it.
struct LinkerFormat {
    const char* name;
    const char* objcopy_input;
};
const LinkerFormat kElf{"ELF", ""};
const LinkerFormat kHex{"Intel HEX", "-I ihex "};
const LinkerFormat kSrec{"S-record", "-I srec "};

std::string warning(const std::string& path, const LinkerFormat& format) {
    const std::string binary = path.substr(0, path.rfind('.')) + ".bin";
    const std::string name = format.name;
    return "vantrel_bootloader2_tool: warning: " + path + " is an " + name +
           " file; it is stored byte for byte, not as the program it holds. Pack it with 'vantrel_image pack', "
           "which reads " + name + " files, or convert it first: 'objcopy " + format.objcopy_input + "-O binary " +
           path + " " + binary + "'\n";
}

struct PackerCase {
    const char* name;
    std::vector<std::string> args;
    Files files;
    std::string err;
};

TEST(PackerLinkerFiles, StoredAsBeforeWithOneWarningEach) {
    SKIP_WITHOUT_TOOLCHAIN();
    const std::string boot2(6000, 'b');
    std::vector<PackerCase> cases = {
        {"ELF APP1 and Intel HEX APP2",
         {"boot2.bin", "app1.elf", "0x11003000", "1", "app2.hex", "0x11040000", "1", "third.bin", "0", "1",
          "out.bin", "1"},
         {{"boot2.bin", boot2},
          {"app1.elf", firmware_file("xip_app1.elf")},
          {"app2.hex", firmware_file("xip_app2.hex")},
          {"third.bin", std::string(300, 't')}},
         warning("app1.elf", kElf) + warning("app2.hex", kHex)},
        {"Intel HEX boot2, ELF third image",
         {"boot2.hex", "app1.bin", "0x11003000", "1", "app2.bin", "0x11040000", "1", "third.elf", "0", "1",
          "out.bin", "1"},
         {{"boot2.hex", firmware_file("ram.hex")},
          {"app1.bin", firmware_file("xip_app1.bin")},
          {"app2.bin", std::string(5000, 'a')},
          {"third.elf", firmware_file("xip_third.elf")}},
         warning("boot2.hex", kHex) + warning("third.elf", kElf)},
        {"one program: APP2 is not read, so not looked at",
         {"boot2.bin", "app1.hex", "0x11003000", "1", "app2.elf", "0", "1", "third.elf", "0", "1", "out.bin", "0"},
         {{"boot2.bin", boot2},
          {"app1.hex", firmware_file("xip_app1.hex")},
          {"app2.elf", firmware_file("xip_app2.elf")},
          {"third.elf", firmware_file("xip_app2.elf")}},
         warning("app1.hex", kHex)},
        {"raw files: nothing on standard error",
         {"boot2.bin", "app1.bin", "0x11003000", "1", "app2.bin", "0x11040000", "1", "third.bin", "0", "1",
          "out.bin", "1"},
         {{"boot2.bin", boot2},
          {"app1.bin", firmware_file("xip_app1.bin")},
          {"app2.bin", firmware_file("xip_app2.bin")},
          {"third.bin", std::string(300, 't')}},
         ""},
    };
#ifdef VANTREL_FIRMWARE_SREC
    cases.push_back(
        {"S-record boot2 and APP1, Intel HEX APP2, ELF third image: each named as what it is",
         {"boot2.srec", "app1.s19", "0x11003000", "2", "app2.hex", "0x11040000", "1", "third.elf", "0", "1",
          "out.bin", "1"},
         {{"boot2.srec", firmware_file("ram.srec")},
          {"app1.s19", firmware_file("xip_app1.srec")},
          {"app2.hex", firmware_file("xip_app2.hex")},
          {"third.elf", firmware_file("xip_third.elf")}},
         warning("boot2.srec", kSrec) + warning("app1.s19", kSrec) + warning("app2.hex", kHex) +
             warning("third.elf", kElf)});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        for (const auto& [name, bytes] : c.files) s.write(name, bytes);
        const RunResult run = run_tool(s, c.args);
        const ModelResult expected = model_pack(c.args, c.files);
        ASSERT_TRUE(expected.writes_image);
        EXPECT_EQ(run.status, expected.status);
        EXPECT_EQ(without_tool_name(run.out), expected.console);
        EXPECT_FALSE(run.bare_line_feed);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(s.read("out.bin") == expected.image) << "the image differs from the one of the same raw bytes";
    }
}

// The warning comes when an input is first looked at, before the layout is
// planned: a boot2 that is an ELF file far larger than its 0x2000 bytes is
// refused as too large, and the run says that it is an ELF file. Standard
// output and the status are those of the same run with raw files of the
// same names and sizes in their place.
TEST(PackerLinkerFiles, WarnedOfBeforeTheLayoutRefusesTheRun) {
    SKIP_WITHOUT_TOOLCHAIN();
    std::vector<PackerCase> cases = {
        {"an ELF boot2 is too large",
         {"boot2.elf", "app1.bin", "0x11003000", "1", "app2.hex", "0", "1", "third.bin", "0", "1", "out.bin", "0"},
         {{"boot2.elf", firmware_file("ram.elf")},
          {"app1.bin", firmware_file("xip_app1.bin")},
          {"app2.hex", firmware_file("xip_app2.hex")}},
         warning("boot2.elf", kElf)},
        {"APP1's load address is refused: boot2 and APP1 were looked at",
         {"boot2.hex", "app1.elf", "0x11004000", "1", "app2.bin", "0", "1", "third.bin", "0", "1", "out.bin", "0"},
         {{"boot2.hex", firmware_file("ram.hex")}, {"app1.elf", firmware_file("xip_app1.elf")}},
         warning("boot2.hex", kHex) + warning("app1.elf", kElf)},
        {"the third image's load address is refused: all four were looked at",
         {"boot2.bin", "app1.hex", "0x11003000", "1", "app2.elf", "0x11040000", "1", "third.elf", "0x11041000", "1",
          "out.bin", "1"},
         {{"boot2.bin", std::string(6000, 'b')},
          {"app1.hex", firmware_file("xip_app1.hex")},
          {"app2.elf", firmware_file("xip_app2.elf")},
          {"third.elf", firmware_file("xip_third.elf")}},
         warning("app1.hex", kHex) + warning("app2.elf", kElf) + warning("third.elf", kElf)},
    };
#ifdef VANTREL_FIRMWARE_SREC
    cases.push_back({"an S-record boot2 is too large",
                     {"boot2.srec", "app1.bin", "0x11003000", "1", "app2.bin", "0", "1", "third.bin", "0", "1",
                      "out.bin", "0"},
                     {{"boot2.srec", firmware_file("ram.srec") + std::string(0x2000, '\n')},
                      {"app1.bin", firmware_file("xip_app1.bin")}},
                     warning("boot2.srec", kSrec)});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch linker;
        for (const auto& [name, bytes] : c.files) linker.write(name, bytes);
        const RunResult run = run_tool(linker, c.args);

        Scratch raw;
        for (const auto& [name, bytes] : c.files) raw.write(name, std::string(bytes.size(), '\xff'));
        const RunResult raw_run = run_tool(raw, c.args);
        ASSERT_EQ(raw_run.status, 255) << raw_run.out;
        ASSERT_EQ(raw_run.err, "");

        EXPECT_EQ(run.status, raw_run.status);
        EXPECT_EQ(run.out, raw_run.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(linker.exists("out.bin"));
    }
}

// What the inspector says of a file that is no download image, after its
// name; the same from vantrel_image_info, vantrel_image info and unpack.
TEST(InspectorLinkerFiles, NamesWhatItWasGivenAndPointsToPack) {
    SKIP_WITHOUT_TOOLCHAIN();
    const std::string kPack = "; to make an image from a program, use 'vantrel_image pack'\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"app1.elf", firmware_file("xip_app1.elf"), " is an ELF executable, not a download image"},
        {"firmware.o", firmware_file("firmware.o"), " is an ELF file, not a download image"},
        {"app1.hex", firmware_file("xip_app1.hex"), " is an Intel HEX file, not a download image"},
        {"notes.txt", std::string(10000, 'x') + "\n", " is a text file, not a download image"},
        {"app1.bin", firmware_file("xip_app1.bin"),
         " has 288 bytes, too few for a download image (its boot message ends at 0x00002100)"},
        {"gap.bin", firmware_file("xip_gap.bin"), " is not a download image: it holds no boot message at 0x00002000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        s.write(c.name, c.bytes);
        const std::vector<std::string> listing = s.listing();
        const std::string why = std::string(c.name) + c.why + kPack;

        const RunResult info = run_image_info(s, {c.name});
        EXPECT_EQ(info.status, 2);
        EXPECT_EQ(info.out, "");
        EXPECT_EQ(info.err, "vantrel_image_info: " + why);

        const RunResult extract = run_image_info(s, {"--json", "--extract", "parts", c.name});
        EXPECT_EQ(extract.status, 2);
        EXPECT_EQ(extract.out, "");
        EXPECT_EQ(extract.err, "vantrel_image_info: " + why);

        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"info", c.name}, {"info", "--json", c.name}, {"unpack", "-d", "parts", c.name}}) {
            const RunResult run = run_image(s, words);
            EXPECT_EQ(run.status, 2) << words[0];
            EXPECT_EQ(run.out, "") << words[0];
            EXPECT_EQ(run.err, "vantrel_image: error: " + why) << words[0];
        }
        EXPECT_EQ(s.listing(), listing) << "nothing extracted";
    }
}

}  // namespace

}  // namespace vantrel
