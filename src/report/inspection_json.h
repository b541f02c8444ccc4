// The inspector's report as one JSON object, for build scripts: record fields
// as numbers, each checksum with its verdict, the regions and the problems.
#pragma once

#include <string>

#include "format/image_inspection.h"
#include "report/image_files.h"

// `extraction` is nullptr unless the image was unpacked.
std::string render_json(const ImageReport& report, const std::string& image_name, const Extraction* extraction);
