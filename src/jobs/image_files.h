// The inspector's file access: the image opened for reading in pieces, and
// the unpacked files put into the --extract directory and nowhere else.
#pragma once

#include <string>
#include <vector>

#include "format/firmware_input.h"
#include "format/image_file_kind.h"
#include "format/image_inspection.h"
#include "format/image_unpacking.h"
#include "report/extraction.h"
#include "format/record_image.h"
#include "support/byte_source.h"
#include "support/read_only_file.h"
#include "request/options.h"
#include "request/requests.h"

namespace vantrel {

// Opens a download image, or says why it cannot be read.
bool open_image_file(const char* path, ReadOnlyFile& image, std::string* error);

// The image a file gives: its own bytes, or, for a file of Intel HEX or
// S-records, the image the records describe, held as its records.
struct ImageBytes {
    bool from_records = false;
    FileFormat format = FileFormat::Raw;  // IntelHex or SRecord when from_records
    RecordImage records;                  // when from_records: reads the file it was decoded from
    bool base_refused = false;            // refused: --base given for a file that holds the image's bytes
    uint32_t base() const { return records.base(); }
};

// Tells by `file`'s content, unless `reading` names its format, whether it
// holds records; if so, checks them all
// and holds the image they describe, byte 0 at `base`, else where the lowest
// address or the 16 MiB boundary below it puts a boot message (the lowest
// address when neither does), 0xFF where no record falls, to the end of its
// last sector and of every program its boot message describes. False with
// `error` (without a path) when its records are malformed or a base is given
// for a file that holds the image's bytes; false with `error` empty when
// file.failed(). `file` must outlive `image`.
bool decode_image_file(ByteSource& file, const ImageReading& reading, ImageBytes& image, std::string* error);

// The form `image` is held in: its own bytes, or records of their format
// (S-records of their widest type) from their base. What edit and apply keep
// when the output's name says no form.
ImageFileForm held_form(const ImageBytes& image);

// Names the format and base in `report` when the image came from records.
void note_image_source(ImageReport& report, const ImageBytes& image);

// A download image opened for reading: the file itself, or the caller's
// bytes in memory, and the image they give.
struct OpenedImage {
    ReadOnlyFile file;
    bool in_memory = false;
    MemoryBytes memory{nullptr, 0};
    ImageBytes image;

    // The file's own bytes, and the image's: the file's, or the records' image.
    ByteSource& source() { return in_memory ? static_cast<ByteSource&>(memory) : file; }
    ByteSource& bytes() { return image.from_records ? static_cast<ByteSource&>(image.records) : source(); }
    // Which file it is; none for bytes in memory.
    FileIdentity identity() const { return in_memory ? FileIdentity() : file.identity(); }
    // The option a refusal to open it stands at: --base given for a binary
    // image; null for the others.
    const OptionRow* refused_option() const;
    // After reading: "" or why the bytes read were not the image's (the file
    // failed, or changed while it was read), with the name.
    std::string read_failure(const std::string& name);
};

// Copies `size` bytes of `bytes` from `offset` on into `out`, a window at a
// time, for a job that keeps them in memory (convert's image, unpack's parts
// for the library); false when the source fails on the way, and what `out`
// holds then is void.
bool copy_bytes(ByteSource& bytes, uint64_t offset, uint64_t size, uint8_t* out);

// Writes every file of `extraction.unpacked` into `extraction.directory`,
// created when missing, and removes the other part names (kUnpackedNames)
// there, so that the directory holds this image's parts and no others.
// Every name is looked at first; nothing is written or removed when one of
// them is a directory, a write-protected file, or the image itself (under
// any name). A link, FIFO or device at a name is replaced, never followed.
// Returns an empty string, or what went wrong and with which file.
// `bytes` are the image's, `image` names the file they came from.
std::string write_unpacked_files(Extraction& extraction, ByteSource& bytes, const FileIdentity& image);

}  // namespace vantrel
