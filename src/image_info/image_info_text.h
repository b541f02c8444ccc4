// The inspector's report as English text: the decoded boot message with every
// checksum's verdict, the map of regions in fixed-width hex, the problems.
#pragma once

#include <string>

#include "format/image_inspection.h"
#include "format/image_unpacking.h"

// `unpacked` is nullptr unless the files were extracted into `extract_dir`.
std::string render_text(const ImageReport& report, const std::string& image_name, const Unpacking* unpacked,
                        const std::string& extract_dir);
