// The warning for an input that is a linker's file (an ELF executable, an
// Intel HEX file): the packer stores it byte for byte, and says so on stderr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The one warning line for the file at `path` whose bytes are `data`, or ""
// when it is not an ELF or Intel HEX file. Told by content, never by name.
std::string linker_file_warning(const char* path, const uint8_t* data, size_t size);

// Writes that line, if any, to standard error. Standard output, the exit
// status and the image are the same with or without it.
void warn_if_linker_file(const char* path, const uint8_t* data, size_t size);
