// The numbers of vantrel_image's command line, read strictly: decimal, or
// hexadecimal after 0x/0X, taken whole or refused; nothing wraps or is skipped.
#include "report/image_number.h"

#include <cstdio>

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

ParsedNumber refused(const std::string& problem) {
    ParsedNumber number;
    number.problem = problem;
    return number;
}

std::string above(uint32_t largest) {
    char text[64];
    if (largest == kLargestAddress)
        std::snprintf(text, sizeof text, "is more than 32 bits (the largest is 0x%X)", largest);
    else
        std::snprintf(text, sizeof text, "is above %u", largest);
    return text;
}

}  // namespace

ParsedNumber parse_number(const std::string& text, uint32_t largest) {
    const char* const kWhatFits = "write decimal digits, or 0x and hexadecimal digits";
    if (text.empty()) return refused(std::string("is empty; ") + kWhatFits);

    const bool hexadecimal = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const int base = hexadecimal ? 16 : 10;
    const size_t first = hexadecimal ? 2 : 0;
    if (first == text.size()) return refused("has no digit after " + text);

    // The value is gathered in 64 bits and checked at every digit, so that
    // no number of digits can wrap it.
    uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const int digit = digit_value(text[i], base);
        if (digit < 0)
            return refused(std::string("is not a ") + (hexadecimal ? "hexadecimal" : "decimal") + " number; " +
                           kWhatFits);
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
