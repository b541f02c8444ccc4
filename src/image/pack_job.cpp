// pack: the inputs looked at and converted, their load addresses settled, the
// layout planned with the packer's planner, the image built in one buffer by
// the packing core and written whole.
#include "image/pack_job.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "format/layout.h"
#include "format/loaded_contents.h"
#include "format/record_text.h"
#include "image/pack_inputs.h"
#include "report/pack_plan.h"
#include "report/pack_report.h"
#include "image/same_file.h"
#include "support/file_system.h"
#include "support/image_buffer.h"
#include "support/replace_file.h"

namespace {

// One input file that takes part and its options, in file order.
struct Given {
    InputSlot slot;
    std::string path;
    FormatChoice format;
    const PackedInput* options;  // boot2 has only a file and its format
};

// boot2 and APP1; with two programs APP2 and, when given, the third image.
// Without --third the third image is empty and has no file.
std::vector<Given> inputs_of(const PackOptions& options) {
    std::vector<Given> given = {{kBoot2Input, options.boot2, options.boot2_format, nullptr},
                                {kApp1Input, options.app1.path, options.app1.format, &options.app1}};
    if (options.app2.given) given.push_back({kApp2Input, options.app2.path, options.app2.format, &options.app2});
    if (options.third.given) given.push_back({kThirdInput, options.third.path, options.third.format, &options.third});
    return given;
}

PackOutcome refused(const std::string& error, int status = kPackRefused) {
    PackOutcome outcome;
    outcome.status = status;
    outcome.error = error;
    return outcome;
}

// What pack decides from looking at a file, beside the look itself.
PackInput as_pack_input(const Given& given, const InputLook& look) {
    PackInput input;
    input.slot = given.slot;
    input.path = given.path;
    input.usable = look.usable;
    input.problem = look.problem;
    input.format = look.format;
    input.format_named = look.format_named;
    input.size = look.size;
    input.has_file_address = look.has_file_address;
    input.file_address = look.file_address;
    if (given.options) {
        input.address_given = given.options->address_given;
        input.address = given.options->load_address;
        input.status = given.options->status;
    }
    return input;
}

// Standard output redirected to one of the inputs: the image would be
// written over (or after) the file it is built from.
std::string standard_output_among_inputs(const std::vector<Given>& inputs, const std::vector<InputLook>& looks) {
    file_system::stat_t st;
    if (file_system::stat_open(file_system::kStandardOutput, &st) != 0) return std::string();
    const FileIdentity output = file_system::identity_of_open(file_system::kStandardOutput, st);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const InputFile& file = looks[i].examined;
        const FileIdentity input = {file.device != 0 || file.inode != 0, file.device, file.inode};
        if (same_file(output, input))
            return std::string("standard output is the ") + pack_role(inputs[i].slot) + " file '" + inputs[i].path +
                   "': packing would overwrite its own input";
    }
    return std::string();
}

RecordFormat record_format_of(OutputFormat format) {
    return format == OutputFormat::IntelHex ? RecordFormat::IntelHex : RecordFormat::SRecord;
}

// Writes the whole image to standard output, or says why it could not.
std::string write_standard_output(const PackOptions& options, const uint8_t* image, size_t size) {
    file_system::set_binary(file_system::kStandardOutput);
    int error = 0;
    bool whole = true;
    if (options.format == OutputFormat::Binary) {
        whole = file_system::write_fully(file_system::kStandardOutput, image, size, &error);
    } else {
        RecordWriter records(record_format_of(options.format), image, size, options.base);
        std::vector<uint8_t> piece(GeneratedContents::kPieceRoom);
        for (size_t length; whole && (length = records.write(piece.data(), piece.size())) != 0;)
            whole = file_system::write_fully(file_system::kStandardOutput, piece.data(), length, &error);
    }
    if (whole) return std::string();
    return std::string("cannot write the image to standard output: ") +
           (error != 0 ? std::strerror(error) : "no progress writing");
}

// Where the image goes when it is not written to standard output.
std::string output_among_inputs(const PackOptions& options, const std::vector<Given>& inputs) {
    if (options.output.empty()) return std::string();  // verify writes nothing
    for (const Given& input : inputs)
        if (names_same_file(options.output, input.path))
            return "the output '" + options.output + "' is the " + pack_role(input.slot) + " file '" + input.path +
                   "': packing would overwrite its own input";
    return std::string();
}

ImageFileForm record_output(const PackOptions& options) {
    ImageFileForm form;
    form.records = options.format != OutputFormat::Binary;
    form.format = record_format_of(options.format);
    form.base = form.records ? options.base : 0;
    return form;
}

// What OUT is asked to be beyond the layout.
ImageFileRequest file_request(const PackOptions& options) {
    ImageFileRequest request;
    request.form = record_output(options);
    request.flash_size_given = options.flash_size_given;
    request.flash_size = options.flash_size;
    request.pad_given = options.pad_given;
    request.pad_to = options.pad_to;
    return request;
}

// Writes the image as OUT's format asks; a dry run only asks the output what
// the write would meet, and refuses where the write would.
std::string write_output(const PackOptions& options, const uint8_t* image, size_t size) {
    ReplaceResult written;
    if (options.dry_run) {
        const uint64_t file_size = options.format == OutputFormat::Binary
                                       ? size
                                       : RecordWriter(record_format_of(options.format), image, size, options.base)
                                             .text_size();
        written = check_output_path(options.output.c_str(), static_cast<size_t>(file_size));
    } else if (options.format == OutputFormat::Binary) {
        written = replace_file_contents(options.output.c_str(), image, size, WrittenBytes::Released);
    } else {
        RecordFileContents records(record_format_of(options.format), image, size, options.base, WrittenBytes::Released);
        written = replace_file_generated(options.output.c_str(), records);
    }
    if (written.outcome == ReplaceOutcome::Written) return std::string();
    const std::string reason = written.reason.empty() ? std::string() : ": " + written.reason;
    return "cannot write the output '" + options.output + "'" + reason;
}

// The image pack would write, built in memory, and what its map tells.
struct BuiltImage {
    std::unique_ptr<ImageBuffer> image;
    size_t size = 0;  // the image's bytes, with --pad-to's 0xFF
    PackDecision decision;
    sBOOT_MESSAGE record = {};
};

// Everything pack does before it writes: a refusal as an outcome, or an
// outcome with an empty error when `built` holds the image.
PackOutcome build_packed_image(const PackOptions& options, bool to_standard_output, BuiltImage* built) {
    const std::vector<Given> given = inputs_of(options);
    std::vector<InputLook> looks;
    std::vector<PackInput> inputs;
    for (const Given& input : given) {
        InputRequest request;
        request.path = input.path;
        request.role = pack_role(input.slot);
        request.format_option = pack_format_option(input.slot);
        request.format = input.format;
        looks.push_back(look_at_input(request));
        inputs.push_back(as_pack_input(input, looks.back()));
    }
    PackDecision& decision = built->decision = settle_pack_inputs(inputs);
    if (decision.status != kPackDone) return refused(decision.error, decision.status);
    const std::string among =
        to_standard_output ? standard_output_among_inputs(given, looks) : output_among_inputs(options, given);
    if (!among.empty()) return refused(among);
    plan_pack_layout(decision);
    if (decision.status != kPackDone) return refused(decision.error, decision.status);

    uint64_t padded_size = 0;
    const std::string too_large = image_size_refusal(file_request(options), decision.plan.all_size, &padded_size);
    if (!too_large.empty()) return refused(too_large);

    const size_t all_size = static_cast<size_t>(decision.plan.all_size);
    const size_t image_size = built->size = static_cast<size_t>(padded_size);
    built->image.reset(new ImageBuffer(image_size));
    const ImageBuffer& image = *built->image;
    if (!image) return refused("cannot allocate " + std::to_string(image_size) + " bytes for the image");
    // A raw file is read straight into its place; converted bytes are copied.
    const std::string problem = build_pack_image(
        decision, inputs, image.data(), [&](size_t i, uint8_t* at) { return read_input_into(looks[i], at); },
        &built->record);
    if (!problem.empty()) return refused(problem);
    std::fill(image.data() + all_size, image.data() + image_size, uint8_t{0xFF});
    return PackOutcome();
}

}  // namespace

PackOutcome run_pack(const PackOptions& options) {
    const bool to_standard_output = image_to_standard_output(options);
    if (to_standard_output && file_system::is_terminal(file_system::kStandardOutput))
        return refused("standard output is a terminal, and the image is binary: redirect it to a file or a pipe, "
                       "or give -o a file name");
    BuiltImage built;
    const PackOutcome refusal = build_packed_image(options, to_standard_output, &built);
    if (!refusal.error.empty()) return refusal;
    const ImageBuffer& image = *built.image;
    const size_t image_size = built.size;
    const PackDecision& decision = built.decision;

    // The JSON is read from the finished bytes before the write gives their
    // memory back.
    PackOutcome outcome;
    const PackedImage packed = {options.output, record_output(options), image_size};
    if (options.json) {
        outcome.result = render_pack_json(packed, image.data(), decision.files);
    } else {
        PackedImage shown = packed;
        if (to_standard_output) shown.path = "standard output";
        outcome.result = render_pack_map(shown, decision.files, decision.sizes, decision.plan, built.record);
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

PackOutcome with_packed_image(const PackOptions& options, const std::function<void(const uint8_t*, size_t)>& use) {
    BuiltImage built;
    const PackOutcome refusal = build_packed_image(options, false, &built);
    if (refusal.error.empty()) use(built.image->data(), built.size);
    return refusal;
}
