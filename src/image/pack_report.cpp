// What pack tells on standard output: a short map of the image it packed, or
// the inspector's JSON object for the finished image.
#include "image/pack_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "format/image_inspection.h"
#include "image_info/image_info_json.h"

namespace {

void appendf(std::string& out, const char* format, ...) {
    // One call adds at most 511 characters, since vsnprintf cuts the text to fit and ends it with
    // a null. region() therefore appends its content, which can hold a path, outside this buffer.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// The address column: the load address, or blank for parts that have none.
void region(std::string& out, uint64_t offset, uint64_t length, const char* address, const std::string& content) {
    // The address is padded to ten characters, the width of "0x" and eight digits, so a row with
    // an empty address keeps its content in the same column.
    appendf(out, "  0x%08" PRIx64 "  0x%08" PRIx64 "  %-10s  ", offset, length, address);
    out += content;
    out += '\n';
}

std::string hex_address(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", address);
    return text;
}

void fill_sectors(std::string& out, uint64_t offset, uint32_t sectors) {
    if (sectors == 0) return;
    // One factor is widened first, so the product is computed in 64 bits and not cut to 32.
    region(out, offset, uint64_t{kSectorSize} * sectors, "",
           "0xFF, " + std::to_string(sectors) + (sectors == 1 ? " fill sector" : " fill sectors"));
}

std::string sector_count(uint32_t sectors) {
    return std::to_string(sectors) + (sectors == 1 ? " sector" : " sectors");
}

std::string placement(uint32_t load_address) {
    return is_xip_address(load_address) ? "XIP" : "not XIP";
}

// A program's line: its file, sectors and the words of its entry.
void program(std::string& out, const char* name, const PackedInput& input, uint64_t offset, uint32_t size,
             uint32_t sectors, const PARAM_UNIT& unit) {
    const char* status = status_name(unit.Status);
    char words[128];
    // A status without a name gives a null pointer, which must not reach %s, so "?" is printed
    // beside the number.
    std::snprintf(words, sizeof words, ", Status %u (%s), SoftVer 0x%04x, ACheck 0x%08x", unit.Status,
                  status ? status : "?", unit.SoftVer, unit.ACheck);
    region(out, offset, size, hex_address(input.load_address).c_str(),
           std::string(name) + "  " + input.path + ", " + sector_count(sectors) + ", " + placement(input.load_address) +
               words);
}

}  // namespace

// Rows are added in the order boot2, boot message, APP1, fill, APP2, fill, third image. Offsets
// and sector counts come from the plan, byte lengths from `sizes`, and paths and load addresses
// from the options, so all of them must describe the same packing.
std::string render_pack_map(const PackOptions& options, const LayoutInput& sizes, const LayoutPlan& plan,
                            const sBOOT_MESSAGE& record) {
    std::string out;
    appendf(out, "%s: %" PRIu64 " bytes (0x%08" PRIx64 "), %s\n", options.output.c_str(), plan.all_size, plan.all_size,
            sizes.two_programs ? "two programs" : "one program");
    out += "  Offset      Length      Address     Content\n";
    region(out, kBoot2Offset, sizes.bin_size0, "", "boot2  " + options.boot2);
    char seal[64];
    std::snprintf(seal, sizeof seal, "boot message, ParamCrc32 0x%08x", record.ParamCrc32);
    region(out, kBootMessageOffset, kBootMessageSize, "", seal);
    program(out, "APP1", options.app1, plan.app1_offset, sizes.bin_size1, plan.sectorCNT1, record.ParamUnit[0]);
    // With one program the map ends here, and the APP2 and third image fields of the options and
    // plan are not read.
    if (!sizes.two_programs) return out;

    // The plan gives where APP2 starts, not where the fill does, so the start is counted back:
    // with a fillCNT of 3 the run begins three sectors before app2_offset. A count of 0 adds no
    // row.
    fill_sectors(out, plan.app2_offset - uint64_t{kSectorSize} * plan.fillCNT, plan.fillCNT);
    program(out, "APP2", options.app2, plan.app2_offset, sizes.bin_size2, plan.sectorCNT2, record.ParamUnit[1]);
    fill_sectors(out, plan.third_offset - uint64_t{kSectorSize} * plan.fillCNT1, plan.fillCNT1);
    // The fill above is listed even when there is no third image. This row is built without
    // program(), which needs a unit of the boot message for its status and check words.
    if (options.third.given)
        region(out, plan.third_offset, sizes.bin_size3, hex_address(options.third.load_address).c_str(),
               "third image  " + options.third.path + ", " + sector_count(plan.sectorCNT3) + ", " +
                   placement(options.third.load_address) + ", not in the boot message");
    return out;
}

std::string render_pack_json(const std::string& output, const uint8_t* image, size_t size) {
    // Nothing is taken from the plan or the options: the values are read back out of the image, so
    // all `size` bytes must be final before this call.
    return render_json(inspect_image(image, size), output, nullptr);
}
