// The warning for an input that is a linker's file (an ELF, Intel HEX or
// S-record file): the packer stores it byte for byte, and says so on stderr
// as soon as it first looks at the input, before any check of the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

// The one warning line for the file at `path` whose first bytes (or all of
// them) are `head`, or "" when they are not those of an ELF, Intel HEX or
// S-record file. Told by content, never by name.
std::string linker_file_warning(const char* path, const uint8_t* head, size_t size);

// Looks at the first bytes of the input at `path`, which GetBinSize has just
// sized, and writes that line, if any, to standard error. Standard output,
// the exit status and the image are the same with or without it.
void warn_if_linker_file(const char* path);

}  // namespace vantrel
