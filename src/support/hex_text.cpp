// Numbers in hexadecimal, written one way in every message and report.
#include "support/hex_text.h"

#include <cstdio>

namespace vantrel {

std::string hex32(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, HEX32, value);
    return text;
}

std::string hex16(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04" PRIx32, value);
    return text;
}

std::string hex8(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value));
    return text;
}

}  // namespace vantrel
