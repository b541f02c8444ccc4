// The inspector's one job, shared by every front end that inspects or unpacks
// an image: read it, check it, extract it on request, render the report.
#include "report/inspection_job.h"

#include <cstdio>
#include <exception>
#include <new>

#include "format/boot_message.h"
#include "format/image_file_kind.h"
#include "format/layout.h"
#include "format/image_inspection.h"
#include "format/image_unpacking.h"
#include "report/image_files.h"
#include "report/inspection_json.h"
#include "report/inspection_svg.h"
#include "report/inspection_text.h"
#include "support/count_text.h"
#include "support/replace_file.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

InspectionOutcome cannot_run(const std::string& note) {
    InspectionOutcome outcome;
    outcome.status = kInspectionCannotRun;
    outcome.notes.push_back(note);
    return outcome;
}

// The same where even the note may not fit in memory: then the status alone.
InspectionOutcome cannot_run(const std::string& image, const char* why) noexcept {
    try {
        return cannot_run(image + ": " + why);
    } catch (...) {
        InspectionOutcome outcome;
        outcome.status = kInspectionCannotRun;
        return outcome;
    }
}

// Writes the map through the same safe replacement as a packed image.
std::string write_map_svg(const std::string& path, const std::string& svg) {
    const ReplaceResult written =
        replace_file_contents(path.c_str(), reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
    if (written.outcome == ReplaceOutcome::Written) return std::string();
    return "cannot write the map '" + path + "'" + (written.reason.empty() ? "" : ": " + written.reason);
}

}  // namespace

// Why the file at `path` of `size` bytes is refused when it cannot be a
// download image at all, and how to make one (`advice`).
std::string not_an_image(const std::string& path, ImageFileKind kind, uint64_t size, const char* advice) {
    std::string why;
    if (kind == ImageFileKind::TooSmall && size == 0)
        why = " is empty, not a download image";
    else if (kind == ImageFileKind::TooSmall)
        why = " has " + count_of(size, "byte") +
              ", too few for a download image (its boot message ends at " +
              hex32(kBootMessageOffset + kBootMessageSize) + ")";
    else if (kind == ImageFileKind::NoBootMessage)
        why = " is not a download image: it holds no boot message at " + hex32(kBootMessageOffset);
    else
        why = std::string(" is ") + image_file_kind_name(kind) + ", not a download image";
    return path + why + "; to make an image from a program, " + advice;
}

std::string refusal_of_image_file(ByteSource& bytes, const std::string& name, const char* advice) {
    const ImageFileKind kind = identify_image_file(bytes);
    if (kind == ImageFileKind::DownloadImage) return std::string();
    return not_an_image(name, kind, bytes.size(), advice);
}

std::string take_image_file(ByteSource& file, const std::string& name, const ImageReading& reading,
                            ImageBytes& image, const char* advice) {
    std::string error;
    if (!decode_image_file(file, reading, image, &error)) return error.empty() ? error : name + ": " + error;
    // A file that cannot be a download image at all is named for what it is,
    // rather than reported as an image with every check failed.
    const std::string refusal =
        refusal_of_image_file(image.from_records ? static_cast<ByteSource&>(image.records) : file, name, advice);
    if (refusal.empty() || !image.from_records) return refusal;
    return not_an_image(name, image.format == FileFormat::SRecord ? ImageFileKind::SRecord : ImageFileKind::IntelHex,
                        file.size(), advice);
}

std::string open_inspected_image(const std::string& path, const ImageReading& reading, OpenedImage& opened) {
    std::string error;
    if (!open_image_file(path.c_str(), opened.file, &error)) return path + ": " + error;
    error = take_image_file(opened.file, path, reading, opened.image);
    if (opened.file.failed()) return path + ": " + opened.file.failure();
    return error;
}

namespace {

// The line an inspection of an image that is not valid ends with.
std::string invalid_verdict(const std::string& image, const ImageReport& report) {
    return image + ": not a valid download image (" + count_of(report.problems.size(), "problem") + ")";
}

InspectionOutcome inspect(const InspectionRequest& request) {
    OpenedImage opened;
    std::string error = open_inspected_image(request.image, request.reading, opened);
    if (!error.empty()) return cannot_run(error);
    ReadOnlyFile& file = opened.file;
    ByteSource& image = opened.bytes();

    // A binary image is read a window at a time: its size does not count
    // against the memory the process may use.
    ImageReport report = inspect_image(image);
    if (file.failed()) return cannot_run(request.image + ": " + file.failure());
    if (image.failed()) return cannot_run(request.image + ": it changed while it was read");
    note_image_source(report, opened.image);

    Extraction extraction;
    if (request.extract) {
        extraction.directory = request.extract_dir;
        extraction.unpacked = unpack_image(report);
        error = write_unpacked_files(extraction, image, file.identity());
        if (file.failed()) return cannot_run(request.image + ": " + file.failure());
        if (!error.empty()) return cannot_run(error);
    }
    if (!file.same_size_as_opened(&error)) return cannot_run(request.image + ": " + error);
    if (!request.svg.empty()) {
        error = write_map_svg(request.svg, render_svg(report, request.image));
        if (!error.empty()) return cannot_run(error);
    }

    InspectionOutcome outcome;
    if (request.extract)
        for (const std::string& note : extraction.unpacked.skipped) outcome.notes.push_back("not extracted: " + note);
    const Extraction* extracted = request.extract ? &extraction : nullptr;
    outcome.report =
        request.json ? render_json(report, request.image, extracted) : render_text(report, request.image, extracted);
    if (!report.valid()) {
        outcome.status = kInspectionInvalid;
        outcome.verdict = invalid_verdict(request.image, report);
    }
    return outcome;
}

}  // namespace

InspectedBytes inspect_bytes(const uint8_t* bytes, size_t size, const std::string& name,
                             const ImageReading& reading, const char* advice) {
    InspectedBytes inspected;
    MemoryBytes given(bytes, size);
    ImageBytes image;
    inspected.error = take_image_file(given, name, reading, image, advice);
    inspected.from_records = image.from_records;
    if (inspected.error.empty() && image.from_records && !read_whole(image.records, inspected.decoded))
        inspected.error = name + ": not enough memory for the image its records give";
    if (!inspected.error.empty()) {
        inspected.status = kInspectionCannotRun;
        return inspected;
    }
    MemoryBytes decoded(inspected.decoded.data(), inspected.decoded.size());
    inspected.report = inspect_image(image.from_records ? decoded : given);
    note_image_source(inspected.report, image);
    if (!inspected.report.valid()) {
        inspected.status = kInspectionInvalid;
        inspected.verdict = invalid_verdict(name, inspected.report);
    }
    return inspected;
}

InspectionOutcome run_inspection(const InspectionRequest& request) {
    // Memory for the report, the names and the window is small but not
    // certain under a tight limit; running out ends the job, not the process.
    // The extraction's temporary file is gone by then (OutputDirectory).
    try {
        return inspect(request);
    } catch (const std::bad_alloc&) {
        return cannot_run(request.image, "not enough memory to inspect it");
    } catch (const std::exception& failure) {
        return cannot_run(request.image, failure.what());
    }
}

}  // namespace vantrel
