// The packer's last stage: the image buffer allocated, the inputs read into
// place with the progress lines, the packing core run, the image written.
#pragma once

#include "format/boot_message.h"
#include "format/layout.h"
#include "tool/arguments.h"

namespace vantrel {

// The packer's one record, all zero at start.
extern sBOOT_MESSAGE bms;

// Builds the image of an accepted plan, writes it to args.des and reports
// each step on the console. Ends the run itself on a failure; returns once
// the file is written and the buffer released.
void assemble_image(const Arguments& args, const LayoutInput& sizes, const LayoutPlan& plan);

}  // namespace vantrel
