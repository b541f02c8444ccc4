// run_job: the request's command to its job, each guarded so that running out
// of memory ends the job and not the process; convert; the renderings of an
// outcome and the bytes of its output file.
#include "jobs/jobs.h"

#include <exception>
#include <new>

#include "format/record_text.h"
#include "jobs/image_files.h"
#include "jobs/inspect_job.h"
#include "jobs/job_steps.h"
#include "jobs/compare.h"
#include "report/inspection_json.h"
#include "report/inspection_svg.h"
#include "report/inspection_text.h"
#include "request/pack_build.h"

namespace vantrel {

// Sets only the four fields given; the rest keep their defaults, so `usage` stays false and no
// image or report is held. A caller that needs more sets it on the returned outcome, as `run` does
// with `usage` and `help_topic`.
JobOutcome job_failure(ImageCommand command, int status, const std::string& error, const OptionRow* option) {
    JobOutcome outcome;
    outcome.command = command;
    outcome.status = status;
    outcome.error = error;
    outcome.option = option;
    return outcome;
}

// Reads the whole image into a buffer the outcome owns and writes no file; `output_bytes` turns
// that buffer into the file's bytes later. Every failure returns a fresh outcome from
// `job_failure`, so a partly filled buffer never leaves this function.
JobOutcome convert_job(const ConvertOptions& options, Wording wording) {
    OpenedImage opened;
    std::string error = open_inspected_image(options.image, options.reading, opened, options.memory,
                                             wording == Wording::Page ? kPagePackAdvice : kCommandLinePackAdvice);
    if (!error.empty()) return job_failure(ImageCommand::Convert, kStatusUsage, error, opened.refused_option());
    ByteSource& image = opened.bytes();
    const uint64_t size = image.size();
    JobOutcome outcome;
    outcome.command = ImageCommand::Convert;
    outcome.wording = wording;
    outcome.output = options.output;
    // A buffer that tests false is refused just below, by the image's name, before its data is
    // touched. A `std::bad_alloc` thrown here goes to `run_job` instead and ends with the plain
    // "not enough memory".
    outcome.image.reset(new ImageBuffer(static_cast<size_t>(size)));
    if (!*outcome.image)
        return job_failure(ImageCommand::Convert, kStatusUsage,
                           options.image + ": not enough memory for the image");
    copy_bytes(image, 0, size, outcome.image->data());  // a failed copy is told just below
    // Both checks must follow the copy, because a read can fail at any point in it. The file's own
    // failure is asked first since it gives the more exact reason; a failed image with no such
    // reason is told as a file that changed.
    error = opened.read_failure(options.image);
    if (error.empty() && image.failed()) error = options.image + ": it changed while it was read";
    if (!error.empty()) return job_failure(ImageCommand::Convert, kStatusUsage, error);
    // `output_bytes` takes its length from this field, not from the buffer.
    outcome.image_size = static_cast<size_t>(size);
    return outcome;
}

namespace {

// Every command with a job returns from inside the switch; only help and version break out of it,
// to the refusal at the end.
JobOutcome run(const ImageOptions& options, Wording wording, JobOutputs outputs) {
    switch (options.command) {
    case ImageCommand::Pack:
        return pack_job(options.pack, wording, outputs);
    case ImageCommand::Info:
        return inspect_job(options.inspect, false, wording, outputs);
    case ImageCommand::Unpack:
        return inspect_job(options.inspect, true, wording, outputs);
    case ImageCommand::Diff:
        return diff_job(options.diff, wording, outputs);
    case ImageCommand::Verify:
        return verify_job(options.verify, wording);
    case ImageCommand::Convert:
        return convert_job(options.convert, wording);
    case ImageCommand::Edit:
        return edit_job(options.edit, wording, outputs);
    case ImageCommand::Apply:
        return apply_job(options.apply, wording, outputs);
    case ImageCommand::Layout:
        return layout_job(options.layout, wording, outputs);
    case ImageCommand::ShowHelp:
    case ImageCommand::ShowVersion:
        break;
    // The reader has already refused this request, so no job runs: its message, option and help
    // topic are passed on, with `usage` set so that the front end points to its help.
    case ImageCommand::UsageError: {
        JobOutcome outcome = job_failure(ImageCommand::UsageError, kStatusUsage, options.error, options.error_option);
        outcome.usage = true;
        outcome.help_topic = options.help_topic;
        return outcome;
    }
    }
    JobOutcome outcome = job_failure(options.command, kStatusUsage, "--help and --version are the command line's");
    outcome.usage = true;
    return outcome;
}

// How running out of memory ends each command, as each program has always said it.
JobOutcome out_of_memory(const ImageOptions& options) {
    // Inspections and comparisons end with `kStatusUsage`, the other commands with
    // `kStatusFailed`. Moving a command to another case changes its exit status as well as its
    // words.
    switch (options.command) {
    case ImageCommand::Info:
    case ImageCommand::Unpack:
        return job_failure(options.command, kStatusUsage,
                           (options.inspect.image.empty() ? std::string("image") : options.inspect.image) +
                               ": not enough memory to inspect it");
    case ImageCommand::Diff:
    case ImageCommand::Verify:
        return job_failure(options.command, kStatusUsage, "not enough memory to compare the images");
    default:
        return job_failure(options.command, kStatusFailed, "not enough memory");
    }
}

}  // namespace

// `std::bad_alloc` is itself a `std::exception`, so its handler has to come first; in the other
// order, running out of memory would give the library's `what()` text and lose the command's own
// message and status.
JobOutcome run_job(const ImageOptions& options, Wording wording, JobOutputs outputs) {
    try {
        return run(options, wording, outputs);
    } catch (const std::bad_alloc&) {
        return out_of_memory(options);
    } catch (const std::exception& failure) {
        return job_failure(options.command, kStatusFailed, failure.what());
    }
}

// An empty string means there is nothing to render. Only `error` stops it at once: an invalid
// image has a nonzero status and a verdict but no error, so its report is still rendered.
std::string render_outcome(const JobOutcome& outcome, Rendering rendering) {
    if (!outcome.error.empty()) return std::string();
    switch (outcome.command) {
    case ImageCommand::Pack:
        // Pack's JSON is made from the image's bytes while the outcome holds them. Once the image
        // has been let go, `report` has to hold the rendering made beforehand.
        if (rendering == Rendering::Json)
            return outcome.image ? render_pack_json(outcome.packed, outcome.image->data(), outcome.decision.files)
                                 : outcome.report;
        if (rendering == Rendering::Text)
            return render_pack_map(outcome.packed, outcome.decision.files, outcome.decision.sizes,
                                   outcome.decision.plan, outcome.record, pack_map_words(outcome.wording));
        break;
    case ImageCommand::Info:
    case ImageCommand::Unpack: {
        // Must come before the `inspected` test: a digest outcome leaves `inspected` false and
        // would otherwise render as nothing. Its lines are returned whatever rendering is asked
        // for.
        if (outcome.digested) return outcome.report;
        if (!outcome.inspected) break;
        // Null unless unpack wrote its files. With kept outputs the parts are in `outcome.parts`
        // and the report is rendered without an extraction.
        const Extraction* extracted = outcome.extracted ? &outcome.extraction : nullptr;
        if (rendering == Rendering::Json) return render_json(outcome.inspection, outcome.image_name, extracted);
        if (rendering == Rendering::Text) return render_text(outcome.inspection, outcome.image_name, extracted);
        return render_svg(outcome.inspection, outcome.image_name);
    }
    case ImageCommand::Diff:
    case ImageCommand::Verify:
    case ImageCommand::Edit:
    case ImageCommand::Apply:
        // Edit and apply share this path with diff and verify, so each renders only when its job
        // filled in `comparison`.
        if (!outcome.compared) break;
        if (rendering == Rendering::Json) return render_comparison_json(outcome.comparison);
        if (rendering == Rendering::Text) return render_comparison_text(outcome.comparison);
        break;
    case ImageCommand::Layout:
        if (rendering == Rendering::Text) return outcome.report;
        break;
    default:
        break;
    }
    return std::string();
}

// Empty when the outcome holds no image, as after a failure. Otherwise the form from the output
// options decides between record text and a plain copy of the first `image_size` bytes.
std::vector<uint8_t> output_bytes(const JobOutcome& outcome) {
    if (!outcome.image) return std::vector<uint8_t>();
    const ImageFileForm form = output_form(outcome.output);
    if (form.records) return record_text(form, outcome.image->data(), outcome.image_size);
    return std::vector<uint8_t>(outcome.image->data(), outcome.image->data() + outcome.image_size);
}

}  // namespace vantrel
