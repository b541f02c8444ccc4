// The inspector's one job, shared by every front end that inspects or unpacks
// an image: read it, check it, extract it on request, render the report.
#include "jobs/inspect_job.h"

#include <cstdio>
#include <exception>
#include <new>

#include "format/boot_message.h"
#include "format/image_file_kind.h"
#include "format/layout.h"
#include "format/image_inspection.h"
#include "format/image_unpacking.h"
#include "jobs/image_files.h"
#include "jobs/job_steps.h"
#include "report/image_identity_report.h"
#include "report/inspection_json.h"
#include "report/inspection_svg.h"
#include "report/inspection_text.h"
#include "support/count_text.h"
#include "support/replace_file.h"
#include "support/hex_text.h"
#include "support/same_file.h"

namespace vantrel {

namespace {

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

std::string open_inspected_image(const std::string& path, const ImageReading& reading, OpenedImage& opened,
                                 const MemoryImage& memory, const char* advice) {
    std::string error;
    if (memory.given) {
        if (memory.size > static_cast<uint64_t>(kLargestImage))
            return path + ": it has " + count_of(memory.size, "byte") + "; a download image has at most " +
                   std::to_string(kLargestImage);
        opened.in_memory = true;
        opened.memory = MemoryBytes(memory.bytes ? memory.bytes : reinterpret_cast<const uint8_t*>(""), memory.size);
    } else if (!open_image_file(path.c_str(), opened.file, &error)) {
        return path + ": " + error;
    }
    error = take_image_file(opened.source(), path, reading, opened.image, advice);
    if (!opened.in_memory && opened.file.failed()) return path + ": " + opened.file.failure();
    return error;
}

namespace {

// The line an inspection of an image that is not valid ends with.
std::string invalid_verdict(const std::string& image, const ImageReport& report) {
    return image + ": not a valid download image (" + count_of(report.problems.size(), "problem") + ")";
}

JobOutcome cannot_inspect(ImageCommand command, const std::string& error, const OptionRow* option = nullptr) {
    JobOutcome outcome = job_failure(command, kStatusUsage, error, option);
    outcome.note_kind = NoteKind::Note;
    return outcome;
}

// The parts of the image, restored as unpack writes them, in memory.
std::vector<UnpackedPart> parts_in_memory(const Unpacking& unpacked, ByteSource& image) {
    std::vector<UnpackedPart> parts;
    for (const UnpackedFile& file : unpacked.files) {
        UnpackedPart part;
        part.name = file.name;
        part.bytes.resize(static_cast<size_t>(file.size));
        if (!copy_bytes(image, file.offset, file.size, part.bytes.data())) return parts;  // the caller tells why
        restore_unpacked_bytes(file, part.bytes.data(), part.bytes.size());
        parts.push_back(std::move(part));
    }
    return parts;
}

// info --digest: each image opened as info opens it and named by its
// identity, a line each in the order given. An image that cannot be read
// ends the job with nothing printed.
JobOutcome digest_images(const InspectOptions& options, Wording wording) {
    std::vector<std::string> names = {options.image};
    names.insert(names.end(), options.more_images.begin(), options.more_images.end());
    JobOutcome outcome;
    outcome.command = ImageCommand::Info;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        OpenedImage opened;
        std::string error =
            open_inspected_image(name, options.reading, opened, i == 0 ? options.memory : MemoryImage(),
                                 wording == Wording::Page ? kPagePackAdvice : kCommandLinePackAdvice);
        if (!error.empty()) return cannot_inspect(ImageCommand::Info, error, opened.refused_option());
        const ImageIdentity identity = identity_of(opened.bytes());
        error = opened.read_failure(name);
        if (error.empty() && opened.bytes().failed()) error = name + ": it changed while it was read";
        if (!error.empty()) return cannot_inspect(ImageCommand::Info, error);
        outcome.report += digest_line(identity, name);
    }
    outcome.digested = true;
    return outcome;
}

}  // namespace

JobOutcome inspect_job(const InspectOptions& options, bool unpack, Wording wording, JobOutputs outputs) {
    if (options.digest && !unpack) return digest_images(options, wording);
    const ImageCommand command = unpack ? ImageCommand::Unpack : ImageCommand::Info;
    const bool written = outputs == JobOutputs::Written;
    const std::string& name = options.image;
    // The map must never take the place of the image it is drawn from.
    if (written && !options.svg.empty() && !options.memory.given && names_same_file(options.svg, name))
        return cannot_inspect(command, "the map '" + options.svg + "' is the image '" + name +
                                           "': writing it would overwrite the image");
    OpenedImage opened;
    std::string error = open_inspected_image(name, options.reading, opened, options.memory,
                                             wording == Wording::Page ? kPagePackAdvice : kCommandLinePackAdvice);
    if (!error.empty()) return cannot_inspect(command, error, opened.refused_option());
    ByteSource& image = opened.bytes();

    // A binary image is read a window at a time: its size does not count
    // against the memory the process may use.
    JobOutcome outcome;
    outcome.command = command;
    outcome.note_kind = NoteKind::Warning;
    outcome.inspection = inspect_image(image);
    outcome.inspection.identity = identity_of(image);
    error = opened.read_failure(name);
    if (error.empty() && image.failed()) error = name + ": it changed while it was read";
    if (!error.empty()) return cannot_inspect(command, error);
    note_image_source(outcome.inspection, opened.image);
    outcome.inspected = true;
    outcome.image_name = name;

    if (unpack) {
        outcome.extraction.directory = options.directory;
        outcome.extraction.unpacked = unpack_image(outcome.inspection);
        if (written) {
            error = write_unpacked_files(outcome.extraction, image, opened.identity());
            outcome.extracted = true;
        } else {
            outcome.parts = parts_in_memory(outcome.extraction.unpacked, image);
        }
        const std::string failure = opened.read_failure(name);
        if (!failure.empty()) return cannot_inspect(command, failure);
        if (!error.empty()) return cannot_inspect(command, error);
        for (const std::string& note : outcome.extraction.unpacked.skipped)
            outcome.notes.push_back("not extracted: " + note);
    }
    error = opened.read_failure(name);
    if (!error.empty()) return cannot_inspect(command, error);
    if (written && !options.svg.empty()) {
        error = write_map_svg(options.svg, render_svg(outcome.inspection, name));
        if (!error.empty()) return cannot_inspect(command, error);
    }
    if (!outcome.inspection.valid()) {
        outcome.status = kStatusFailed;
        outcome.verdict = invalid_verdict(name, outcome.inspection);
    }
    return outcome;
}

}  // namespace vantrel
