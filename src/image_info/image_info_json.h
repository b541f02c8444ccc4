// The inspector's report as one JSON object, for build scripts: record fields
// as numbers, each checksum with its verdict, the regions and the problems.
#pragma once

#include <string>

#include "format/image_inspection.h"
#include "format/image_unpacking.h"

// `unpacked` is nullptr unless the files were extracted into `extract_dir`.
std::string render_json(const ImageReport& report, const std::string& image_name, const Unpacking* unpacked,
                        const std::string& extract_dir);

// `text` as a JSON string, quotes included: quote, backslash and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string json_string(const std::string& text);
