// ASCII text written as UTF-16 or UTF-32, with or without a byte-order mark,
// the way editors save it: for the tests of inputs that must be refused.
#pragma once

#include <string>

namespace vantrel {

// Each character of `ascii` as a code unit of `unit_bytes` (2 or 4) bytes in
// the byte order asked for, after the byte-order mark U+FEFF when `marked`.
inline std::string wide_text(const std::string& ascii, size_t unit_bytes, bool big_endian, bool marked) {
    std::string out;
    auto unit = [&](unsigned value) {
        for (size_t k = 0; k < unit_bytes; ++k) {
            const size_t shift = 8 * (big_endian ? unit_bytes - 1 - k : k);
            out += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    if (marked) unit(0xFEFF);
    for (char c : ascii)
        unit(static_cast<unsigned char>(c));
    return out;
}

}  // namespace vantrel
