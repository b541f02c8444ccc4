// What diff and verify tell: the two images named with their size, format and
// digest, what differs between them, and the renderings as text and JSON.
#include "report/comparison_report.h"

#include <cinttypes>

#include "format/boot_message.h"
#include "format/image_inspection.h"
#include "format/layout.h"
#include "report/image_identity_report.h"
#include "report/json_writer.h"
#include "report/report_document.h"
#include "report/shown_text.h"
#include "report/text_format.h"
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// Renders a finished comparison of images A and B, as text or as JSON. The two public renderers
// near the end call the helpers in a fixed order, and each helper appends to the one string or
// JsonWriter it is handed; nothing is compared again here. The text form words its result through
// the same identical, erased_tail and matches rules that the JSON form reports as booleans.
// Offsets of runs are written with an inclusive end, so a run of one byte is a single number.
std::string stretch(uint64_t first, uint64_t last) {
    return first == last ? hex32(first) : hex32(first) + "-" + hex32(last);
}

// "boot2", or "fill in A, entry 0 (APP1) in B" where the layouts part.
std::string region_label(const RegionComparison& region) {
    // A region may be one part in A and another in B, so one name is enough only when the two
    // agree.
    if (region.in_a == region.in_b) return part_name(region.in_a);
    return part_name(region.in_a) + " in A, " + part_name(region.in_b) + " in B";
}

// "none", "1 at 0x00010005", "8 from 0x00002038 to 0x000020f3 in 2 runs:
// 0x00002038-0x0000203b, 0x000020f0-0x000020f3".
std::string differing_words(const RegionComparison& region) {
    if (region.differing == 0) return "none";
    if (region.differing == 1) return "1 at " + hex32(region.first);
    // The ranges list may hold just some of the runs; more_ranges counts those left out, and the
    // total needs both.
    const uint64_t runs = region.ranges.size() + region.more_ranges;
    std::string words = std::to_string(region.differing) + " from " + hex32(region.first) + " to " + hex32(region.last);
    // With a single run, "from ... to" already gives its bounds, so listing it would say the same
    // twice.
    if (runs == 1) return words;
    words += " in " + std::to_string(runs) + " runs: ";
    for (size_t i = 0; i < region.ranges.size(); ++i) {
        if (i > 0) words += ", ";
        // The last byte is offset plus length less one: offset 0x2038 with length 4 ends at
        // 0x203b.
        words += stretch(region.ranges[i].offset, region.ranges[i].offset + region.ranges[i].length - 1);
    }
    if (region.more_ranges > 0) words += " and " + std::to_string(region.more_ranges) + " more";
    return words;
}

// An entry number of kParamUnitCount or more marks a field of the record itself, outside the
// program entries; write_fields tests the same bound and writes null.
std::string field_entry(const FieldDifference& field) {
    return field.entry < kParamUnitCount ? entry_label(field.entry) : "record";
}

// A binary image is its file: one line. Records are a file of their own
// beside the image they give: the file as sha256sum sees it, then the image.
void render_image(std::string& out, char letter, const ComparedImage& image) {
    appendf(out, "%c  %s\n", letter, shown(image.name).c_str());
    if (image.from_records) {
        appendf(out, "   %s file, %s, SHA-256 %s\n", image.format.c_str(), count_of(image.file_size, "byte").c_str(),
                image.file_sha256.c_str());
        appendf(out, "   image from its records, " HEX32 " (%s), %s\n", image.identity.size,
                count_of(image.identity.size, "byte").c_str(), identity_words(image.identity).c_str());
        return;
    }
    appendf(out, "   %s, " HEX32 " (%s), %s\n", image.format.c_str(), image.identity.size,
            count_of(image.identity.size, "byte").c_str(), identity_words(image.identity).c_str());
}

void render_fields(std::string& out, const ImageComparison& comparison) {
    if (!comparison.records_compared) {
        // One image is named even if both are too short: the smaller, or B when the sizes are
        // equal.
        const char shorter = comparison.size_a < comparison.size_b ? 'A' : 'B';
        appendf(out, "Boot message fields: not compared, %c ends before the record does (at " HEX32 ")\n", shorter,
                uint64_t{kBootMessageOffset + kBootMessageSize});
        return;
    }
    if (comparison.fields.empty()) {
        out += "Boot message fields that differ: none\n";
        return;
    }
    out += "Boot message fields that differ\n";
    appendf(out, "  %-16s  %-12s  %-10s  %s\n", "Entry", "Field", "A", "B");
    // The values are widened explicitly because arguments of a printf-like call are not converted
    // to the width that HEX32 expects.
    for (const FieldDifference& field : comparison.fields)
        appendf(out, "  %-16s  %-12s  " HEX32 "  " HEX32 "\n", field_entry(field).c_str(), field.name,
                uint64_t{field.a}, uint64_t{field.b});
}

// Prints a row for each region and then, if one image is longer, a last row for the bytes that
// only it has.
void render_regions(std::string& out, const ComparisonReport& report) {
    const ImageComparison& comparison = report.comparison;
    out += "Regions\n";
    appendf(out, "  %-10s  %-10s  %-16s  %s\n", "Offset", "Length", "Region", "Differing bytes");
    for (const RegionComparison& region : comparison.regions)
        appendf(out, "  " HEX32 "  " HEX32 "  %-16s  %s\n", region.offset, region.length, region_label(region).c_str(),
                differing_words(region).c_str());
    const ExtraBytes& extra = comparison.extra;
    // Zero here means that neither image has bytes beyond the other; otherwise it holds the letter
    // 'A' or 'B'.
    if (extra.image == 0) return;
    std::string what = "all 0xFF";
    // The first and last offsets are read only when some byte is not 0xFF. The span between them
    // may also hold 0xFF bytes, which the count leaves out.
    if (extra.not_ff > 0)
        what = count_of(extra.not_ff, "byte") + " other than 0xFF, " + stretch(extra.first_not_ff, extra.last_not_ff);
    appendf(out, "  " HEX32 "  " HEX32 "  %-16s  %s\n", extra.offset, extra.length,
            (std::string("only in ") + extra.image).c_str(), what.c_str());
}

// "9 bytes in 2 regions; B is 4096 bytes longer".
std::string difference_summary(const ImageComparison& comparison) {
    // Bytes that differ and extra length are separate findings, and either may be absent. If both
    // are, the result is empty, so result_line asks for it only after its matching cases.
    std::string words;
    const uint64_t differing = comparison.differing_bytes();
    if (differing > 0) {
        // Counts the regions with at least one difference, as each comparison adds 0 or 1: regions
        // with 4, 0 and 5 differing bytes give "9 bytes differ in 2 regions".
        size_t regions = 0;
        for (const RegionComparison& region : comparison.regions)
            regions += region.differing > 0;
        words = count_of(differing, "byte") + (differing == 1 ? " differs in " : " differ in ") + count_of(regions, "region");
    }
    if (comparison.extra.image != 0) {
        if (!words.empty()) words += "; ";
        words += std::string(1, comparison.extra.image) + " is " + count_of(comparison.extra.length, "byte") + " longer";
    }
    return words;
}

// The order of the tests matters: an exact match is named first, then the erased tail that only
// verify accepts, and whatever remains is a mismatch. Diff returns before the verify wordings.
std::string result_line(const ComparisonReport& report) {
    const ImageComparison& comparison = report.comparison;
    if (report.kind == ComparisonKind::Diff)
        return comparison.identical() ? "identical" : "different (" + difference_summary(comparison) + ")";
    if (comparison.identical()) return "the image is exactly what the inputs give";
    if (report.erased_tail())
        return "the image holds what the inputs give, then " + count_of(comparison.extra.length, "byte") +
               " of 0xFF (a read-back of the whole flash)";
    return "the image is not what the inputs give (" + difference_summary(comparison) + ")";
}

void write_image(JsonWriter& json, const char* key, const ComparedImage& image) {
    json.begin_object(key);
    json.string("image", image.name);
    json.string("format", image.format);
    json.number("size", image.identity.size);
    write_identity(json, image.identity);
    json.number("file_size", image.file_size);
    json.string("file_sha256", image.file_sha256);
    json.end_object();
}

void write_fields(JsonWriter& json, const ImageComparison& comparison) {
    json.begin_object("boot_message");
    // A script must read this flag first: an empty fields array means no difference only when the
    // records were compared.
    json.boolean("compared", comparison.records_compared);
    json.begin_array("fields");
    for (const FieldDifference& field : comparison.fields) {
        json.begin_object();
        if (field.entry < kParamUnitCount)
            json.number("entry", field.entry);
        else
            json.null("entry");
        json.optional_string("program", program_name(field.entry));
        json.string("field", field.name);
        json.number("offset", field.offset);
        json.number("a", field.a);
        json.number("b", field.b);
        json.end_object();
    }
    json.end_array();
    json.end_object();
}

// Both part names are written even when equal, unlike the text form, so that a reader need not
// take a label apart.
void write_regions(JsonWriter& json, const ImageComparison& comparison) {
    json.begin_array("regions");
    for (const RegionComparison& region : comparison.regions) {
        json.begin_object();
        json.number("offset", region.offset);
        json.number("length", region.length);
        json.string("a", part_name(region.in_a));
        json.string("b", part_name(region.in_b));
        json.number("differing_bytes", region.differing);
        // The offsets have meaning only with at least one differing byte, so the count decides
        // whether they are given.
        json.optional_number("first", region.differing > 0, region.first);
        json.optional_number("last", region.differing > 0, region.last);
        json.begin_array("ranges");
        for (const ByteRange& range : region.ranges) {
            json.begin_object();
            json.number("offset", range.offset);
            json.number("length", range.length);
            json.end_object();
        }
        json.end_array();
        // The full number of runs is the length of the ranges array plus this.
        json.number("more_ranges", region.more_ranges);
        json.end_object();
    }
    json.end_array();
}

void write_extra(JsonWriter& json, const ExtraBytes& extra) {
    // The key is written even without extra bytes, as null, so its absence never has to be
    // handled.
    if (extra.image == 0) {
        json.null("only_in_one");
        return;
    }
    json.begin_object("only_in_one");
    json.string("image", std::string(1, extra.image));
    json.number("offset", extra.offset);
    json.number("length", extra.length);
    json.number("not_ff", extra.not_ff);
    // As in the text form, these offsets count only when not_ff is above zero.
    json.optional_number("first_not_ff", extra.not_ff > 0, extra.first_not_ff);
    json.optional_number("last_not_ff", extra.not_ff > 0, extra.last_not_ff);
    json.end_object();
}

// The sectors B changes, and what of A lies past B's end, as diff --changed
// tells them.
void render_changed(std::string& out, const ComparisonReport& report) {
    const ImageComparison& comparison = report.comparison;
    const std::vector<ByteRange>& runs = comparison.changed_sectors;
    const uint64_t bytes = comparison.changed_sector_bytes();
    appendf(out, "\nChanged sectors, written to %s (%s): %s in %s, %s of B's %s\n",
            shown(report.changed_file).c_str(), report.changed_format.c_str(),
            count_of(bytes / kSectorSize, "sector").c_str(), count_of(runs.size(), "run").c_str(),
            count_of(bytes, "byte").c_str(), std::to_string(comparison.size_b).c_str());
    for (const ByteRange& run : runs)
        appendf(out, "  " HEX32 "  " HEX32 "\n", run.offset, run.length);
    if (comparison.extra.image == 'A')
        appendf(out, "Past B's end: A's %s from " HEX32 " are left as they are\n",
                count_of((comparison.extra.length + kSectorSize - 1) / kSectorSize, "sector").c_str(),
                comparison.extra.offset);
}

void write_changed(JsonWriter& json, const ComparisonReport& report) {
    const ImageComparison& comparison = report.comparison;
    json.begin_object("changed");
    json.string("file", report.changed_file);
    json.string("format", report.changed_format);
    json.number("count", comparison.changed_sectors.size());
    json.number("sectors", comparison.changed_sector_bytes() / kSectorSize);
    json.number("bytes", comparison.changed_sector_bytes());
    json.begin_array("runs");
    for (const ByteRange& run : comparison.changed_sectors) {
        json.begin_object();
        json.number("offset", run.offset);
        json.number("length", run.length);
        json.end_object();
    }
    json.end_array();
    if (comparison.extra.image == 'A') {
        json.begin_object("left_past_b");
        json.number("offset", comparison.extra.offset);
        json.number("length", comparison.extra.length);
        json.end_object();
    } else {
        json.null("left_past_b");
    }
    json.end_object();
}

}  // namespace

std::string uncovered_sectors_note(const std::vector<ByteRange>& sectors) {
    // An empty string tells the caller that there is nothing to note.
    if (sectors.empty()) return std::string();
    constexpr size_t kListed = 8;
    uint64_t total = 0;
    // Each range may span several sectors, so the total is taken from lengths: ranges of 3 sectors
    // and 1 sector count as 4. The division drops any part of a sector.
    for (const ByteRange& stretch_of : sectors) total += stretch_of.length / kSectorSize;
    std::string listed;
    for (size_t i = 0; i < sectors.size() && i < kListed; ++i) {
        if (i > 0) listed += ", ";
        listed += stretch(sectors[i].offset, sectors[i].offset + sectors[i].length - 1);
    }
    // This counts ranges, not sectors: of 11 ranges, 8 are listed and "and 3 more" follows.
    if (sectors.size() > kListed) listed += " and " + std::to_string(sectors.size() - kListed) + " more";
    return "no record covers " + count_of(total, "sector") + " inside the programs (" + listed +
           "): a programmer that erases only the sectors it writes leaves their old bytes there; erase the "
           "image's whole range before programming this file";
}

// In verify, A is the image under test and B what the inputs give. A longer A is accepted if the
// shared bytes agree and everything past B's end is 0xFF; a longer B never is. Without extra bytes
// this is false, and identical() has to decide.
bool ComparisonReport::erased_tail() const {
    return kind == ComparisonKind::Verify && comparison.extra.image == 'A' && comparison.extra.not_ff == 0 &&
           comparison.differing_bytes() == 0;
}

// For diff this comes down to identical(), since erased_tail() is false for any other kind than
// Verify.
bool ComparisonReport::matches() const {
    return comparison.identical() || erased_tail();
}

std::string render_comparison_text(const ComparisonReport& report) {
    std::string out;
    render_image(out, 'A', report.a);
    render_image(out, 'B', report.b);
    out += "\n";
    render_fields(out, report.comparison);
    out += "\n";
    render_regions(out, report);
    if (!report.changed_file.empty()) render_changed(out, report);
    out += "\nResult: " + result_line(report) + "\n";
    return out;
}

std::string render_comparison_json(const ComparisonReport& report) {
    JsonWriter json;
    begin_report_document(json);
    if (report.kind == ComparisonKind::Verify) json.boolean("matches", report.matches());
    json.boolean("identical", report.comparison.identical());
    write_image(json, "a", report.a);
    write_image(json, "b", report.b);
    write_fields(json, report.comparison);
    write_regions(json, report.comparison);
    write_extra(json, report.comparison.extra);
    if (!report.changed_file.empty()) write_changed(json, report);
    json.end_object();
    return json.finish();
}

}  // namespace vantrel
