// What a file given to be read as a download image is: one (valid or
// damaged), or a file that cannot be one at all, and then what it is instead.
#pragma once

#include <cstdint>

#include "format/file_format.h"

#include "support/byte_source.h"

namespace vantrel {

// How a file given as a download image is read: told by its content, or in
// the format named (Raw: the image's own bytes; IntelHex or SRecord); in
// records, byte 0 at `base` when given.
struct ImageReading {
    bool format_named = false;
    FileFormat format = FileFormat::Raw;  // when named
    bool base_given = false;
    uint32_t base = 0;
    // diff's two images: a binary one among them reads as it is, the base
    // being for the other; elsewhere a base given for a binary image is refused.
    bool base_for_records_only = false;
};

enum class ImageFileKind {
    DownloadImage,  // may be one, valid or damaged: it is inspected
    ElfExecutable,  // starts with the ELF magic
    ElfFile,        // an ELF file of another type (an object file, a library)
    IntelHex,       // claims to be Intel HEX
    SRecord,        // claims to be S-records
    Text,           // no plausible boot message, and its start is text (16 bytes or more)
    TooSmall,       // ends before the boot message does (empty included)
    NoBootMessage,  // long enough, but nothing like a boot message at 0x2000
};

// A download image starts with boot2's code and holds its boot message at
// 0x2000. A file is taken as one, valid or damaged, when it holds a plausible
// boot message there, whatever its first bytes look like (boot2's code may
// begin like a record or like text); otherwise unless it cannot be: it is an
// ELF, Intel HEX or S-record file (told by its first bytes, as an input of
// the packer is), or the 256 bytes at 0x2000 are not a plausible boot message.
// They are plausible unless all 0, and then when ParamCrc32 matches, or
// entry 0's AAddr is 0x3000, or every reserved word is 0: one damaged byte
// in a real record can break only one of these. Reads at most the first
// 4 KiB and the record; when bytes.failed() afterwards the answer is void.
ImageFileKind identify_image_file(ByteSource& bytes);

// "an ELF executable", "an Intel HEX file", "a text file"; "" for
// DownloadImage, TooSmall and NoBootMessage, which say no more than that.
const char* image_file_kind_name(ImageFileKind kind);

}  // namespace vantrel
