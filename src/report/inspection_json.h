// The inspector's report as one JSON object, for build scripts: record fields
// as numbers, each checksum with its verdict, the regions and the problems.
#pragma once

#include <string>

#include "format/image_inspection.h"
#include "report/extraction.h"
#include "report/json_writer.h"

namespace vantrel {

// The report's members, written into the object `json` has open: a caller
// that tells more of the image (pack, its inputs) adds its members after these.
// `extraction` is nullptr unless the image was unpacked.
void write_report_members(JsonWriter& json, const ImageReport& report, const std::string& image_name,
                          const Extraction* extraction);

// The report as a document of its own: one object holding those members.
std::string render_json(const ImageReport& report, const std::string& image_name, const Extraction* extraction);

}  // namespace vantrel
