// diff and verify: the images opened as info opens them (files, or bytes in
// memory), then compared by the one comparison over their bytes.
#include <string>

#include "jobs/compare.h"
#include "jobs/image_files.h"
#include "jobs/inspect_job.h"
#include "jobs/job_steps.h"

namespace vantrel {

namespace {

// The opened image as the comparison takes it: records leave out erased
// flash where they like, so an image read from them runs on as erased flash
// to the size it is compared with; a failed or changed read of the file is
// told after the comparison.
ComparedSide side_of(const std::string& name, OpenedImage& image) {
    const bool records = image.image.from_records;
    ComparedSide side = {name, &image.bytes(), records ? file_format_name(image.image.format) : "raw",
                         [&image, name] { return image.read_failure(name); },
                         [&image](uint64_t size) {
                             if (image.image.from_records) image.image.records.extend_to(size);
                         }};
    if (records) {
        side.records = &image.image.records;
        side.file = &image.source();
    }
    return side;
}

CompareOutcome diff(const DiffOptions& options) {
    OpenedImage a, b;
    ImageReading reading = options.reading;
    reading.base_for_records_only = true;
    std::string error = open_inspected_image(options.image_a, reading, a, options.memory_a);
    if (error.empty()) error = open_inspected_image(options.image_b, reading, b, options.memory_b);
    if (!error.empty()) return comparison_cannot_run(error, a.refused_option() ? a.refused_option() : b.refused_option());
    if (reading.base_given && !a.image.from_records && !b.image.from_records)
        return comparison_cannot_run("--base is for an image given as Intel HEX or S-records; " + options.image_a +
                                         " and " + options.image_b + " hold the images' bytes",
                                     &option_row(OptionId::Base));
    ComparedSide side_a = side_of(options.image_a, a), side_b = side_of(options.image_b, b);
    return compare_two_images(side_a, side_b, options.json);
}

CompareOutcome verify(const VerifyOptions& options, Wording wording) {
    OpenedImage image;
    const std::string error = open_inspected_image(options.image, options.reading, image, options.memory);
    if (!error.empty()) return comparison_cannot_run(error, image.refused_option());
    ComparedSide side = side_of(options.image, image);
    return compare_with_inputs(side, options.inputs, wording, options.json);
}

JobOutcome outcome_of(ImageCommand command, const CompareOutcome& compared) {
    JobOutcome outcome;
    outcome.command = command;
    outcome.status = compared.status;
    outcome.error = compared.error;
    outcome.option = compared.option;
    outcome.usage = compared.usage;
    outcome.help_topic = command == ImageCommand::Diff ? "diff" : "verify";
    outcome.verdict = compared.verdict;
    outcome.notes = compared.notes;
    if (!compared.error.empty()) return outcome;
    outcome.report = compared.report;
    outcome.compared = true;
    outcome.comparison = compared.compared;
    return outcome;
}

}  // namespace

JobOutcome diff_job(const DiffOptions& options) {
    return outcome_of(ImageCommand::Diff, guarded_comparison([&] { return diff(options); }));
}

JobOutcome verify_job(const VerifyOptions& options, Wording wording) {
    return outcome_of(ImageCommand::Verify, guarded_comparison([&] { return verify(options, wording); }));
}

}  // namespace vantrel
