// What pack tells on standard output: a short map of the image it packed, or
// the inspector's JSON object for the finished image with the inputs added.
#include "report/pack_report.h"

#include <cinttypes>

#include "format/image_inspection.h"
#include "report/image_identity_report.h"
#include "report/inspection_json.h"
#include "report/json_writer.h"
#include "report/report_document.h"
#include "report/shown_text.h"
#include "report/text_format.h"
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

// Turns the outcome of a pack into text: a table of the image's regions for a person, or a JSON
// object for a program. render_pack_map follows the layout plan in offset order and writes its
// rows through region, while program, fill_sectors and padding shape particular kinds of row.
// render_pack_json inspects the finished bytes instead of reading the plan, then lets write_inputs
// add the files they came from. Both work from the same PackedFile entries, indexed by InputSlot,
// and hand back a string without printing it.
const char* address_source_name(AddressSource source) {
    switch (source) {
    case AddressSource::File:
        return "file";
    case AddressSource::Image:
        return "image";
    case AddressSource::Option:
        break;
    }
    return "option";
}


namespace {

// The address column: the load address, or blank for parts that have none.
void region(std::string& out, uint64_t offset, uint64_t length, const char* address, const std::string& content) {
    // The address is padded to ten columns, so a row with an empty address keeps the content
    // column in line. The content is appended as it is, outside the format string.
    appendf(out, "  " HEX32 "  " HEX32 "  %-10s  ", offset, length, address);
    out += content;
    out += '\n';
}

// The callers pass a start that lies `sectors` whole sectors before the next region. A count of
// zero writes no row, and the length is multiplied as uint64_t so that it is not cut to 32 bits.
void fill_sectors(std::string& out, uint64_t offset, uint32_t sectors) {
    if (sectors == 0) return;
    region(out, offset, uint64_t{kSectorSize} * sectors, "",
           "0xFF, " + count_of(sectors, "fill sector"));
}

std::string sector_count(uint32_t sectors) {
    return count_of(sectors, "sector");
}

std::string placement(uint32_t load_address) {
    return is_xip_address(load_address) ? "XIP" : "not XIP";
}

// "app1.elf, ELF (from the file's content), address from the file": the file,
// its format and where that came from and, for an input with a load address,
// where that came from.
std::string file_words(InputSlot slot, const PackedFile& file, const PackMapWords& options) {
    // shown() escapes control bytes, so a newline in a file name cannot split the row.
    std::string words = shown(file.path) + ", " + file_format_name(file.format) + " (from " +
                        (file.format_named ? options.format_from[slot] : "the file's content") + ")";
    // Inputs without a load address end here. An address found in such a file is still printed,
    // marked as unused, so that nobody takes it for the place the part runs from.
    if (!file.has_load_address) {
        if (file.has_file_address)
            words += ", linked at " + hex32(file.file_address) + " (not used: boot2 stands at 0x0)";
        return words;
    }
    if (file.address_from == AddressSource::File) return words + ", address from the file";
    if (file.address_from == AddressSource::Image) return words + ", address from the image";
    words += ", address from " + options.address_from[slot];
    // With an option of 0x2000, a file linked at 0x2000 gets "as linked"; one linked at 0x3000 has
    // that address named, so the difference shows.
    if (file.has_file_address)
        words +=
            file.file_address == file.load_address ? ", as linked" : ", linked at " + hex32(file.file_address);
    return words;
}

// A program's line: its file, sectors and the words of its entry.
void program(std::string& out, const char* name, InputSlot slot, const PackedFile& file, uint64_t offset,
             uint32_t sectors, const PARAM_UNIT& unit, const PackMapWords& words) {
    // status_name can return null for a value it has no name for; the row then shows "?" beside
    // the number.
    const char* status = status_name(unit.Status);
    // The length column holds the packed bytes, not the whole sectors they take up; the sector
    // count stands in the content.
    region(out, offset, file.size, hex32(file.load_address).c_str(),
           std::string(name) + "  " + file_words(slot, file, words) + ", " + sector_count(sectors) + ", " +
               placement(file.load_address) + ", Status " + std::to_string(unit.Status) + " (" +
               (status ? status : "?") + "), SoftVer " + hex16(unit.SoftVer) + ", ACheck " +
               hex32(unit.ACheck));
}

// Indexed by InputSlot, so the names must stay in slot order.
const char* const kInputName[kInputSlotCount] = {"boot2", "app1", "app2", "third"};

// The "inputs" member: an object for each input that takes part, in image order.
void write_inputs(JsonWriter& json, const PackedFiles& files) {
    json.begin_array("inputs");
    for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
        const PackedFile& file = files[slot];
        if (!file.present) continue;
        json.begin_object();
        json.string("input", kInputName[slot]);
        json.string("path", file.path);
        json.string("format", file_format_name(file.format));
        json.string("format_from", file.format_named ? "option" : "content");
        json.number("size", file.size);
        // Size and digest of the input file are written only once it was read whole; otherwise
        // both members are left out.
        if (file.digested) {
            json.number("file_size", file.file_size);
            json.string("sha256", sha256_hex(file.file_sha256));
        }
        json.optional_number("file_address", file.has_file_address, file.file_address);
        if (file.has_load_address) {
            json.number("load_address", file.load_address);
            json.string("address_from", address_source_name(file.address_from));
        }
        json.end_object();
    }
    json.end_array();
}

// The padding --pad-to adds after the layout's last region.
void padding(std::string& out, const PackedImage& output, uint64_t all_size, const PackMapWords& words) {
    if (output.size > all_size)
        region(out, all_size, output.size - all_size, "", "0xFF, padding up to " + words.padding_to);
}

}  // namespace

std::string render_pack_map(const PackedImage& output, const PackedFiles& files, const LayoutInput& sizes,
                            const LayoutPlan& plan, const sBOOT_MESSAGE& record, const PackMapWords& words) {
    std::string out;
    appendf(out, "%s: %" PRIu64 " bytes (" HEX32 "), %s", shown(output.path).c_str(), output.size, output.size,
            sizes.two_programs ? "two programs" : "one program");
    // The base is widened because HEX32 is given 64-bit values throughout these reports.
    if (output.form.records)
        appendf(out, ", %s from " HEX32, file_format_name(output.form.format), uint64_t{output.form.base});
    out += ", " + identity_words(output.identity) + '\n';
    out += "  Offset      Length      Address     Content\n";
    region(out, kBoot2Offset, sizes.bin_size0, "", "boot2  " + file_words(kBoot2Input, files[kBoot2Input], words));
    region(out, kBootMessageOffset, kBootMessageSize, "", "boot message, ParamCrc32 " + hex32(record.ParamCrc32));
    program(out, "APP1", kApp1Input, files[kApp1Input], plan.app1_offset, plan.sectorCNT1, record.ParamUnit[0], words);
    // With one program the second parameter unit and the APP2 offsets are not read; only padding
    // can follow APP1.
    if (!sizes.two_programs) {
        padding(out, output, plan.all_size, words);
        return out;
    }

    // A fill run ends where the next region begins, so its start is counted back from there: with
    // fillCNT 2 it lies two sectors before app2_offset.
    fill_sectors(out, plan.app2_offset - uint64_t{kSectorSize} * plan.fillCNT, plan.fillCNT);
    program(out, "APP2", kApp2Input, files[kApp2Input], plan.app2_offset, plan.sectorCNT2, record.ParamUnit[1], words);
    fill_sectors(out, plan.third_offset - uint64_t{kSectorSize} * plan.fillCNT1, plan.fillCNT1);
    const PackedFile& third = files[kThirdInput];
    if (third.present)
        region(out, plan.third_offset, third.size, hex32(third.load_address).c_str(),
               "third image  " + file_words(kThirdInput, third, words) + ", " + sector_count(plan.sectorCNT3) + ", " +
                   placement(third.load_address) + ", not in the boot message");
    padding(out, output, plan.all_size, words);
    return out;
}

// `image` must hold at least output.size bytes, since that many are inspected.
std::string render_pack_json(const PackedImage& output, const uint8_t* image, const PackedFiles& files) {
    JsonWriter json;
    begin_report_document(json);
    ImageReport report = inspect_image(image, static_cast<size_t>(output.size));
    // Records are named with their format and base, as info names them when
    // it reads the file back.
    if (output.form.records) {
        report.record_format = file_format_name(output.form.format);
        report.record_base = output.form.base;
    }
    // The identity already computed for the output goes into the report, so the map and the JSON
    // tell the same one.
    report.identity = output.identity;
    write_report_members(json, report, output.path, nullptr);
    // Written after the report's own members and before the object closes, which keeps "inputs"
    // last.
    write_inputs(json, files);
    json.end_object();
    return json.finish();
}

}  // namespace vantrel
