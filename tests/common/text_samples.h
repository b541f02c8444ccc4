// Files that text recognition must tell apart: text in the legacy encodings
// and in UTF-16 without a byte-order mark, and binaries whose bytes are
// printable all the same (tables of printable values, Thumb instructions).
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Latin-1 prose, two languages on one line.
inline std::string latin1_prose() {
    return "Gr\xFC\xDF" "e aus M\xFCnchen, o\xF9 l'\xE9t\xE9 est tr\xE8s chaud.\n";
}

// Chinese in GBK: "这是一个测试文件，用于检查编码。\n第二行文字。\n".
inline std::string gbk_text() {
    return "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xB2\xE2\xCA\xD4\xCE\xC4\xBC\xFE\xA3\xAC\xD3\xC3\xD3\xDA\xBC\xEC\xB2\xE9"
           "\xB1\xE0\xC2\xEB\xA1\xA3\n\xB5\xDA\xB6\xFE\xD0\xD0\xCE\xC4\xD7\xD6\xA1\xA3\n";
}

// Japanese in Shift-JIS: "これはテスト用のファイルです。\n二行目のテキスト。\n".
inline std::string shift_jis_text() {
    return "\x82\xB1\x82\xEA\x82\xCD\x83" "e\x83X\x83g\x97p\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xB7\x81"
           "B\n\x93\xF1\x8Ds\x96\xDA\x82\xCC\x83" "e\x83L\x83X\x83g\x81" "B\n";
}

// The same Chinese as UTF-16 code units, in the byte order asked for, with
// no byte-order mark.
inline std::string utf16_cjk_text(bool big_endian) {
    const std::u16string text =
        u"\u8FD9\u662F\u4E00\u4E2A\u6D4B\u8BD5\u6587\u4EF6\uFF0C\u7528\u4E8E\u68C0\u67E5\u7F16\u7801\u3002\n"
        u"\u7B2C\u4E8C\u884C\u6587\u5B57\u3002\n";
    std::string out;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// A little-endian table of `unit_bytes`-byte values 0x20 to 0x7E, ascending.
inline std::string printable_value_table(size_t unit_bytes) {
    std::string out;
    for (uint32_t value = 0x20; value <= 0x7E; ++value)
        for (size_t k = 0; k < unit_bytes; ++k)
            out += static_cast<char>(value >> (8 * k));
    return out;
}

// 64 bytes of Thumb `movs rN, #imm`, N from 0 to 7 in turn (each the
// little-endian halfword imm, 0x20 + N): with every immediate 0 (00 2N),
// or with immediates that are printable letters (41 20, 42 21, ...).
inline std::string thumb_movs(bool printable_immediates) {
    std::string out;
    for (int i = 0; i < 32; ++i) {
        out += static_cast<char>(printable_immediates ? 'A' + i % 26 : 0);
        out += static_cast<char>(0x20 + i % 8);
    }
    return out;
}

}  // namespace vantrel
