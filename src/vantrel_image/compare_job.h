// diff and verify over files: two download images read in windows and
// compared, or an image compared with what pack's inputs give, built in
// memory as pack builds it (request/image_compare.h does the comparing).
#pragma once

#include "request/image_compare.h"
#include "request/requests.h"

namespace vantrel {

// Print nothing and throw nothing.
CompareOutcome run_diff(const DiffOptions& options);
CompareOutcome run_verify(const VerifyOptions& options);

}  // namespace vantrel
