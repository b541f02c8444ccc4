// The numbers of vantrel_image's command line, read strictly: decimal, or
// hexadecimal after 0x/0X, taken whole or refused; nothing wraps or is skipped.
// Addresses are hexadecimal only.
#include "request/option_values.h"

#include <string>
#include "support/hex_text.h"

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

// The reader of both: `form` is the hint that ends a refusal of a text that
// is not a number at all.
ParsedNumber parse_in(const std::string& text, uint32_t largest, const char* form) {
    if (text.empty()) return refused(std::string("is empty; ") + form);

    const bool hexadecimal = has_hex_prefix(text);
    const int base = hexadecimal ? 16 : 10;
    const size_t first = hexadecimal ? 2 : 0;
    if (first == text.size()) return refused("has no digit after " + text);

    // The value is gathered in 64 bits and checked at every digit, so that
    // no number of digits can wrap it.
    uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const int digit = digit_value(text[i], base);
        if (digit < 0)
            return refused(std::string("is not a ") + (hexadecimal ? "hexadecimal" : "decimal") + " number; " + form);
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > largest) return refused(above(largest));
    }
    if (!hexadecimal && text.size() > 1 && text[0] == '0')
        return refused("has a leading 0; write decimal without it, or hexadecimal after 0x");

    ParsedNumber number;
    number.ok = true;
    number.value = static_cast<uint32_t>(value);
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
    ParsedSize size;
    const char suffix = text.empty() ? '\0' : text.back();
    const uint64_t unit = suffix == 'K' ? uint64_t{1} << 10 : suffix == 'M' ? uint64_t{1} << 20 : 1;
    const std::string digits = unit == 1 ? text : text.substr(0, text.size() - 1);
    if (unit != 1 && digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        size.problem = std::string(suffix == 'M' ? "has an M" : "has a K") +
                       " suffix after a hexadecimal number; write " +
                       "decimal digits before K or M, or the whole size in hexadecimal";
        return size;
    }
    const ParsedNumber number = parse_number(digits, kLargestAddress);
    if (!number.ok) {
        size.problem = number.problem;
        return size;
    }
    size.value = number.value * unit;
    if (size.value == 0) {
        size.problem = "is 0 bytes";
    } else if (size.value > kLargestSize) {
        size.problem = "is more than 4 GiB, the device's whole address space";
    } else {
        size.ok = true;
    }
    return size;
}
