// The inspector's file access: the image opened for reading in pieces, and
// the unpacked files put into the --extract directory and nowhere else.
#include "jobs/image_files.h"

#include <algorithm>

#include "format/boot_message.h"
#include "format/image_file_kind.h"
#include "format/layout.h"
#include "support/directory_output.h"

namespace vantrel {

namespace {

// A multiple of 4: each piece of an XIP program starts on a whole word.
constexpr size_t kPieceSize = ByteSource::kLargestView;
static_assert(kPieceSize % 4 == 0, "pieces of an unpacked file start on a whole word");

bool is_written(const Unpacking& unpacked, const std::string& name) {
    return std::any_of(unpacked.files.begin(), unpacked.files.end(),
                       [&](const UnpackedFile& file) { return file.name == name; });
}

// Why `name` may not be written or removed, or an empty string.
std::string refusal(const OutputDirectory& directory, const std::string& name, const NameState& state,
                    const FileIdentity& image, bool written) {
    const std::string path = directory.path_of(name);
    // A link to the image would be replaced by the part: refused as a hard link is.
    if (same_file(state.identity, image) || same_file(state.resolved, image))
        return path + " is the image being read; choose another directory";
    if (state.holds == NameHolds::Directory) return path + " is a directory";
    if (state.holds == NameHolds::RegularFile && !state.writable)
        return path + " is write-protected; it is not " + (written ? "replaced" : "removed");
    return std::string();
}

std::string write_file(OutputDirectory& directory, const UnpackedFile& file, ByteSource& image,
                       std::vector<uint8_t>& piece) {
    std::string error;
    if (!directory.begin_file(file.name, &error)) return error;
    for (uint64_t at = 0; at < file.size; at += kPieceSize) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(file.size - at, kPieceSize));
        const uint8_t* stored = image.view(file.offset + at, length);
        if (image.failed()) {
            directory.abandon_file();
            return "the image could not be read";  // the caller names the file's own failure
        }
        const uint8_t* bytes = stored;
        if (file.xip_words) {
            std::copy(stored, stored + length, piece.begin());
            restore_unpacked_bytes(file, piece.data(), length);
            bytes = piece.data();
        }
        if (!directory.write(bytes, length, &error)) {
            directory.abandon_file();
            return error;
        }
    }
    return directory.finish_file(&error) ? std::string() : error;
}

}  // namespace

namespace {

// How a file that cannot be an image for its size is named: as ReadOnlyFile says it.
constexpr char kWhatAnImageIs[] = "a download image";

}  // namespace

bool open_image_file(const char* path, ReadOnlyFile& image, std::string* error) {
    return image.open(path, kLargestImage, kWhatAnImageIs, error);
}

const OptionRow* OpenedImage::refused_option() const {
    return image.base_refused ? &option_row(OptionId::Base) : nullptr;
}

std::string OpenedImage::read_failure(const std::string& name) {
    if (in_memory) return std::string();
    if (file.failed()) return name + ": " + file.failure();
    if (image.from_records && image.records.failed()) return name + ": it changed while it was read";
    std::string error;
    if (!file.same_size_as_opened(&error)) return name + ": " + error;
    return std::string();
}

namespace {

// The 16 MiB boundary at or below an address: where a memory the image was
// read back from starts, when the records leave out the erased flash in front.
constexpr uint32_t kBaseAlignment = 0x01000000;

// True when the image, byte 0 where it stands now, holds a plausible boot message.
bool holds_boot_message(RecordImage& records) {
    return records.size() >= kBootMessageOffset + kBootMessageSize &&
           identify_image_file(records) == ImageFileKind::DownloadImage;
}

// Records leave out erased flash wherever they like: the image runs on to
// the end of its last sector and of every program its boot message
// describes, as the flash they were read from does.
void extend_to_erased_end(RecordImage& records) {
    uint64_t end = (records.size() + kSectorSize - 1) / kSectorSize * kSectorSize;
    if (holds_boot_message(records)) {
        const sBOOT_MESSAGE record = parse_boot_message(records.view(kBootMessageOffset, kBootMessageSize));
        for (const PARAM_UNIT& unit : record.ParamUnit) {
            const struct {
                uint32_t addr, length;
            } copies[] = {{unit.AAddr, unit.ALen}, {unit.BAddr, unit.BLen}};
            for (const auto& copy : copies)
                if (copy.length != 0 && copy.addr >= kApp1Offset)
                    end = std::max(end, (uint64_t{copy.addr} + copy.length + kSectorSize - 1) / kSectorSize *
                                            kSectorSize);
        }
    }
    records.extend_to(std::min<uint64_t>(end, static_cast<uint64_t>(kLargestImage) / kSectorSize * kSectorSize));
}

}  // namespace

bool decode_image_file(ByteSource& file, const ImageReading& reading, ImageBytes& image, std::string* error) {
    error->clear();
    FileFormat format = reading.format;
    if (!reading.format_named) {
        const ImageFileKind kind = identify_image_file(file);
        if (file.failed()) return false;
        format = kind == ImageFileKind::SRecord ? FileFormat::SRecord
                 : kind == ImageFileKind::IntelHex ? FileFormat::IntelHex
                                                   : FileFormat::Raw;
    }
    if (!is_record_format(format)) {
        if (!reading.base_given || reading.base_for_records_only) return true;
        image.base_refused = true;
        *error = "--base is for an image given as Intel HEX or S-records; this file holds the image's bytes";
        return false;
    }
    image.format = format;
    InputFault fault;
    if (!image.records.open(file, image.format, reading.base_given, reading.base, fault)) {
        if (!file.failed()) *error = describe_fault(fault);
        return false;
    }
    image.from_records = true;
    if (!reading.base_given && !image.records.empty() && !holds_boot_message(image.records)) {
        const uint32_t lowest = static_cast<uint32_t>(image.records.lowest_address());
        if (image.records.move_base(lowest - lowest % kBaseAlignment) && !holds_boot_message(image.records))
            image.records.move_base(lowest);
    }
    if (!image.records.empty()) extend_to_erased_end(image.records);
    return !file.failed();
}

ImageFileForm held_form(const ImageBytes& image) {
    ImageFileForm form;
    form.records = image.from_records;
    if (!form.records) return form;
    form.format = image.format;
    form.base = image.base();
    if (form.format == FileFormat::SRecord && image.records.address_bytes() != 0)
        form.address_bytes = image.records.address_bytes();
    return form;
}

void note_image_source(ImageReport& report, const ImageBytes& image) {
    if (!image.from_records) return;
    report.record_format = file_format_name(image.format);
    report.record_base = image.base();
}

bool copy_bytes(ByteSource& bytes, uint64_t offset, uint64_t size, uint8_t* out) {
    for (uint64_t at = 0; at < size; at += ByteSource::kLargestView) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(size - at, ByteSource::kLargestView));
        const uint8_t* view = bytes.view(offset + at, length);
        if (bytes.failed()) return false;
        std::copy(view, view + length, out + at);
    }
    return true;
}

std::string write_unpacked_files(Extraction& extraction, ByteSource& bytes, const FileIdentity& image) {
    OutputDirectory directory;
    std::string error;
    if (!directory.open(extraction.directory, &error)) return error;

    // Every name is looked at before anything is written or removed.
    std::vector<std::string> stale;
    for (const char* name : kUnpackedNames) {
        NameState state;
        if (!directory.look(name, &state, &error)) return error;
        const bool written = is_written(extraction.unpacked, name);
        const std::string refused = refusal(directory, name, state, image, written);
        if (!refused.empty()) return "cannot extract into " + extraction.directory + ": " + refused;
        if (!written && state.holds != NameHolds::Nothing) stale.push_back(name);
    }

    std::vector<uint8_t> piece(kPieceSize);
    for (const UnpackedFile& file : extraction.unpacked.files) {
        error = write_file(directory, file, bytes, piece);
        if (!error.empty()) return error;
    }
    for (const std::string& name : stale) {
        if (!directory.remove(name, &error)) return error;
        extraction.removed.push_back(name);
    }
    return std::string();
}

}  // namespace vantrel
