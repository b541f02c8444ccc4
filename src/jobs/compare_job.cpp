// diff and verify: the images opened as info opens them (files, or bytes in
// memory), then compared by the one comparison over their bytes.
#include <string>
#include <utility>

#include "jobs/compare.h"
#include "jobs/image_files.h"
#include "jobs/inspect_job.h"
#include "jobs/job_steps.h"
#include "support/count_text.h"
#include "support/hex_text.h"
#include "support/image_buffer.h"
#include "support/same_file.h"

namespace vantrel {

namespace {

// The opened image as the comparison takes it: records leave out erased
// flash where they like, so an image read from them runs on as erased flash
// to the size it is compared with; a failed or changed read of the file is
// told after the comparison.
ComparedSide side_of(const std::string& name, OpenedImage& image) {
    const bool records = image.image.from_records;
    // Both callbacks hold `image` by reference, so the OpenedImage must outlive the side and stay
    // where it is; the name is copied.
    ComparedSide side = {name, &image.bytes(), records ? file_format_name(image.image.format) : "raw",
                         [&image, name] { return image.read_failure(name); },
                         [&image](uint64_t size) {
                             // Binary images ignore the request: their length is a fact, and a
                             // difference in size has to show in the comparison.
                             if (image.image.from_records) image.image.records.extend_to(size);
                         }};
    // Left null for a binary image, and the report then takes the image's own size and hash for
    // the file's.
    if (records) {
        side.records = &image.image.records;
        side.file = &image.source();
    }
    return side;
}

// Writes B's bytes of the sectors where B differs from A as the records of
// the --changed file, and names the file in the report; "" or why not. Only
// those sectors of B are held in memory.
std::string write_changed(const DiffOptions& options, ByteSource& b, const ImageBytes& b_image,
                          ComparisonReport& report, Wording wording, JobOutputs outputs, CompareOutcome& kept) {
    // A copy, since the base address, the `partial` mark and the written ranges are filled in
    // below.
    PackOptions out = options.changed;
    const std::string changed = option_word(OptionId::Changed, wording), base = option_word(OptionId::Base, wording);
    // An image given as bytes is no file the output could name.
    const std::pair<const std::string*, bool> images[] = {{&options.image_a, options.memory_a.given},
                                                          {&options.image_b, options.memory_b.given}};
    for (const auto& [image, in_memory] : images)
        if (!in_memory && names_same_file(out.output, *image))
            return "the " + changed + " '" + out.output + "' is the image '" + *image + "': diff never writes over it";
    // Without --base, records take the address B's own records gave, so they land where B lies.
    // For a binary B the value already in the options stands.
    if (!out.base_given && b_image.from_records) out.base = b_image.base();
    const uint64_t size = b.size();
    const ImageFileForm form = output_form(out);
    // Added in 64 bits because the sum can pass 32: base 0xFFFFF000 with 0x2000 bytes gives
    // 0x100001000, which would wrap to 0x1000 and look fine. The limit is one past the last
    // address, so ending exactly on it is allowed.
    if (uint64_t{out.base} + size > record_address_end(form))
        return "B's " + count_of(size, "byte") + " from " + base + " " + hex32(out.base) + " run past " +
               hex32(static_cast<uint32_t>(record_address_end(form) - 1)) + ", the highest address the records of '" +
               out.output + "' carry";
    out.partial = true;
    // Changed sectors can lie past B's end when A is longer; those have no bytes to write and are
    // dropped, and one that straddles the end is cut. With B of 0x2800 bytes, a run of 0x1000 at
    // 0x2000 becomes 0x800.
    for (const ByteRange& run : report.comparison.changed_sectors)
        if (run.offset < size) out.written.push_back({run.offset, std::min(run.length, size - run.offset)});
    // As long as B, so that an offset means the same in both. Just the ranges in out.written get
    // filled, and the rest must not be taken for B's bytes.
    std::unique_ptr<ImageBuffer> image(new ImageBuffer(static_cast<size_t>(size)));
    if (!*image && size != 0) return "not enough memory for the changed sectors";
    // The empty string returned here does not mean success: diff asks B for its read failure
    // before it looks at this result.
    for (const ByteRange& run : out.written)
        if (!copy_bytes(b, run.offset, run.length, image->data() + run.offset)) return std::string();  // told after
    // Set before the write, yet a failed write does not show it: diff then returns a new outcome
    // without this report.
    report.changed_file = out.output;
    report.changed_format = file_format_name(out.format);
    // The image moves to the caller with the options that turn it into records, and no file is
    // touched.
    if (outputs == JobOutputs::Kept) {
        kept.changed_image = std::move(image);
        kept.changed_size = static_cast<size_t>(size);
        kept.changed_output = out;
        return std::string();
    }
    return write_image_output(out, image->data(), static_cast<size_t>(size), true);
}

// Compares first and writes the --changed file from the sectors found to differ, then renders the
// report again, because the first rendering could not name that file.
CompareOutcome diff(const DiffOptions& options, Wording wording, JobOutputs outputs) {
    OpenedImage a, b;
    ImageReading reading = options.reading;
    // One --base may serve a pair in which one image is binary and the other records; it is
    // refused further down only when neither image came from records.
    reading.base_for_records_only = true;
    const char* advice = wording == Wording::Page ? kPagePackAdvice : kCommandLinePackAdvice;
    std::string error = open_inspected_image(options.image_a, reading, a, options.memory_a, advice);
    if (error.empty()) error = open_inspected_image(options.image_b, reading, b, options.memory_b, advice);
    // B is not opened once A has failed, so A's option is looked at first.
    if (!error.empty()) return comparison_cannot_run(error, a.refused_option() ? a.refused_option() : b.refused_option());
    if (reading.base_given && !a.image.from_records && !b.image.from_records)
        return comparison_cannot_run("--base is for an image given as Intel HEX or S-records; " + options.image_a +
                                         " and " + options.image_b + " hold the images' bytes",
                                     &option_row(OptionId::Base));
    ComparedSide side_a = side_of(options.image_a, a), side_b = side_of(options.image_b, b);
    CompareOutcome compared = compare_two_images(side_a, side_b, options.json);
    // Images that differ are no error here: `error` stays empty and the status alone tells, so the
    // changed sectors still get written.
    if (!options.changed_given || !compared.error.empty()) return compared;
    // The report and the outcome passed here are one object, so the file's name entered in the
    // report is what the rendering below picks up.
    const std::string failure =
        write_changed(options, b.bytes(), b.image, compared.compared, wording, outputs, compared);
    // Asked ahead of `failure`, since bad reads of B are the cause to report even when the write
    // went through.
    const std::string read = b.read_failure(options.image_b);
    if (!read.empty()) return comparison_cannot_run(read);
    if (!failure.empty()) return comparison_cannot_run(failure, &option_row(OptionId::Changed));
    compared.report = options.json ? render_comparison_json(compared.compared) : render_comparison_text(compared.compared);
    return compared;
}

// Passes the reading options on as given, where diff marks the base as meant for records only.
CompareOutcome verify(const VerifyOptions& options, Wording wording) {
    OpenedImage image;
    const std::string error =
        open_inspected_image(options.image, options.reading, image, options.memory,
                             wording == Wording::Page ? kPagePackAdvice : kCommandLinePackAdvice);
    if (!error.empty()) return comparison_cannot_run(error, image.refused_option());
    ComparedSide side = side_of(options.image, image);
    return compare_with_inputs(side, options.inputs, wording, options.json);
}

// Takes the outcome by non-const reference because it moves the kept image out, leaving `compared`
// without it.
JobOutcome outcome_of(ImageCommand command, CompareOutcome& compared) {
    JobOutcome outcome;
    outcome.command = command;
    outcome.status = compared.status;
    outcome.error = compared.error;
    outcome.option = compared.option;
    outcome.usage = compared.usage;
    outcome.help_topic = command == ImageCommand::Diff ? "diff" : "verify";
    outcome.verdict = compared.verdict;
    outcome.notes = compared.notes;
    // A failed run hands over its messages and status alone; `compared` stays unset, which tells
    // callers that there is no comparison to render.
    if (!compared.error.empty()) return outcome;
    outcome.report = compared.report;
    outcome.compared = true;
    outcome.comparison = compared.compared;
    // Null unless diff kept its changed sectors; verify never fills it.
    outcome.image = std::move(compared.changed_image);
    outcome.image_size = compared.changed_size;
    outcome.output = compared.changed_output;
    return outcome;
}

}  // namespace

// The guard surrounds opening and writing as well as comparing, so running out of memory in any of
// them ends as an outcome with a message.
JobOutcome diff_job(const DiffOptions& options, Wording wording, JobOutputs outputs) {
    CompareOutcome compared = guarded_comparison([&] { return diff(options, wording, outputs); });
    return outcome_of(ImageCommand::Diff, compared);
}

// Has no choice of outputs, since verify produces nothing but its report.
JobOutcome verify_job(const VerifyOptions& options, Wording wording) {
    CompareOutcome compared = guarded_comparison([&] { return verify(options, wording); });
    return outcome_of(ImageCommand::Verify, compared);
}

}  // namespace vantrel
