// Text from outside the program (paths, option values, names read from a
// file) made safe to print on a terminal: one line, no control byte.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel {

// The length of the UTF-8 sequence at `s` (at most `left` bytes long), or 0
// when it is not a well-formed one: no overlong forms, no surrogates.
size_t utf8_sequence(const unsigned char* s, size_t left);

// `text` with every control character (C0, DEL and C1) and every byte that is
// not part of well-formed UTF-8 written as an escape: "\n", "\r", "\t", else
// "\xHH" for each byte ("\x1b", "\xc2\x9b", "\xff"). Printable text, UTF-8
// included, is kept as it is; so is a backslash, so that a Windows path reads
// as typed. Escaping twice changes nothing more.
std::string shown(const std::string& text);

}  // namespace vantrel
