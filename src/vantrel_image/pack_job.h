// pack: the inputs looked at and converted, their load addresses settled, the
// layout planned with the packer's planner, the image built in one buffer by
// the packing core and written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "request/pack_plan.h"  // the exit statuses of pack
#include "request/requests.h"

namespace vantrel {

// The output name that puts the image on standard output (a file of that
// name is "./-").
constexpr char kStandardOutputName[] = "-";

struct PackOutcome {
    int status = kPackDone;
    std::string result;  // the map of the image, or its JSON: for standard output,
                         // for standard error when the image went there
    std::string error;   // for standard error, one line, when refused
    std::vector<std::string> notes;  // for standard error, one line each, when packed
};

inline bool image_to_standard_output(const PackOptions& options) {
    return options.output == kStandardOutputName;
}

// Prints nothing but the image itself where it goes to standard output,
// which must then not be a terminal. With options.dry_run everything but
// the write is done.
PackOutcome run_pack(const PackOptions& options);

}  // namespace vantrel
