// What pack tells on standard output: a short map of the image it packed, or
// the inspector's JSON object for the finished image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/boot_message.h"
#include "format/layout.h"
#include "image/image_options.h"

// The map: one line per input, the boot message and each run of fill sectors,
// with offsets, lengths, addresses and the record's words for each program.
std::string render_pack_map(const PackOptions& options, const LayoutInput& sizes, const LayoutPlan& plan,
                            const sBOOT_MESSAGE& record);

// Exactly what `vantrel_image info --json OUTPUT` prints for these bytes.
std::string render_pack_json(const std::string& output, const uint8_t* image, size_t size);
