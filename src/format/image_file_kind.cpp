// What a file given to be read as a download image is: one (valid or
// damaged), or a file that cannot be one at all, and then what it is instead.
#include "format/image_file_kind.h"

#include <algorithm>

#include "format/boot_message.h"
#include "format/elf_file.h"
#include "format/firmware_input.h"
#include "format/layout.h"
#include "format/text_encoding.h"

namespace vantrel {

namespace {

constexpr uint64_t kRecordEnd = kBootMessageOffset + kBootMessageSize;

// ELF's e_type, read in the file's own byte order: 2 is an executable.
bool is_elf_executable(const uint8_t* head, size_t size) {
    constexpr size_t kDataOffset = 5, kTypeOffset = 16;
    constexpr uint8_t kBigEndian = 2;
    constexpr uint16_t kExecutable = 2;
    if (size < kTypeOffset + 2) return false;
    const uint8_t low = head[kDataOffset] == kBigEndian ? head[kTypeOffset + 1] : head[kTypeOffset];
    const uint8_t high = head[kDataOffset] == kBigEndian ? head[kTypeOffset] : head[kTypeOffset + 1];
    return (low | high << 8) == kExecutable;
}

// Text in any encoding a text file may have; a few bytes say too little to
// call them text. A head of a longer file is text while it may begin one.
bool is_text(const uint8_t* head, size_t size, uint64_t file_size) {
    constexpr size_t kShortestText = 16;
    if (size < kShortestText) return false;
    return size == file_size ? text_encoding(head, size) != TextEncoding::None : head_may_be_text(head, size);
}

bool plausible_boot_message(const uint8_t* bytes) {
    if (std::all_of(bytes, bytes + kBootMessageSize, [](uint8_t b) { return b == 0; })) return false;
    const sBOOT_MESSAGE record = parse_boot_message(bytes);
    if (boot_message_checksum(record) == record.ParamCrc32) return true;
    if (record.ParamUnit[0].AAddr == kApp1Offset) return true;
    bool reserved_zero = std::all_of(std::begin(record.RESERVED1), std::end(record.RESERVED1),
                                     [](uint32_t word) { return word == 0; });
    for (const PARAM_UNIT& unit : record.ParamUnit)
        reserved_zero = reserved_zero && unit.RESERVED0[0] == 0 && unit.RESERVED0[1] == 0;
    return reserved_zero;
}

}  // namespace

ImageFileKind identify_image_file(ByteSource& bytes) {
    const uint64_t size = bytes.size();
    if (size == 0) return ImageFileKind::TooSmall;
    const size_t head_size = static_cast<size_t>(std::min<uint64_t>(size, kRecognitionHead));
    const uint8_t* head = bytes.view(0, head_size);
    if (claims_elf(head, head_size))
        return is_elf_executable(head, head_size) ? ImageFileKind::ElfExecutable : ImageFileKind::ElfFile;
    // A boot message first: an image's boot2 may begin like a record. Text
    // never holds one (its words would need zero bytes).
    if (size >= kRecordEnd && plausible_boot_message(bytes.view(kBootMessageOffset, kBootMessageSize)))
        return ImageFileKind::DownloadImage;
    head = bytes.view(0, head_size);
    const Recognition seen = recognise_input(head, head_size);  // the head as if it were the whole file
    if (seen.verdict == InputVerdict::Program && seen.format == FileFormat::IntelHex) return ImageFileKind::IntelHex;
    if (seen.verdict == InputVerdict::Program && seen.format == FileFormat::SRecord) return ImageFileKind::SRecord;
    const bool text = is_text(head, head_size, size);
    if (text) return ImageFileKind::Text;
    return size < kRecordEnd ? ImageFileKind::TooSmall : ImageFileKind::NoBootMessage;
}

const char* image_file_kind_name(ImageFileKind kind) {
    switch (kind) {
    case ImageFileKind::ElfExecutable:
        return "an ELF executable";
    case ImageFileKind::ElfFile:
        return "an ELF file";
    case ImageFileKind::IntelHex:
        return "an Intel HEX file";
    case ImageFileKind::SRecord:
        return "an S-record file";
    case ImageFileKind::Text:
        return "a text file";
    case ImageFileKind::DownloadImage:
    case ImageFileKind::TooSmall:
    case ImageFileKind::NoBootMessage:
        break;
    }
    return "";
}

}  // namespace vantrel
