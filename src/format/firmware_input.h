// An input of the packer as it arrives: a raw binary, an ELF executable or an
// Intel HEX file, told apart by content and turned into the bytes to pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/loaded_contents.h"

enum class InputFormat { Raw, Elf, IntelHex };

// "raw", "ELF", "Intel HEX".
const char* input_format_name(InputFormat format);

// ELF when the file starts with the ELF magic, Intel HEX when it claims to be
// one (see claims_intel_hex), raw otherwise. Never from the file name.
InputFormat recognise_input(const uint8_t* data, size_t size);

// How much of a file's start to look at first: enough to tell nearly every
// raw binary from ELF and Intel HEX, so that a raw input is read only once,
// straight to where it is packed.
constexpr size_t kRecognitionHead = 4096;

// True when a file of `file_size` bytes that begins with `head` (its first
// `size` bytes) is raw whatever the rest holds: recognise_input would call
// the whole file raw. False when the rest may matter: the head is, or may
// become, the ELF magic, or the first byte other than CR and LF (after a
// byte-order mark) is ':' or lies beyond the head.
bool raw_from_head(const uint8_t* head, size_t size, uint64_t file_size);

struct ConvertedInput {
    InputFormat format = InputFormat::Raw;
    bool ok = true;
    InputFault fault;  // when !ok: the file claims its format and is malformed
    // Raw: the caller's own bytes, not copied; they must outlive this.
    const uint8_t* raw = nullptr;
    size_t raw_size = 0;
    // ELF and Intel HEX: the bytes `objcopy -O binary` gives.
    std::vector<uint8_t> converted;
    // ELF and Intel HEX that load anything: the lowest load address.
    bool has_address = false;
    uint32_t load_address = 0;

    // The bytes to pack.
    const uint8_t* data() const { return format == InputFormat::Raw ? raw : converted.data(); }
    size_t size() const { return format == InputFormat::Raw ? raw_size : converted.size(); }
};

// Pure: recognises the format and converts. A file that claims to be ELF or
// Intel HEX and is malformed gives a fault, never raw bytes. Linear in `size`
// (but for sorting an ELF file's headers); memory is the converted bytes.
ConvertedInput convert_input(const uint8_t* data, size_t size);
