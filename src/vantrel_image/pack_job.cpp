// pack: the inputs looked at and converted, their load addresses settled, the
// layout planned with the packer's planner, the image built in one buffer by
// the packing core and written whole.
#include "vantrel_image/pack_job.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "format/layout.h"
#include "format/loaded_contents.h"
#include "format/record_text.h"
#include "vantrel_image/same_file.h"
#include "report/pack_report.h"
#include "request/pack_build.h"
#include "support/file_system.h"
#include "support/image_buffer.h"
#include "support/replace_file.h"

namespace vantrel {

namespace {

PackOutcome refused(const std::string& error, int status = kPackRefused) {
    PackOutcome outcome;
    outcome.status = status;
    outcome.error = error;
    return outcome;
}

// Standard output redirected to one of the inputs: the image would be
// written over (or after) the file it is built from.
std::string standard_output_among_inputs(const std::vector<GivenInput>& inputs, const std::vector<InputLook>& looks) {
    file_system::stat_t st;
    if (file_system::stat_open(file_system::kStandardOutput, &st) != 0) return std::string();
    const FileIdentity output = file_system::identity_of_open(file_system::kStandardOutput, st);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const InputFile& file = looks[i].examined;
        const FileIdentity input = {file.device != 0 || file.inode != 0, file.device, file.inode};
        if (same_file(output, input))
            return std::string("standard output is the ") + pack_role(inputs[i].slot) + " file '" +
                   inputs[i].input->path + "': packing would overwrite its own input";
    }
    return std::string();
}

// Writes the whole image to standard output, or says why it could not.
std::string write_standard_output(const PackOptions& options, const uint8_t* image, size_t size) {
    file_system::set_binary(file_system::kStandardOutput);
    int error = 0;
    bool whole = true;
    if (options.format == FileFormat::Raw) {
        whole = file_system::write_fully(file_system::kStandardOutput, image, size, &error);
    } else {
        const ImageFileForm form = output_form(options);
        RecordWriter records(form, image, size);
        std::vector<uint8_t> piece(GeneratedContents::kPieceRoom);
        for (size_t length; whole && (length = records.write(piece.data(), piece.size())) != 0;)
            whole = file_system::write_fully(file_system::kStandardOutput, piece.data(), length, &error);
    }
    if (whole) return std::string();
    return std::string("cannot write the image to standard output: ") +
           (error != 0 ? std::strerror(error) : "no progress writing");
}

// Where the image goes when it is not written to standard output.
std::string output_among_inputs(const PackOptions& options, const std::vector<GivenInput>& inputs) {
    if (options.output.empty()) return std::string();  // verify writes nothing
    for (const GivenInput& input : inputs)
        if (names_same_file(options.output, input.input->path))
            return "the output '" + options.output + "' is the " + pack_role(input.slot) + " file '" +
                   input.input->path + "': packing would overwrite its own input";
    return std::string();
}

// Writes the image as OUT's format asks; a dry run only asks the output what
// the write would meet, and refuses where the write would.
std::string write_output(const PackOptions& options, const uint8_t* image, size_t size) {
    ReplaceResult written;
    if (options.dry_run) {
        const uint64_t file_size =
            options.format == FileFormat::Raw
                ? size
                : RecordWriter(output_form(options), image, size).text_size();
        written = check_output_path(options.output.c_str(), static_cast<size_t>(file_size));
    } else if (options.format == FileFormat::Raw) {
        written = replace_file_contents(options.output.c_str(), image, size, WrittenBytes::Released);
    } else {
        const ImageFileForm form = output_form(options);
        RecordFileContents records(form, image, size, WrittenBytes::Released);
        written = replace_file_generated(options.output.c_str(), records);
    }
    if (written.outcome == ReplaceOutcome::Written) return std::string();
    const std::string reason = written.reason.empty() ? std::string() : ": " + written.reason;
    return "cannot write the output '" + options.output + "'" + reason;
}

// Everything pack does before it writes, the output held against the inputs.
PackOutcome build(const PackOptions& options, bool to_standard_output, BuiltImage* built) {
    const PackRefusal refusal = build_packed_image(
        options, Wording::CommandLine,
        [&](const std::vector<GivenInput>& given, const std::vector<InputLook>& looks) {
            return to_standard_output ? standard_output_among_inputs(given, looks)
                                      : output_among_inputs(options, given);
        },
        built);
    return refusal.refused() ? refused(refusal.error, refusal.status) : PackOutcome();
}

}  // namespace

PackOutcome run_pack(const PackOptions& options) {
    const bool to_standard_output = image_to_standard_output(options);
    if (to_standard_output && file_system::is_terminal(file_system::kStandardOutput))
        return refused(
            "standard output is a terminal, and the image is binary: redirect it to a file or a pipe, "
            "or give -o a file name");
    BuiltImage built;
    const PackOutcome refusal = build(options, to_standard_output, &built);
    if (!refusal.error.empty()) return refusal;
    const ImageBuffer& image = *built.image;
    const size_t image_size = built.size;
    const PackDecision& decision = built.decision;

    // The JSON is read from the finished bytes before the write gives their
    // memory back.
    PackOutcome outcome;
    outcome.notes = built.notes;
    const PackedImage packed = {options.output, output_form(options), image_size};
    if (options.json) {
        outcome.result = render_pack_json(packed, image.data(), decision.files);
    } else {
        PackedImage shown = packed;
        if (to_standard_output) shown.path = "standard output";
        outcome.result = render_pack_map(shown, decision.files, decision.sizes, decision.plan, built.record,
                                         pack_map_words(Wording::CommandLine));
    }
    if (to_standard_output) {
        const std::string failure =
            options.dry_run ? std::string() : write_standard_output(options, image.data(), image_size);
        return failure.empty() ? outcome : refused(failure);
    }
    const std::string failure = write_output(options, image.data(), image_size);
    if (!failure.empty()) return refused(failure);
    return outcome;
}

}  // namespace vantrel
