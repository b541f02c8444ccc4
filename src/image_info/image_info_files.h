// The inspector's file access: the image read whole, and the unpacked files
// written into the --extract directory.
#pragma once

#include <string>

#include "format/image_unpacking.h"
#include "support/file_access.h"

// Reads a download image whole, or says why it cannot be read.
WholeFile read_image_file(const char* path);

// Creates `directory` when it is missing and replaces each file in it whole.
// Returns an empty string, or what went wrong and with which file.
std::string write_unpacked_files(const std::string& directory, const Unpacking& unpacked);
