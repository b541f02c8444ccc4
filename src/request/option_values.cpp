// The numbers of vantrel_image's command line, read strictly: decimal, or
// hexadecimal after 0x/0X, taken whole or refused; nothing wraps or is skipped.
// Addresses are hexadecimal only.
#include "request/option_values.h"

#include <string>
#include "support/hex_text.h"

namespace vantrel {

namespace {

int digit_value(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

bool has_hex_prefix(const std::string& text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

ParsedNumber refused(const std::string& problem) {
    ParsedNumber number;
    number.problem = problem;
    return number;
}

std::string above(uint32_t largest) {
    if (largest == kLargestAddress) return "is more than 32 bits (the largest is " + hex32(largest) + ")";
    return "is above " + std::to_string(largest);
}

}  // namespace

namespace {

const char kNumberForm[] = "write decimal digits, or 0x and hexadecimal digits";
const char kAddressForm[] = "an address is 0x and hexadecimal digits (or 0)";
const char kSizeForm[] = "a size is decimal digits, 0x and hexadecimal digits, or decimal digits and K (KiB) or M (MiB)";

// A number read in up to 64 bits, before it is narrowed to its kind.
struct WideNumber {
    bool ok = false;
    uint64_t value = 0;
    std::string problem;
};

WideNumber wide_refused(const std::string& problem) {
    WideNumber number;
    number.problem = problem;
    return number;
}

// The reader of every number: `form` is the hint that ends a refusal of a
// text that is not a number at all, `too_large` the refusal of a value above
// `largest`.
WideNumber parse_wide(const std::string& text, uint64_t largest, const char* form, const std::string& too_large) {
    if (text.empty()) return wide_refused(std::string("is empty; ") + form);

    const bool hexadecimal = has_hex_prefix(text);
    const int base = hexadecimal ? 16 : 10;
    const size_t first = hexadecimal ? 2 : 0;
    if (first == text.size()) return wide_refused("has no digit after " + text);

    // The value is checked at every digit, so that no number of digits can
    // wrap it (`largest` is far below 2^60).
    uint64_t value = 0;
    bool above = false;
    for (size_t i = first; i < text.size(); ++i) {
        const int digit = digit_value(text[i], base);
        if (digit < 0)
            return wide_refused(std::string("is not a ") + (hexadecimal ? "hexadecimal" : "decimal") + " number; " +
                                form);
        if (!above) value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        above = above || value > largest;
    }
    if (above) return wide_refused(too_large);
    if (!hexadecimal && text.size() > 1 && text[0] == '0')
        return wide_refused("has a leading 0; write decimal without it, or hexadecimal after 0x");

    WideNumber number;
    number.ok = true;
    number.value = value;
    return number;
}

ParsedNumber parse_in(const std::string& text, uint32_t largest, const char* form) {
    const WideNumber wide = parse_wide(text, largest, form, above(largest));
    ParsedNumber number;
    number.ok = wide.ok;
    number.value = static_cast<uint32_t>(wide.value);
    number.problem = wide.problem;
    return number;
}

}  // namespace

ParsedNumber parse_number(const std::string& text, uint32_t largest) {
    return parse_in(text, largest, kNumberForm);
}

ParsedNumber parse_address(const std::string& text) {
    if (text.empty() || text == "0" || has_hex_prefix(text)) return parse_in(text, kLargestAddress, kAddressForm);

    // Anything else is refused, however it reads in decimal. Digits alone,
    // as the twelve-argument packer takes them, get the hexadecimal reading.
    std::string problem = std::string("is not hexadecimal: ") + kAddressForm;
    if (parse_in("0x" + text, kLargestAddress, kAddressForm).ok) problem += "; did you mean 0x" + text + "?";
    return refused(problem);
}

ParsedSize parse_size(const std::string& text) {
    // One limit, however the size is spelled: 4096M, 4194304K, 4294967296
    // and 0x100000000 are all the whole address space.
    static const std::string too_large = "is more than 4 GiB, the device's whole address space";
    ParsedSize size;
    const char suffix = text.empty() ? '\0' : text.back();
    const uint64_t unit = suffix == 'K' ? uint64_t{1} << 10 : suffix == 'M' ? uint64_t{1} << 20 : 1;
    const std::string digits = unit == 1 ? text : text.substr(0, text.size() - 1);
    if (unit != 1 && has_hex_prefix(digits)) {
        size.problem = std::string(suffix == 'M' ? "has an M" : "has a K") +
                       " suffix after a hexadecimal number; write " +
                       "decimal digits before K or M, or the whole size in hexadecimal";
        return size;
    }
    if (unit == 1 && (suffix == 'k' || suffix == 'm') && !has_hex_prefix(text)) {
        // Only upper-case suffixes are sizes; offer the spelling that is one.
        size.problem = std::string("has a lower-case ") + suffix + " suffix; " + kSizeForm;
        const std::string upper = text.substr(0, text.size() - 1) + (suffix == 'k' ? 'K' : 'M');
        if (parse_size(upper).ok) size.problem += "; did you mean " + upper + "?";
        return size;
    }
    const WideNumber number = parse_wide(digits, kLargestSize / unit, kSizeForm, too_large);
    if (!number.ok) {
        size.problem = number.problem;
        return size;
    }
    size.value = number.value * unit;
    if (size.value == 0)
        size.problem = "is 0 bytes";
    else
        size.ok = true;
    return size;
}

}  // namespace vantrel
