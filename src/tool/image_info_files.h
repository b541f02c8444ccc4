// The inspector's file access: the image read whole, and the unpacked files
// written into the --extract directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/image_unpacking.h"

struct ImageFile {
    bool read = false;
    std::vector<uint8_t> bytes;
    std::string error;  // why it could not be read, when it could not
};

// Reads a regular file whole; anything else (missing, a directory, too large
// to be a download image, a short read) gives `error`.
ImageFile read_image_file(const char* path);

// Creates `directory` when it is missing and replaces each file in it whole.
// Returns an empty string, or what went wrong and with which file.
std::string write_unpacked_files(const std::string& directory, const Unpacking& unpacked);
