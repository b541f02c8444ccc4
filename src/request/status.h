// The one status scheme every command ends with, whatever the front end: the
// programs' exit statuses, the C API's VANTREL_OK, VANTREL_FAILED and
// VANTREL_USAGE, the bindings' errors.
#pragma once

namespace vantrel {

constexpr int kStatusDone = 0;        // packed or converted; a valid image; images that match
constexpr int kStatusFailed = 1;      // refused with nothing written; an image with problems; images that differ
constexpr int kStatusUsage = 2;       // a mistake in the request; an input or image that cannot be read or
                                      // compared; an extraction refused or failed
constexpr int kStatusReportLost = 3;  // all else done, but the report could not be written to standard output

}  // namespace vantrel
