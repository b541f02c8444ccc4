// The jobs one by one, as run_job calls them, and what they share: the
// outcome of a failure. For the job layer's own units.
#pragma once

#include <string>

#include "jobs/jobs.h"

namespace vantrel {

JobOutcome pack_job(const PackOptions& options, Wording wording, JobOutputs outputs);
JobOutcome inspect_job(const InspectOptions& options, bool unpack, Wording wording, JobOutputs outputs);
JobOutcome diff_job(const DiffOptions& options);
JobOutcome verify_job(const VerifyOptions& options, Wording wording);
JobOutcome convert_job(const ConvertOptions& options, Wording wording);

// The outcome of a job that failed with `status` and `error`.
JobOutcome job_failure(ImageCommand command, int status, const std::string& error,
                       const OptionRow* option = nullptr);

// Writes `size` bytes of `image` to `options.output` in the form its options
// ask for (standard output for "-"), or with options.dry_run only checks the
// path; `released` lets the write give the image's memory back as it goes.
// "" or the message.
std::string write_image_output(const PackOptions& options, const uint8_t* image, size_t size, bool released);

}  // namespace vantrel
