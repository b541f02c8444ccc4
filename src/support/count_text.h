// Counts in messages and reports, written one way everywhere: the number and
// its noun, singular for exactly one ("1 byte", "0 bytes", "2 sectors").
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// `noun` with an "s" for any count but 1: count_of(1, "byte") is "1 byte",
// count_of(4096, "byte") "4096 bytes".
std::string count_of(uint64_t count, const char* noun);

// For a noun whose plural is not the singular and an "s":
// count_of(3, "entry", "entries").
std::string count_of(uint64_t count, const char* one, const char* many);

}  // namespace vantrel
