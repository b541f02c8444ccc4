// diff and verify over files: the images opened as info opens them, then
// compared by the one comparison over their bytes.
#include "vantrel_image/compare_job.h"

#include "report/image_files.h"
#include "report/inspection_job.h"
#include "support/read_only_file.h"

namespace vantrel {

namespace {

// An image opened and told apart the way info does it (binary, Intel HEX
// or S-records), so that whatever info reads can be compared and a file info
// refuses (an ELF file, text, one too small to hold the boot message) is
// refused here in the same words.
bool open_compared(const std::string& path, const ImageReading& reading, OpenedImage& image, std::string* error) {
    *error = open_inspected_image(path, reading, image);
    return error->empty();
}

// The opened file as the comparison takes it: records leave out erased flash
// where they like, so an image read from them runs on as erased flash to the
// size it is compared with; a failed or changed read of the file is told
// after the comparison.
ComparedSide side_of(const std::string& path, OpenedImage& image) {
    const bool records = image.image.from_records;
    const char* format = records ? file_format_name(image.image.format) : "raw";
    ComparedSide side = {path, &image.bytes(), format,
            [&image, path] {
                if (image.file.failed()) return path + ": " + image.file.failure();
                if (image.image.from_records && image.image.records.failed())
                    return path + ": it changed while it was read";
                std::string error;
                if (!image.file.same_size_as_opened(&error)) return path + ": " + error;
                return std::string();
            },
            [&image](uint64_t size) {
                if (image.image.from_records) image.image.records.extend_to(size);
            }};
    if (records) {
        side.records = &image.image.records;
        side.file = &image.file;
    }
    return side;
}

CompareOutcome diff(const DiffOptions& options) {
    OpenedImage a, b;
    std::string error;
    ImageReading reading = options.reading;
    reading.base_for_records_only = true;
    if (!open_compared(options.image_a, reading, a, &error) || !open_compared(options.image_b, reading, b, &error))
        return comparison_cannot_run(error);
    if (reading.base_given && !a.image.from_records && !b.image.from_records)
        return comparison_cannot_run("--base is for an image given as Intel HEX or S-records; " + options.image_a +
                                     " and " + options.image_b + " hold the images' bytes");
    ComparedSide side_a = side_of(options.image_a, a), side_b = side_of(options.image_b, b);
    return compare_two_images(side_a, side_b, options.json);
}

CompareOutcome verify(const VerifyOptions& options) {
    OpenedImage image;
    std::string error;
    if (!open_compared(options.image, options.reading, image, &error)) return comparison_cannot_run(error);
    ComparedSide side = side_of(options.image, image);
    return compare_with_inputs(side, options.inputs, Wording::CommandLine, options.json);
}

}  // namespace

CompareOutcome run_diff(const DiffOptions& options) {
    return guarded_comparison([&] { return diff(options); });
}

CompareOutcome run_verify(const VerifyOptions& options) {
    return guarded_comparison([&] { return verify(options); });
}

}  // namespace vantrel
