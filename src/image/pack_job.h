// pack: the inputs looked at and converted, their load addresses settled, the
// layout planned with the packer's planner, the image built in one buffer by
// the packing core and written whole.
#pragma once

#include <string>

#include "image/image_options.h"
#include "report/pack_plan.h"  // the exit statuses of pack

struct PackOutcome {
    int status = kPackDone;
    std::string result;  // for standard output: the map of the image, or its JSON
    std::string error;   // for standard error, one line, when refused
};

// Prints nothing. With options.dry_run everything but the write is done.
PackOutcome run_pack(const PackOptions& options);
