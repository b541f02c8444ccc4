// pack: the inputs looked at and converted, their load addresses settled, the
// layout planned with the packer's planner, the image built in one buffer by
// the packing core, and written whole, or kept for the library to hand out
// and save later by the same rule.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "format/layout.h"
#include "format/loaded_contents.h"
#include "format/record_text.h"
#include "jobs/job_steps.h"
#include "report/pack_report.h"
#include "request/option_reader.h"
#include "request/pack_build.h"
#include "support/file_system.h"
#include "support/image_buffer.h"
#include "support/replace_file.h"
#include "support/hex_text.h"
#include "support/same_file.h"

namespace vantrel {

namespace {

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

}  // namespace

std::string output_among_inputs(const PackOptions& options, const std::vector<GivenInput>& inputs) {
    if (options.output.empty()) return std::string();  // verify writes nothing
    for (const GivenInput& input : inputs)
        if (!input.input->in_memory && names_same_file(options.output, input.input->path))
            return "the output '" + options.output + "' is the " + pack_role(input.slot) + " file '" +
                   input.input->path + "': packing would overwrite its own input";
    return provenance_among_files(options, inputs);
}

std::string provenance_among_files(const PackOptions& options, const std::vector<GivenInput>& inputs) {
    const std::string& statement = options.provenance;
    if (statement.empty()) return std::string();
    if (!to_standard_output(options) && names_same_file(statement, options.output))
        return "the provenance file '" + statement + "' is the output '" + options.output +
               "': the statement would take the image's place";
    for (const GivenInput& input : inputs)
        if (!input.input->in_memory && names_same_file(statement, input.input->path))
            return "the provenance file '" + statement + "' is the " + pack_role(input.slot) + " file '" +
                   input.input->path + "': writing it would overwrite an input";
    return std::string();
}

OutputCheck output_not_an_input(const PackOptions& options) {
    return [&options](const std::vector<GivenInput>& given, const std::vector<InputLook>& looks) {
        return to_standard_output(options) ? standard_output_among_inputs(given, looks)
                                           : output_among_inputs(options, given);
    };
}

std::string standard_output_refusal(const PackOptions& options) {
    if (!to_standard_output(options) || !file_system::is_terminal(file_system::kStandardOutput)) return std::string();
    return "standard output is a terminal, and the image is binary: redirect it to a file or a pipe, or give -o a "
           "file name";
}

namespace {

// Writes the image as OUT's format asks; a dry run only asks the output what
// the write would meet, and refuses where the write would.
std::string write_output(const PackOptions& options, const uint8_t* image, size_t size, bool released) {
    const WrittenBytes memory = released ? WrittenBytes::Released : WrittenBytes::Kept;
    ReplaceResult written;
    if (options.dry_run) {
        const uint64_t file_size =
            options.format == FileFormat::Raw
                ? size
                : RecordWriter(output_form(options), image, size).text_size();
        written = check_output_path(options.output.c_str(), static_cast<size_t>(file_size));
    } else if (options.format == FileFormat::Raw) {
        written = replace_file_contents(options.output.c_str(), image, size, memory);
    } else {
        const ImageFileForm form = output_form(options);
        RecordFileContents records(form, image, size, memory);
        written = replace_file_generated(options.output.c_str(), records);
    }
    if (written.outcome == ReplaceOutcome::Written) return std::string();
    const std::string reason = written.reason.empty() ? std::string() : ": " + written.reason;
    return "cannot write the output '" + options.output + "'" + reason;
}

}  // namespace

std::string write_image_output(const PackOptions& options, const uint8_t* image, size_t size, bool released) {
    if (!to_standard_output(options)) return write_output(options, image, size, released);
    return options.dry_run ? std::string() : write_standard_output(options, image, size);
}

JobOutcome pack_job(const PackOptions& options, Wording wording, JobOutputs outputs) {
    if (options.check_options) {
        const PackDecision checked = check_pack_options(options, wording);
        JobOutcome outcome;
        outcome.command = ImageCommand::Pack;
        if (checked.status == kStatusDone) return outcome;
        outcome = job_failure(ImageCommand::Pack, checked.status, checked.error, checked.error_option);
        outcome.usage = checked.status == kStatusUsage;
        outcome.help_topic = "pack";
        return outcome;
    }
    const bool written = outputs == JobOutputs::Written;
    const bool standard_output = written && to_standard_output(options);
    const std::string terminal = written ? standard_output_refusal(options) : std::string();
    if (!terminal.empty()) return job_failure(ImageCommand::Pack, kStatusFailed, terminal);
    BuiltImage built;
    // Kept, nothing is written yet: save_image asks again. A kept image's
    // JSON may be asked for later, and it names the inputs by their digests.
    const InputDigests digests =
        !written || options.json || !options.provenance.empty() ? InputDigests::Taken : InputDigests::Skipped;
    const PackRefusal refusal = build_packed_image(
        options, wording, written ? output_not_an_input(options) : OutputCheck(), &built, digests);
    if (refusal.refused()) {
        JobOutcome outcome = job_failure(ImageCommand::Pack, refusal.status, refusal.error, refusal.option);
        // A load address that neither its option nor its file gives is a
        // mistake of the request, found once the file has been looked at.
        outcome.usage = refusal.status == kStatusUsage;
        outcome.help_topic = "pack";
        return outcome;
    }
    JobOutcome outcome;
    outcome.command = ImageCommand::Pack;
    outcome.notes = built.notes;
    outcome.wording = wording;
    PackOptions output = options;
    const std::string partial = settle_partial(output, built.decision.sizes, built.decision.plan);
    if (!partial.empty()) outcome.notes.push_back(partial);
    if (!written) {
        const ImageIdentity identity = identity_of(built.image->data(), built.size);
        hold_built(outcome, built, output, identity);
        return outcome;
    }
    std::string failure = provenance_refusal(output);
    if (!failure.empty()) return job_failure(ImageCommand::Pack, kStatusFailed, failure, &option_row(OptionId::Provenance));
    // The image is written while its identity is taken beside the write; the
    // report, which names it, is made from the finished bytes once both are
    // done, and the image's memory given back after it. The map names
    // standard output in words, the JSON names the output as given.
    IdentityInBackground identity(built.image->data(), built.size);
    failure = write_image_output(output, built.image->data(), built.size, false);
    hold_built(outcome, built, output, identity.finish());
    if (!failure.empty()) return job_failure(ImageCommand::Pack, kStatusFailed, failure);
    if (standard_output && !options.json) outcome.packed.path = "standard output";
    outcome.report = render_outcome(outcome, options.json ? Rendering::Json : Rendering::Text);
    outcome.packed.path = options.output;
    ProvenanceFacts facts;
    failure = provenance_facts(outcome, outcome.output, &facts);
    outcome.image.reset();
    if (failure.empty()) failure = write_provenance(outcome.output, facts);
    if (!failure.empty()) return job_failure(ImageCommand::Pack, kStatusFailed, failure);
    return outcome;
}

void hold_built(JobOutcome& outcome, BuiltImage& built, const PackOptions& output, const ImageIdentity& identity) {
    outcome.output = output;
    outcome.image = std::move(built.image);
    outcome.image_size = built.size;
    outcome.packed = {output.output, output_form(output), built.size, identity};
    outcome.decision = std::move(built.decision);
    outcome.record = built.record;
}

std::string updated_parts(unsigned parts, const std::vector<ByteRange>& stretches) {
    std::vector<std::string> names = {"the boot message"};
    const std::vector<ValueChoice> choices = value_choices(ValueKind::Part);
    for (size_t slot = 0; slot < choices.size(); ++slot)
        if (parts & (1u << slot)) names.push_back(choices[slot].label);
    std::string words;
    for (size_t i = 0; i < names.size(); ++i)
        words += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    words += " (";
    for (size_t i = 0; i < stretches.size(); ++i)
        words += (i == 0 ? "" : ", ") + hex32(static_cast<uint32_t>(stretches[i].offset)) + "-" +
                 hex32(static_cast<uint32_t>(stretches[i].offset + stretches[i].length - 1));
    return words + ")";
}

std::string settle_partial(PackOptions& output, const LayoutInput& sizes, const LayoutPlan& plan) {
    if (output.only == 0) return std::string();
    output.partial = true;
    output.written = update_sectors(sizes, plan, output.only);
    const std::string name = to_standard_output(output) ? std::string("standard output") : "'" + output.output + "'";
    return name + " holds only the sectors of " + updated_parts(output.only, output.written) +
           ": program it over an image that holds the other parts";
}

JobOutcome save_image(JobOutcome& outcome, const std::string& path, bool dry_run, bool release) {
    if (!outcome.image || outcome.failed())
        return job_failure(outcome.command, kStatusUsage, "there is no image to save");
    PackOptions options = outcome.output;
    options.output = path;
    options.dry_run = dry_run;
    if (path.empty())
        return job_failure(outcome.command, kStatusUsage,
                           option_word(OptionId::Output, outcome.wording) + " is given an empty file name",
                           &option_row(OptionId::Output));
    if (to_standard_output(options))
        return job_failure(outcome.command, kStatusUsage,
                           "'-' names standard output, where a saved image does not go: write ./- for a file of "
                           "that name",
                           &option_row(OptionId::Output));
    // The same rules as a request that named this output from the start.
    const OptionRow* at = nullptr;
    const bool keeps_form = outcome.command == ImageCommand::Edit || outcome.command == ImageCommand::Apply;
    const std::string problem = keeps_form
                                    ? settle_edit_output_form(options, outcome.source_form, outcome.wording, &at)
                                    : settle_output_form(options, outcome.wording, &at);
    if (!problem.empty()) return job_failure(outcome.command, kStatusUsage, problem, at);
    if (outcome.command == ImageCommand::Pack || outcome.command == ImageCommand::Edit) {
        const std::string over_input = output_among_inputs(options, inputs_of(options));
        if (!over_input.empty()) return job_failure(outcome.command, kStatusFailed, over_input, &option_row(OptionId::Output));
    }
    const bool released = release && !dry_run;
    ProvenanceFacts facts;
    std::string failure = provenance_facts(outcome, options, &facts);
    if (!failure.empty()) return job_failure(outcome.command, kStatusFailed, failure, &option_row(OptionId::Provenance));
    failure = write_image_output(options, outcome.image->data(), outcome.image_size, released);
    if (released) outcome.image.reset();
    if (!failure.empty()) return job_failure(outcome.command, kStatusFailed, failure, &option_row(OptionId::Output));
    failure = write_provenance(options, facts);
    if (!failure.empty()) return job_failure(outcome.command, kStatusFailed, failure, &option_row(OptionId::Provenance));
    JobOutcome saved;
    saved.command = outcome.command;
    return saved;
}

}  // namespace vantrel
