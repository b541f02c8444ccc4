// The numbers of vantrel_image's command line, read strictly: decimal, or
// hexadecimal after 0x/0X, taken whole or refused; nothing wraps or is skipped.
#pragma once

#include <cstdint>
#include <string>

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
