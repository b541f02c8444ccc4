// The jobs one by one, as run_job calls them, and what they share: the
// outcome of a failure. For the job layer's own units.
#pragma once

#include <string>

#include "jobs/jobs.h"
#include "report/provenance.h"
#include "request/pack_build.h"

namespace vantrel {

JobOutcome pack_job(const PackOptions& options, Wording wording, JobOutputs outputs);
JobOutcome inspect_job(const InspectOptions& options, bool unpack, Wording wording, JobOutputs outputs);
JobOutcome diff_job(const DiffOptions& options, Wording wording, JobOutputs outputs);
JobOutcome verify_job(const VerifyOptions& options, Wording wording);
JobOutcome convert_job(const ConvertOptions& options, Wording wording);
JobOutcome edit_job(const EditOptions& options, Wording wording, JobOutputs outputs);
JobOutcome apply_job(const ApplyOptions& options, Wording wording, JobOutputs outputs);
JobOutcome layout_job(const LayoutOptions& options, Wording wording, JobOutputs outputs);

// The outcome of a job that failed with `status` and `error`.
JobOutcome job_failure(ImageCommand command, int status, const std::string& error,
                       const OptionRow* option = nullptr);

// Writes `size` bytes of `image` to `options.output` in the form its options
// ask for (standard output for "-"), or with options.dry_run only checks the
// path; `released` lets the write give the image's memory back as it goes.
// "" or the message.
std::string write_image_output(const PackOptions& options, const uint8_t* image, size_t size, bool released);

// The check build_packed_image makes before an image is written: its output
// (a file, or standard output for "-") is none of the input files. `options`
// must outlive the check.
OutputCheck output_not_an_input(const PackOptions& options);
// The same for an output file and the inputs given: "" or the refusal.
std::string output_among_inputs(const PackOptions& options, const std::vector<GivenInput>& inputs);
// The same for the provenance statement's file: neither the output nor an input.
std::string provenance_among_files(const PackOptions& options, const std::vector<GivenInput>& inputs);

// --provenance, in two steps around the image's write. The facts of the
// image `outcome` holds (pack's or edit's, its bytes still held), written
// by `options`: "" or why there can be none (a SOURCE_DATE_EPOCH that is no
// time). Then the statement of them into options.provenance, once the image
// is written: "" or the message; nothing for a dry run.
std::string provenance_facts(const JobOutcome& outcome, const PackOptions& options, ProvenanceFacts* facts);
// What provenance_facts would refuse, asked before anything is written.
std::string provenance_refusal(const PackOptions& options);
std::string write_provenance(const PackOptions& options, const ProvenanceFacts& facts);

// The digest of the file `form` makes of the image, as sha256sum will see
// it (64 hex digits), and its size: the image's own for a binary, else its
// records' text, made a piece at a time and not kept.
std::string image_file_sha256(const ImageFileForm& form, const uint8_t* image, size_t size,
                              const ImageIdentity& identity, uint64_t* file_size = nullptr);

// Moves pack's built image into the outcome with what its map and JSON tell,
// written (or saved later) by `output`, and names it by `identity`.
void hold_built(JobOutcome& outcome, BuiltImage& built, const PackOptions& output, const ImageIdentity& identity);

// "the boot message and APP2 (0x00002000-0x00002fff, ...)": the parts an
// update of `parts` writes, and where.
std::string updated_parts(unsigned parts, const std::vector<ByteRange>& stretches);

// --only: marks the output partial, its records only the sectors an update
// of those parts writes; "" for a whole image, else the note that says so.
std::string settle_partial(PackOptions& output, const LayoutInput& sizes, const LayoutPlan& plan);

// "" or why the image cannot go to standard output: "-" is a terminal.
std::string standard_output_refusal(const PackOptions& options);

}  // namespace vantrel
