// The inspector's report as one JSON object, for build scripts: record fields
// as numbers, each checksum with its verdict, the regions and the problems.
#include "report/inspection_json.h"

#include <cstdint>

#include "format/layout.h"
#include "report/image_identity_report.h"
#include "report/json_writer.h"
#include "report/report_document.h"

namespace vantrel {

namespace {

// The computed value is passed together with `computable`, so that a checksum that could not be
// worked out is not reported as if its number meant something.
void write_checksum(JsonWriter& json, const char* key, const ChecksumCheck& check) {
    json.begin_object(key);
    json.number("stored", check.stored);
    json.optional_number("computed", check.computable, check.computed);
    json.boolean("valid", check.valid());
    json.end_object();
}

// The slot picks the object's key and the prefix of its members, so one function serves both
// copies: slot 'A' gives "A" with "ACheck" and "AAddr", and any other slot gives the B names. It
// must be called while the entry's object is open.
void write_copy(JsonWriter& json, const ProgramCopy& copy) {
    const bool a = copy.slot == 'A';
    json.begin_object(a ? "A" : "B");
    write_checksum(json, a ? "ACheck" : "BCheck", copy.check);
    json.number(a ? "AAddr" : "BAddr", copy.addr);
    json.number(a ? "ALen" : "BLen", copy.length);
    json.number(a ? "ALoadAddr" : "BLoadAddr", copy.load_address);
    json.boolean("xip", copy.xip);
    json.number("sectors", copy.sectors);
    json.end_object();
}

// The object has no key because it is an element of the "entries" array. Status is written twice,
// as the stored number and through status_name, so a value without a name can still be read from
// the number.
void write_entry(JsonWriter& json, const EntryReport& entry) {
    const PARAM_UNIT& u = entry.unit;
    json.begin_object();
    json.number("index", entry.index);
    json.optional_string("program", program_name(entry.index));
    json.number("Status", u.Status);
    json.optional_string("status_name", status_name(u.Status));
    json.number("SoftVer", u.SoftVer);
    // SoftVer above is written whole, flag bit included; this member only spares a script the
    // masking.
    json.boolean("version_flag", (u.SoftVer & kSoftVerFlag) != 0);
    write_copy(json, entry.a);
    // Copy A is written unconditionally, while B becomes null when the entry does not describe
    // one. The key "B" is therefore present in each entry and scripts can test it for null.
    if (entry.b.described)
        write_copy(json, entry.b);
    else
        json.null("B");
    json.begin_array("RESERVED0");
    // Array elements have no key, which the writer is told by a null one.
    for (uint32_t word : u.RESERVED0) json.number(nullptr, word);
    json.end_array();
    json.end_object();
}

// Without a boot message the object ends after "offset" and "present", and the record and its
// entries are not read at all. Scripts must test "present" before they look for the other members.
void write_boot_message(JsonWriter& json, const ImageReport& report) {
    json.begin_object("boot_message");
    json.number("offset", kBootMessageOffset);
    json.boolean("present", report.has_boot_message);
    if (report.has_boot_message) {
        write_checksum(json, "ParamCrc32", report.param_crc);
        json.begin_array("RESERVED1");
        for (uint32_t word : report.record.RESERVED1) json.number(nullptr, word);
        json.end_array();
        json.begin_array("entries");
        // Empty entries are left out, so a position in the array is not the entry's number: with
        // only entries 0 and 2 in use, the second element has "index" 2.
        for (const EntryReport& entry : report.entries)
            if (!entry.empty) write_entry(json, entry);
        json.end_array();
    }
    json.end_object();
}

// These strings are part of the output that scripts match on, so renaming one breaks them. The
// switch has no default, which lets a compiler warn when a new RegionKind is not handled; the
// empty string after it is reached only by a value outside the cases.
const char* region_kind(RegionKind kind) {
    switch (kind) {
    case RegionKind::Boot2: return "boot2";
    case RegionKind::BootMessage: return "boot_message";
    case RegionKind::Program: return "program";
    case RegionKind::Fill: return "fill";
    case RegionKind::ThirdImage: return "third_image";
    case RegionKind::StrayData: return "stray_data";
    }
    return "";
}

void write_regions(JsonWriter& json, const ImageReport& report) {
    json.begin_array("regions");
    for (const Region& region : report.regions) {
        json.begin_object();
        json.string("kind", region_kind(region.kind));
        json.number("offset", region.offset);
        json.number("length", region.length);
        // The members inside apply to programs alone and are absent, not null, for other kinds.
        // "device_address" is narrower still: it appears only when "xip" is true.
        if (region.kind == RegionKind::Program) {
            json.number("entry", region.entry);
            json.string("slot", std::string(1, region.slot));
            json.number("sectors", region.sectors);
            json.boolean("xip", region.xip);
            if (region.xip) json.number("device_address", region.load_address);
        }
        json.end_object();
    }
    json.end_array();
}

// The array is written even when there are no problems, so a script can take its length without
// checking that it exists.
void write_problems(JsonWriter& json, const ImageReport& report) {
    json.begin_array("problems");
    for (const Problem& problem : report.problems) {
        json.begin_object();
        json.number("offset", problem.offset);
        json.string("message", problem.message);
        json.end_object();
    }
    json.end_array();
}

// All three arrays are written even when empty. "files" describes the parts as objects, whereas
// "skipped" and "removed" are plain strings: the notes on parts not extracted, and the names
// deleted from the directory.
void write_extraction(JsonWriter& json, const Extraction& extraction) {
    json.begin_object("extracted");
    json.string("directory", extraction.directory);
    json.begin_array("files");
    for (const UnpackedFile& file : extraction.unpacked.files) {
        json.begin_object();
        json.string("name", file.name);
        json.number("size", file.size);
        json.string("origin", file.origin);
        json.end_object();
    }
    json.end_array();
    json.begin_array("skipped");
    for (const std::string& note : extraction.unpacked.skipped) json.string(nullptr, note);
    json.end_array();
    json.begin_array("removed");
    for (const std::string& name : extraction.removed) json.string(nullptr, name);
    json.end_array();
    json.end_object();
}

}  // namespace

// Writes members only, into an object the caller has opened and must close, so the same members
// can be placed in another document. A null `extraction` leaves "extracted" out.
void write_report_members(JsonWriter& json, const ImageReport& report, const std::string& image_name,
                          const Extraction* extraction) {
    json.string("image", image_name);
    json.number("size", report.file_size);
    write_identity(json, report.identity);
    // record_format is a pointer that stays null unless note_image_source set it, so "format" and
    // "base" appear together or not at all.
    if (report.record_format) {
        json.string("format", report.record_format);
        json.number("base", report.record_base);
    }
    json.boolean("valid", report.valid());
    write_boot_message(json, report);
    write_regions(json, report);
    write_problems(json, report);
    if (extraction) write_extraction(json, *extraction);
}

// begin_report_document leaves the outermost object open for the members, and the end_object here
// closes it; finish must come after that, when the text is complete.
std::string render_json(const ImageReport& report, const std::string& image_name, const Extraction* extraction) {
    JsonWriter json;
    begin_report_document(json);
    write_report_members(json, report, image_name, extraction);
    json.end_object();
    return json.finish();
}

}  // namespace vantrel
