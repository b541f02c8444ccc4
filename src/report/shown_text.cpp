// Text from outside the program (paths, option values, names read from a
// file) made safe to print on a terminal: one line, no control byte.
#include "report/shown_text.h"

#include <cstdio>

namespace vantrel {

namespace {

// A C1 control (U+0080 to U+009F) is two bytes in UTF-8: 0xC2 0x80-0x9F.
bool is_c1_control(const unsigned char* s, size_t length) {
    return length == 2 && s[0] == 0xC2 && s[1] < 0xA0;
}

void escape_byte(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
}

}  // namespace

size_t utf8_sequence(const unsigned char* s, size_t left) {
    const unsigned char b = s[0];
    if (b < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return length;
}

std::string shown(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = utf8_sequence(s + i, text.size() - i);
        const bool control = s[i] < 0x20 || s[i] == 0x7F || is_c1_control(s + i, length);
        if (length == 0 || control) {
            // A bad byte alone; a control character byte by byte.
            const size_t end = i + (length == 0 ? 1 : length);
            for (; i < end; ++i) escape_byte(out, s[i]);
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace vantrel
