// The inspector's report as English text: the decoded boot message with every
// checksum's verdict, the map of regions in fixed-width hex, the problems.
#pragma once

#include <string>

#include "format/image_inspection.h"
#include "report/extraction.h"

namespace vantrel {

// `extraction` is nullptr unless the image was unpacked.
std::string render_text(const ImageReport& report, const std::string& image_name, const Extraction* extraction);

}  // namespace vantrel
