// An input of the packer as it arrives: a raw binary, an ELF executable or an
// Intel HEX file, told apart by content and turned into the bytes to pack.
#include "format/firmware_input.h"

#include <utility>

#include "format/elf_file.h"
#include "format/intel_hex.h"

const char* input_format_name(InputFormat format) {
    switch (format) {
    case InputFormat::Elf:
        return "ELF";
    case InputFormat::IntelHex:
        return "Intel HEX";
    case InputFormat::Raw:
        break;
    }
    return "raw";
}

InputFormat recognise_input(const uint8_t* data, size_t size) {
    if (claims_elf(data, size)) return InputFormat::Elf;
    if (claims_intel_hex(data, size)) return InputFormat::IntelHex;
    return InputFormat::Raw;
}

bool raw_from_head(const uint8_t* head, size_t size, uint64_t file_size) {
    if (size >= file_size) return recognise_input(head, static_cast<size_t>(file_size)) == InputFormat::Raw;
    return !head_may_claim_elf(head, size) && !head_may_claim_intel_hex(head, size);
}

ConvertedInput convert_input(const uint8_t* data, size_t size) {
    ConvertedInput input;
    input.format = recognise_input(data, size);
    if (input.format == InputFormat::Raw) {
        input.raw = data;
        input.raw_size = size;
        return input;
    }
    LoadedContents contents = input.format == InputFormat::Elf ? read_elf(data, size) : read_intel_hex(data, size);
    input.ok = contents.ok;
    input.fault = std::move(contents.fault);
    input.converted = std::move(contents.bytes);
    input.has_address = contents.has_address;
    input.load_address = contents.load_address;
    return input;
}
