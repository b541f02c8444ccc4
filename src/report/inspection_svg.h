// The inspector's report as a picture: the image's regions stacked from offset
// 0 to its end as an SVG drawing, each named, with verdicts and problems marked.
#pragma once

#include <string>

#include "format/image_inspection.h"

namespace vantrel {

// A standalone SVG document. Regions are drawn to scale, but never lower than
// the lines of text that name them; each problem is numbered at the place in
// the image where it shows and listed below the map. `image_name` is shown in
// the title, escaped for XML.
std::string render_svg(const ImageReport& report, const std::string& image_name);

// `text` escaped for XML character data and attribute values: & < > " '
// as entities, control characters other than tab and line feed and bytes that
// are not UTF-8 as U+FFFD.
std::string xml_text(const std::string& text);

}  // namespace vantrel
