// Numbers in hexadecimal, written one way in every message and report: "0x"
// and lower-case digits, as many as the kind of value has.
//
// The names of fixed bytes in prose - 0xFF for erased flash, 0x1A for the
// padding after a text file's end - are words, written as the help and the
// manuals write them; these are for values.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <string>

namespace vantrel {

// An address, offset, length or 32-bit word: "0x00003000". Eight digits at
// least; a value past 32 bits (a 64-bit ELF offset, a sum past the address
// space) keeps every digit: "0x100000000".
std::string hex32(uint64_t value);

// A 16-bit word (SoftVer, an Intel HEX record's offset): "0x0001". Like
// hex32, a wider value keeps every digit.
std::string hex16(uint32_t value);

// One byte (a record's checksum or type, a byte found): "0x8a".
std::string hex8(uint8_t value);

// hex32's form in printf-style columns, for a uint64_t argument:
// appendf(out, "  " HEX32 "\n", uint64_t{offset}).
#define HEX32 "0x%08" PRIx64

}  // namespace vantrel
