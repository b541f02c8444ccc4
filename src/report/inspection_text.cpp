// The inspector's report as English text: the decoded boot message with every
// checksum's verdict, the map of regions in fixed-width hex, the problems.
#include "report/inspection_text.h"

#include <cinttypes>
#include <cstdio>

#include "format/layout.h"
#include "report/image_identity_report.h"
#include "report/shown_text.h"
#include "report/text_format.h"
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// Every number in the report is written as hex32 writes it: one column width
// for all.

std::string verdict(const ChecksumCheck& check) {
    // Checked first, since a checksum that could not be computed has no result to compare or show.
    if (!check.computable) return "not checked - its bytes run past the end of the file";
    if (check.valid()) return "valid";
    return "invalid - computed " + hex32(check.computed);
}

// The uint64_t parameter widens narrower record fields before they reach the variadic appendf,
// which converts nothing to suit its format. Calls that bypass this function write uint64_t{...}
// for the same reason. The two spaces before a note are left out with it, so lines have no
// trailing blanks.
void field(std::string& out, const char* name, uint64_t value, const std::string& note = std::string()) {
    appendf(out, "    %-10s " HEX32 "%s%s\n", name, value, note.empty() ? "" : "  ", note.c_str());
}

void render_copy(std::string& out, const ProgramCopy& copy) {
    // The record names its fields by copy, so the slot picks the A or B spelling of each. Anything
    // other than 'A' is shown under the B names.
    const bool a = copy.slot == 'A';
    field(out, a ? "ACheck" : "BCheck", copy.check.stored, verdict(copy.check));
    field(out, a ? "AAddr" : "BAddr", copy.addr);
    field(out, a ? "ALen" : "BLen", copy.length,
          count_of(copy.length, "byte") + ", " + count_of(copy.sectors, "sector"));
    field(out, a ? "ALoadAddr" : "BLoadAddr", copy.load_address, copy.xip ? "XIP" : "not XIP");
}

void render_entry(std::string& out, const EntryReport& entry) {
    const PARAM_UNIT& u = entry.unit;
    appendf(out, "  %s\n", entry_label(entry.index).c_str());
    const char* status = status_name(u.Status);
    // status_name gives a null pointer for a value it does not know, which must not reach the
    // std::string parameter. The raw number is printed in either case.
    field(out, "Status", u.Status, status ? status : "not a STATUS_T value");
    // The value is shown whole, flag included; the note tells that the flag is part of it.
    field(out, "SoftVer", u.SoftVer, (u.SoftVer & kSoftVerFlag) ? "version flag 0x8000 set" : "");
    render_copy(out, entry.a);
    // The A copy is always printed, the B copy just when the entry describes one.
    if (entry.b.described) render_copy(out, entry.b);
    // Reserved words are expected to be zero, so they take up a line only when one of them is not.
    if (u.RESERVED0[0] != 0 || u.RESERVED0[1] != 0)
        appendf(out, "    %-10s " HEX32 " " HEX32 "\n", "RESERVED0", uint64_t{u.RESERVED0[0]}, uint64_t{u.RESERVED0[1]});
}

void render_boot_message(std::string& out, const ImageReport& report) {
    appendf(out, "Boot message at " HEX32 "\n", uint64_t{kBootMessageOffset});
    // Returns before anything is read from the record, its checksum or the entries, none of which
    // are printed without a boot message.
    if (!report.has_boot_message) {
        out += "  not in the file\n";
        return;
    }
    // Indent 2 and width 12 put the number in the same column as indent 4 and width 10 do in
    // field(), so both levels line up. A change to one needs the other.
    appendf(out, "  %-12s " HEX32 "  %s\n", "ParamCrc32", uint64_t{report.param_crc.stored},
            verdict(report.param_crc).c_str());
    const uint32_t* reserved = report.record.RESERVED1;
    if (reserved[0] != 0 || reserved[1] != 0 || reserved[2] != 0)
        appendf(out, "  %-12s " HEX32 " " HEX32 " " HEX32 "\n", "RESERVED1", uint64_t{reserved[0]}, uint64_t{reserved[1]},
                uint64_t{reserved[2]});
    // Empty entries are passed over, so this tells whether at least one was printed; otherwise the
    // section would end without a word on the entries.
    bool any = false;
    for (const EntryReport& entry : report.entries) {
        if (entry.empty) continue;
        render_entry(out, entry);
        any = true;
    }
    if (!any) out += "  every entry is empty\n";
}

std::string region_content(const Region& region) {
    switch (region.kind) {
    case RegionKind::Boot2:
        return "boot2 (up to its last byte that is not 0xFF)";
    case RegionKind::BootMessage:
        // The region's length is what reveals a record cut off by the end of the file.
        return region.length < kBootMessageSize ? "boot message (cut short by the end of the file)" : "boot message";
    case RegionKind::Program:
        // The slot is a single character appended to a std::string, so it appears as its letter.
        return entry_label(region.entry) + " " + region.slot + " copy, " + count_of(region.length, "byte") +
               " in " + count_of(region.sectors, "sector");
    case RegionKind::Fill:
        // Sectors are counted just for a fill that starts and ends on sector boundaries. For the
        // rest the Length column already tells the size.
        if (region.offset % kSectorSize == 0 && region.length % kSectorSize == 0) {
            const uint64_t sectors = region.length / kSectorSize;
            return "0xFF, " + count_of(sectors, "sector");
        }
        return "0xFF";
    case RegionKind::ThirdImage:
        return "third image (data the boot message does not describe)";
    case RegionKind::StrayData:
        return "data where the layout has 0xFF";
    }
    // Reached only by a value outside the cases above; the function must still return a string.
    return std::string();
}

void render_regions(std::string& out, const ImageReport& report) {
    out += "Regions\n";
    appendf(out, "  %-10s  %-10s  %-10s  %s\n", "Offset", "Length", "Address", "Content");
    for (const Region& region : report.regions) {
        // Programs that run in place have an address to show here. For other regions the empty
        // string is padded to 10 characters, so that Content stays in its column.
        const std::string address =
            region.kind == RegionKind::Program && region.xip ? hex32(region.load_address) : std::string();
        appendf(out, "  " HEX32 "  " HEX32 "  %-10s  %s\n", region.offset, region.length, address.c_str(),
                region_content(region).c_str());
    }
}

void render_problems(std::string& out, const ImageReport& report) {
    if (report.problems.empty()) {
        out += "Problems: none\n";
        return;
    }
    out += "Problems\n";
    for (const Problem& problem : report.problems)
        appendf(out, "  " HEX32 "  %s\n", problem.offset, problem.message.c_str());
}

void render_extraction(std::string& out, const Extraction& extraction) {
    appendf(out, "Extracted into %s\n", shown(extraction.directory).c_str());
    // The size is turned into text first, so that %10s can right-align it whatever its integer
    // type.
    for (const UnpackedFile& file : extraction.unpacked.files)
        appendf(out, "  %-10s %10s bytes  %s\n", file.name.c_str(), std::to_string(file.size).c_str(),
                file.origin.c_str());
    for (const std::string& note : extraction.unpacked.skipped) appendf(out, "  not extracted: %s\n", note.c_str());
    for (const std::string& name : extraction.removed)
        appendf(out, "  removed: %s, left from an earlier extraction; this image has no such part\n", name.c_str());
}

}  // namespace

std::string render_text(const ImageReport& report, const std::string& image_name, const Extraction* extraction) {
    std::string out;
    out += "Image  " + shown(image_name) + "\n";
    appendf(out, "Size   " HEX32 " (%" PRIu64 " bytes)\n", report.file_size, report.file_size);
    out += "Digest " + identity_words(report.identity) + "\n";
    // A null record_format leaves the line out.
    if (report.record_format)
        appendf(out, "Format %s, byte 0 at " HEX32 "\n", report.record_format, uint64_t{report.record_base});
    out += "\n";
    render_boot_message(out, report);
    out += "\n";
    render_regions(out, report);
    out += "\n";
    render_problems(out, report);
    // A null pointer means nothing was unpacked, and the section is dropped together with its
    // blank line.
    if (extraction) {
        out += "\n";
        render_extraction(out, *extraction);
    }
    out += "\n";
    // The verdict closes the report, after any extraction, so it is the last line a reader sees.
    if (report.valid())
        out += "Result: valid\n";
    else
        out += "Result: invalid (" + count_of(report.problems.size(), "problem") + ")\n";
    return out;
}

}  // namespace vantrel
