// The usual link slip, initialised data placed `> RAM` with no `AT > FLASH`,
// in every program of a pack: one refusal that names each file once with
// its section and the fix, and no hint to read the file as another format.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"
#include "format/elf_builder.h"

namespace vantrel {

namespace {

// A program at `flash` whose .data runs from `ram` and, unless `load` says
// where in flash, also loads there.
BuiltElf program(uint32_t flash, uint32_t ram, uint32_t load = 0) {
    TestElf elf;
    elf.sections = {
        {".vectors", kProgBits, kAlloc, flash, byte_run(8, 0x10)},
        {".text", kProgBits, kAlloc | 4, flash + 8, byte_run(24, 0x40)},
        {".data", kProgBits, kAlloc | 1, ram, byte_run(12, 0x80)},
    };
    elf.segments = {{kLoad, flash, flash, 0, 2, 0}, {kLoad, load ? load : ram, ram, 2, 1, 0}};
    return build_elf(elf);
}

std::string bytes_of(const BuiltElf& elf) {
    return std::string(elf.bytes.begin(), elf.bytes.end());
}

// The offset of .data's section header, where the fault stands.
const uint64_t kDataHeader = program(0x11003000, 0x20001000).section_header(3);

std::string slip(const std::string& file, uint32_t flash, uint32_t ram) {
    char range[64];
    std::snprintf(range, sizeof range, "0x%08x-0x%08x", flash, ram + 11);
    char run[16];
    std::snprintf(run, sizeof run, "0x%08x", ram);
    char header[16];
    std::snprintf(header, sizeof header, "0x%08llx", static_cast<unsigned long long>(kDataHeader));
    return file + ": offset " + header + ": section 3 (.data) is data linked to run from " + run +
           " with no load address in flash, so the contents spread over " + range +
           " (from section 1 (.vectors) to section 3 (.data)); give .data a load address in flash in the linker "
           "script (> RAM AT > FLASH)";
}

TEST(LinkedData, EachProgramWithTheSlipNamedOnceWithItsFix) {
    Scratch s;
    s.write("boot2.bin", std::string(100, 'b'));
    s.write("app1.elf", bytes_of(program(0x11003000, 0x20001000)));
    s.write("app2.elf", bytes_of(program(0x11010000, 0x20005000)));
    s.write("good.elf", bytes_of(program(0x11010000, 0x20005000, 0x11010020)));
    const std::vector<std::string> pack = {"pack", "-o", "flash.bin", "--boot2", "boot2.bin", "--app1", "app1.elf"};

    std::vector<std::string> both = pack;
    both.insert(both.end(), {"--app2", "app2.elf"});
    const RunResult refused = run_image(s, both);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "vantrel_image: error: " + slip("app1.elf", 0x11003000, 0x20001000) + "; " +
                               slip("app2.elf", 0x11010000, 0x20005000) + "\n");
    EXPECT_FALSE(s.exists("flash.bin"));

    // One program right: the other alone is named.
    std::vector<std::string> one = pack;
    one.insert(one.end(), {"--app2", "good.elf"});
    const RunResult alone = run_image(s, one);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err, "vantrel_image: error: " + slip("app1.elf", 0x11003000, 0x20001000) + "\n");
}

}  // namespace

}  // namespace vantrel
