// diff and verify: two download images read in windows and compared, or an
// image compared with what pack's inputs give, built in memory as pack builds it.
#include "image/compare_job.h"

#include <exception>
#include <new>

#include "format/image_comparison.h"
#include "image/pack_job.h"
#include "report/comparison_report.h"
#include "report/image_files.h"
#include "report/inspection_job.h"
#include "support/read_only_file.h"
#include "support/image_pair_hash.h"

namespace {

// How the report names the image verify builds from the inputs.
constexpr char kPackedName[] = "the image the inputs give";

CompareOutcome cannot_run(const std::string& error) {
    CompareOutcome outcome;
    outcome.status = kCompareCannotRun;
    outcome.error = error;
    return outcome;
}

// An image opened and told apart the way info does it (binary, Intel HEX
// or S-records), so that whatever info reads can be compared and a file info
// refuses (an ELF file, text, one too small to hold the boot message) is
// refused here in the same words.
bool open_compared(const std::string& path, const ImageReading& reading, OpenedImage& image, std::string* error) {
    *error = open_inspected_image(path, reading, image);
    return error->empty();
}

// Records leave out erased flash where they like: an image read from them
// that ends before the image it is compared with runs on as erased flash.
void extend_records(OpenedImage& image, uint64_t size) {
    if (image.image.from_records) image.image.records.extend_to(size);
}

// A failed or changed read of the file, after the comparison: "" when none.
std::string read_failure(const std::string& path, const OpenedImage& image) {
    if (image.file.failed()) return path + ": " + image.file.failure();
    if (image.image.from_records && image.image.records.failed()) return path + ": it changed while it was read";
    std::string error;
    if (!image.file.same_size_as_opened(&error)) return path + ": " + error;
    return std::string();
}

const char* format_of(const OpenedImage& image) {
    return image.image.from_records ? file_format_name(image.image.format) : "raw";
}

ComparedImage named(const std::string& name, const char* format, uint64_t size, const Sha256::Digest& digest) {
    ComparedImage image;
    image.name = name;
    image.format = format;
    image.size = size;
    image.sha256 = sha256_hex(digest);
    return image;
}

CompareOutcome rendered(const ComparisonReport& report, bool json) {
    CompareOutcome outcome;
    outcome.status = report.matches() ? kCompareMatch : kCompareDifferent;
    outcome.report = json ? render_comparison_json(report) : render_comparison_text(report);
    return outcome;
}

CompareOutcome diff(const DiffOptions& options) {
    OpenedImage a, b;
    std::string error;
    ImageReading reading = options.reading;
    reading.base_for_records_only = true;
    if (!open_compared(options.image_a, reading, a, &error) || !open_compared(options.image_b, reading, b, &error))
        return cannot_run(error);
    if (reading.base_given && !a.image.from_records && !b.image.from_records)
        return cannot_run("--base is for an image given as Intel HEX or S-records; " + options.image_a + " and " +
                          options.image_b + " hold the images' bytes");
    extend_records(a, b.bytes().size());
    extend_records(b, a.bytes().size());
    // The images are hashed beside their comparison, on a thread of its own.
    ImagePairHash hashes;
    ComparisonReport report;
    report.kind = ComparisonKind::Diff;
    report.comparison = compare_images(a.bytes(), b.bytes(), &hashes);
    for (const auto* image : {&a, &b}) {
        const std::string failure = read_failure(image == &a ? options.image_a : options.image_b, *image);
        if (!failure.empty()) return cannot_run(failure);
    }
    const ImagePairHash::Digests digests = hashes.finish();
    report.a = named(options.image_a, format_of(a), a.bytes().size(), digests.a);
    report.b = named(options.image_b, format_of(b), b.bytes().size(), digests.b);
    return rendered(report, options.json);
}

CompareOutcome verify(const VerifyOptions& options) {
    OpenedImage image;
    std::string error;
    if (!open_compared(options.image, options.reading, image, &error)) return cannot_run(error);
    CompareOutcome outcome;
    const PackOutcome packed = with_packed_image(options.inputs, [&](const uint8_t* bytes, size_t size) {
        MemoryBytes built(bytes, size);
        extend_records(image, size);
        ImagePairHash hashes;
        ComparisonReport report;
        report.kind = ComparisonKind::Verify;
        report.comparison = compare_images(image.bytes(), built, &hashes);
        const std::string failure = read_failure(options.image, image);
        if (!failure.empty()) {
            outcome = cannot_run(failure);
            return;
        }
        const ImagePairHash::Digests digests = hashes.finish();
        report.a = named(options.image, format_of(image), image.bytes().size(), digests.a);
        report.b = named(kPackedName, "raw", size, digests.b);
        outcome = rendered(report, options.json);
        if (outcome.status == kCompareDifferent) outcome.verdict = options.image + ": not the image these inputs give";
    });
    if (!packed.error.empty()) {
        outcome = cannot_run(packed.error);
        outcome.usage = packed.status == kPackUsage;
    }
    return outcome;
}

// Memory for the windows, the report and the image verify builds is not
// certain under a tight limit; running out ends the job, not the process.
template <typename Options>
CompareOutcome guarded(CompareOutcome (*job)(const Options&), const Options& options) {
    try {
        return job(options);
    } catch (const std::bad_alloc&) {
        return cannot_run("not enough memory to compare the images");
    } catch (const std::exception& failure) {
        return cannot_run(failure.what());
    }
}

}  // namespace

CompareOutcome run_diff(const DiffOptions& options) {
    return guarded(diff, options);
}

CompareOutcome run_verify(const VerifyOptions& options) {
    return guarded(verify, options);
}
