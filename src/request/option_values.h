// The numbers of vantrel_image's command line, read strictly: decimal, or
// hexadecimal after 0x/0X, taken whole or refused; nothing wraps or is skipped.
// Addresses are hexadecimal only.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// The largest value of a load address and of a status.
constexpr uint32_t kLargestAddress = UINT32_MAX;
constexpr uint32_t kLargestStatus = 255;

struct ParsedNumber {
    bool ok = false;
    uint32_t value = 0;
    std::string problem;  // when not ok: what is wrong with the text, in words
};

// Reads `text` as one number of at most `largest`. Accepted: decimal digits
// with no leading 0 ("0" itself is fine), or "0x"/"0X" and hexadecimal digits
// (leading zeros allowed). Refused: an empty text, signs, spaces, any other
// character, "0x" with no digit, a decimal with a leading 0 (it could be meant
// as octal or as hexadecimal) and a value above `largest`.
ParsedNumber parse_number(const std::string& text, uint32_t largest);

// Reads `text` as a load address: "0", or "0x"/"0X" and hexadecimal digits,
// at most 32 bits. A decimal-looking address is refused rather than read as
// decimal, since the twelve-argument packer reads "11003000" as hexadecimal:
// when the text is hexadecimal digits alone that fit 32 bits, the problem
// offers that reading ("did you mean 0x11003000?").
ParsedNumber parse_address(const std::string& text);

// The largest size: the device's whole 32-bit address space, 4 GiB.
constexpr uint64_t kLargestSize = uint64_t{1} << 32;

struct ParsedSize {
    bool ok = false;
    uint64_t value = 0;
    std::string problem;  // as ParsedNumber's
};

// Reads a size in bytes: decimal or 0x and hexadecimal digits as parse_number
// reads them, or decimal digits with a K (KiB) or M (MiB) suffix; at most
// kLargestSize however it is spelled (0x100000000 and 4096M alike). 0 is
// refused: nothing has a size of 0 bytes. A lower-case k or m is refused with
// the upper-case spelling offered ("did you mean 1K?").
ParsedSize parse_size(const std::string& text);

}  // namespace vantrel
