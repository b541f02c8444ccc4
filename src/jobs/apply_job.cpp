// apply: the records of a file of changes (Intel HEX or S-records, as diff
// --changed and pack --only write them) laid over an image, as a device that
// holds the image holds them once they are programmed; written as pack -o
// writes, the report diff's between the image and the result.
#include <algorithm>
#include <string>
#include <vector>

#include "format/firmware_input.h"
#include "format/layout.h"
#include "format/loaded_contents.h"
#include "format/record_image.h"
#include "jobs/compare.h"
#include "jobs/image_files.h"
#include "jobs/inspect_job.h"
#include "jobs/job_steps.h"
#include "request/option_reader.h"
#include "support/count_text.h"
#include "support/hex_text.h"
#include "support/image_buffer.h"
#include "support/same_file.h"

namespace vantrel {

namespace {

// Starts from a fresh outcome, so a refusal late in apply_job drops the image built so far along
// with everything else gathered. `usage` follows from the status; `at`, when given, is the option
// the message is about.
JobOutcome refused(int status, const std::string& error, const OptionRow* at = nullptr) {
    JobOutcome outcome = job_failure(ImageCommand::Apply, status, error, at);
    outcome.usage = status == kStatusUsage;
    outcome.help_topic = "apply";
    return outcome;
}

// The records' format told by their head, as pack tells an input's.
bool records_format_of(ByteSource& text, FileFormat* format) {
    // The smaller value is taken in 64 bits before the cast, so a huge file is not cut to a wrong
    // size_t, and a file shorter than the head is viewed no further than its end.
    const size_t head = static_cast<size_t>(std::min<uint64_t>(text.size(), kRecognitionHead));
    const Recognition seen = recognise_input(text.view(0, head), head);
    *format = seen.format;
    // `format` is set even when the answer is false, for instance for a recognised program in
    // another format; it means something to the caller only on true.
    return seen.verdict == InputVerdict::Program &&
           (seen.format == FileFormat::IntelHex || seen.format == FileFormat::SRecord);
}

}  // namespace

// Opens BASE, checks the records, sizes and fills the result, settles the output and compares, and
// writes last. A refusal at an earlier step therefore leaves no output behind.
JobOutcome apply_job(const ApplyOptions& options, Wording wording, JobOutputs outputs) {
    const bool written = outputs == JobOutputs::Written;
    if (written) {
        const std::string terminal = standard_output_refusal(options.output);
        if (!terminal.empty()) return refused(kStatusFailed, terminal);
    }
    ImageReading reading = options.reading;
    reading.base_for_records_only = true;  // a binary BASE starts at --base
    OpenedImage base;
    std::string error = open_inspected_image(options.base_image, reading, base, options.memory_base,
                                             wording == Wording::Page ? kPagePackAdvice : kCommandLinePackAdvice);
    if (!error.empty()) return refused(kStatusFailed, error, base.refused_option());
    // The address of BASE's byte 0, which turns record addresses into offsets: records tell it
    // themselves, a binary takes --base, and without that the default. With --base 0x10000000 a
    // record for 0x10002000 lands at offset 0x2000.
    const uint32_t address = base.image.from_records ? base.image.base()
                             : reading.base_given     ? reading.base
                                                      : kDefaultRecordBase;

    // The changes: every record checked, each laid where its address says.
    ReadOnlyFile file;
    // Built even when the changes come from a file, so it needs a pointer that is not null when no
    // bytes were given.
    MemoryBytes memory(options.memory_changes.bytes ? options.memory_changes.bytes
                                                    : reinterpret_cast<const uint8_t*>(""),
                       options.memory_changes.size);
    if (!options.memory_changes.given && !open_image_file(options.changes.c_str(), file, &error))
        return refused(kStatusFailed, options.changes + ": " + error);
    // A reference to one of the two locals above, which must outlive it and `changes`. The cast
    // gives both branches one type.
    ByteSource& text = options.memory_changes.given ? static_cast<ByteSource&>(memory) : file;
    FileFormat format = FileFormat::IntelHex;
    if (!records_format_of(text, &format))
        return refused(kStatusFailed, options.changes + ": not Intel HEX or S-records, whose records apply lays over "
                                                        "an image");
    RecordImage changes;
    InputFault fault;
    // An empty fault means that no record was at fault: the source itself could not be read, so
    // there is no place in the file to name.
    if (!changes.open(text, format, true, address, fault)) {
        if (fault.what.empty()) return refused(kStatusFailed, options.changes + ": it cannot be read");
        return refused(kStatusFailed, options.changes + ": " + describe_fault(fault) + " (read as " +
                                          file_format_name(format) + " from " + hex32(address) + ", " +
                                          options.base_image + "'s first byte)");
    }

    ByteSource& before = base.bytes();
    const uint64_t base_size = before.size();
    uint64_t size = base_size;
    for (const RecordImage::Run& run : changes.runs()) {
        // Compares ends, so a run that finishes exactly at BASE's last byte fits and needs no
        // --grow.
        if (run.offset + run.length <= base_size) continue;
        if (!options.grow)
            return refused(kStatusFailed,
                           options.changes + ": records from " + hex32(static_cast<uint32_t>(address + run.offset)) +
                               " to " + hex32(static_cast<uint32_t>(address + run.offset + run.length - 1)) +
                               " lie past the end of " + options.base_image + " at " +
                               hex32(static_cast<uint32_t>(address + base_size - 1)) + ": give " +
                               option_word(OptionId::Grow, wording) + " to make the image longer",
                           &option_row(OptionId::Grow));
        // Rounds the run's end up to a whole sector and keeps the largest seen. If a sector were
        // 0x1000 bytes, a run ending at 0x2345 would give 0x3000. When no run passes the end,
        // BASE's size stays as it is, rounded or not.
        size = std::max(size, (run.offset + run.length + kSectorSize - 1) / kSectorSize * kSectorSize);
    }
    // Comes before the allocation and the narrowing casts below, which rely on this bound.
    if (size > static_cast<uint64_t>(kLargestImage))
        return refused(kStatusFailed, "the image would take " + count_of(size, "byte") + "; at most " +
                                          std::to_string(kLargestImage) + " can be built");

    JobOutcome outcome;
    outcome.command = ImageCommand::Apply;
    outcome.wording = wording;
    outcome.image.reset(new ImageBuffer(static_cast<size_t>(size)));
    uint8_t* image = outcome.image->data();
    // A failed allocation shows as a false buffer; size 0 is let through because it needs no
    // memory. `image` must not be used before this test.
    if (!*outcome.image && size != 0) return refused(kStatusFailed, "not enough memory for the image");
    // The order matters: BASE first, erased flash over the part that was added, then the records,
    // which replace what lies under them. The fill covers gaps between BASE's end and a record
    // further on.
    copy_bytes(before, 0, base_size, image);
    std::fill(image + base_size, image + size, uint8_t{0xFF});
    for (const RecordImage::Run& run : changes.runs()) copy_bytes(changes, run.offset, run.length, image + run.offset);
    // The copies above are not checked one by one; a read that failed in BASE or in the changes is
    // caught here, before any of the bytes are used.
    error = base.read_failure(options.base_image);
    if (error.empty() && text.failed()) error = options.changes + ": it changed while it was read";
    if (!error.empty()) return refused(kStatusFailed, error);
    outcome.image_size = static_cast<size_t>(size);

    // The output keeps BASE's form unless its name or --format says another.
    PackOptions output = options.output;
    const ImageFileForm form = held_form(base.image);
    // --base named BASE's first byte; the records written start there too.
    output.base_given = false;
    const OptionRow* at = nullptr;
    error = settle_edit_output_form(output, form, wording, &at);
    output.base = address;
    // Matters only when a file is about to be replaced, so it is skipped for standard output, for
    // kept results and for changes given in memory, whose name is no path.
    if (error.empty() && written && !to_standard_output(output) && !options.memory_changes.given &&
        names_same_file(output.output, options.changes))
        error = "the output '" + output.output + "' is the file of changes '" + options.changes +
                "': apply would overwrite its own input";
    // An option named in `at` makes this a usage error; the overwrite refusal names none and is a
    // plain failure.
    if (!error.empty()) return refused(at ? kStatusUsage : kStatusFailed, error, at);
    outcome.output = output;
    outcome.source_form = form;

    // A view of the buffer that outcome.image owns, so the buffer has to stay until the comparison
    // is done.
    MemoryBytes result(image, outcome.image_size);
    // Neither side has callbacks: read failures were asked for above, and without run_on_to a
    // grown result is compared at its real size against the shorter BASE.
    ComparedSide a = {options.base_image, &before, form.records ? file_format_name(form.format) : "raw", nullptr,
                      nullptr};
    if (form.records) a.file = &base.source();
    ComparedSide b = {to_standard_output(output) ? std::string("standard output") : output.output, &result, "raw",
                      nullptr, nullptr};
    const CompareOutcome compared = guarded_comparison([&] { return compare_two_images(a, b, output.json); });
    if (!compared.error.empty()) return refused(kStatusFailed, compared.error);
    outcome.compared = true;
    outcome.comparison = compared.compared;
    // For kept outputs the caller gets the image and the comparison, with no report text rendered.
    if (!written) return outcome;
    outcome.report = render_outcome(outcome, output.json ? Rendering::Json : Rendering::Text);
    const std::string failure = write_image_output(output, image, outcome.image_size, true);
    // Frees the buffer once it is written; `image` and `result` point nowhere from here on.
    outcome.image.reset();
    if (!failure.empty()) return refused(kStatusFailed, failure);
    return outcome;
}

}  // namespace vantrel
