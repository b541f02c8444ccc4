// The programs given the linker's own files where they expect something else.
// The twelve-argument packer stores an ELF executable or an Intel HEX file
// byte for byte as before (console, status and image exactly as the model of a
// raw file says) with one warning line each on standard error; a file that
// is not read is not looked at. The inspector names a file that cannot be a
// download image at all and points to vantrel_image pack, with status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/image_model.h"
#include "e2e/tool_runner.h"
#include "firmware_fixture.h"

namespace {

std::string warning(const std::string& path, bool elf) {
    const std::string binary = path.substr(0, path.rfind('.')) + ".bin";
    return "vantrel_bootloader2_tool: warning: " + path + " is " + (elf ? "an ELF executable" : "an Intel HEX file") +
           "; it is stored byte for byte, not as the program it holds. Pack it with 'vantrel_image pack', which "
           "reads " +
           (elf ? "ELF" : "Intel HEX") + " files, or convert it first: 'objcopy " + (elf ? "" : "-I ihex ") +
           "-O binary " + path + " " + binary + "'\n";
}

TEST(PackerLinkerFiles, StoredAsBeforeWithOneWarningEach) {
    SKIP_WITHOUT_TOOLCHAIN();
    const std::string boot2(6000, 'b');
    const struct {
        const char* name;
        std::vector<std::string> args;
        Files files;
        std::string err;
    } cases[] = {
        {"ELF APP1 and Intel HEX APP2",
         {"boot2.bin", "app1.elf", "0x11003000", "1", "app2.hex", "0x11040000", "1", "third.bin", "0", "1",
          "out.bin", "1"},
         {{"boot2.bin", boot2},
          {"app1.elf", firmware_file("xip_app1.elf")},
          {"app2.hex", firmware_file("xip_app2.hex")},
          {"third.bin", std::string(300, 't')}},
         warning("app1.elf", true) + warning("app2.hex", false)},
        {"Intel HEX boot2, ELF third image",
         {"boot2.hex", "app1.bin", "0x11003000", "1", "app2.bin", "0x11040000", "1", "third.elf", "0", "1",
          "out.bin", "1"},
         {{"boot2.hex", firmware_file("ram.hex")},
          {"app1.bin", firmware_file("xip_app1.bin")},
          {"app2.bin", std::string(5000, 'a')},
          {"third.elf", firmware_file("xip_third.elf")}},
         warning("boot2.hex", false) + warning("third.elf", true)},
        {"one program: APP2 is not read, so not looked at",
         {"boot2.bin", "app1.hex", "0x11003000", "1", "app2.elf", "0", "1", "third.elf", "0", "1", "out.bin", "0"},
         {{"boot2.bin", boot2},
          {"app1.hex", firmware_file("xip_app1.hex")},
          {"app2.elf", firmware_file("xip_app2.elf")},
          {"third.elf", firmware_file("xip_app2.elf")}},
         warning("app1.hex", false)},
        {"raw files: nothing on standard error",
         {"boot2.bin", "app1.bin", "0x11003000", "1", "app2.bin", "0x11040000", "1", "third.bin", "0", "1",
          "out.bin", "1"},
         {{"boot2.bin", boot2},
          {"app1.bin", firmware_file("xip_app1.bin")},
          {"app2.bin", firmware_file("xip_app2.bin")},
          {"third.bin", std::string(300, 't')}},
         ""},
    };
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
