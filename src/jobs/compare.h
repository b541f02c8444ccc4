// diff and verify over images wherever their bytes are: a file read in
// windows, or bytes in memory. The comparison, its report and its verdict are
// these whatever the front end: vantrel_image over files, the library over
// memory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "format/record_image.h"
#include "report/comparison_report.h"
#include "request/pack_build.h"
#include "request/status.h"
#include "request/requests.h"
#include "support/byte_source.h"
#include "support/image_buffer.h"

namespace vantrel {

struct CompareOutcome {
    int status = kStatusDone;
    bool usage = false;   // the failure is a mistake of the command line
    std::string report;   // the text or JSON rendering for standard output; empty when none
    std::string error;    // one line for standard error when the run failed
    const OptionRow* option = nullptr;  // the option the failure stands at, when one does
    std::string verdict;  // verify: one line for standard error when the image does not match
    std::vector<std::string> notes;  // remarks for standard error beside the report; never a failure
    ComparisonReport compared;  // what `report` renders, when there is one
    // diff --changed, when its file is kept rather than written: B's bytes
    // where they changed, and the output options that make its records.
    std::unique_ptr<ImageBuffer> changed_image;
    size_t changed_size = 0;
    PackOptions changed_output;
};

// One image compared, already taken as info takes it (binary, or the image
// its Intel HEX or S-records give).
struct ComparedSide {
    std::string name;        // as messages and the report name it: the path as given
    ByteSource* bytes;       // the image's bytes
    const char* format;      // "raw", or the records' format name
    // Asked after the comparison: "" or why the bytes read were not the
    // image's (a file that failed or changed while it was read).
    std::function<std::string()> read_failure;
    // Asked before the comparison with the size of the other image: an image
    // that may end before its last erased bytes (one read from records) runs
    // on as erased flash to that size. Empty for an image that is all there.
    std::function<void(uint64_t)> run_on_to = nullptr;
    // For an image read from records: the records (where their data lies)
    // and the file's own bytes, sized and hashed beside the image's.
    const RecordImage* records = nullptr;
    ByteSource* file = nullptr;
};

// The two images compared and reported; `json` picks the rendering.
CompareOutcome compare_two_images(ComparedSide& a, ComparedSide& b, bool json);

// The image compared with the one `inputs` give, built in memory as pack
// builds it; pack's refusals, in `wording`'s words, make the run fail.
CompareOutcome compare_with_inputs(ComparedSide& image, const PackOptions& inputs, Wording wording, bool json);

// Runs `job`; running out of memory, or any failure thrown, ends the job
// with kStatusUsage and a message rather than the process.
CompareOutcome guarded_comparison(const std::function<CompareOutcome()>& job);

// The outcome of a run that could not compare.
CompareOutcome comparison_cannot_run(const std::string& error, const OptionRow* option = nullptr);

}  // namespace vantrel
