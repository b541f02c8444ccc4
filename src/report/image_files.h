// The inspector's file access: the image opened for reading in pieces, and
// the unpacked files put into the --extract directory and nowhere else.
#pragma once

#include <string>
#include <vector>

#include "format/image_unpacking.h"
#include "support/read_only_file.h"

// Opens a download image, or says why it cannot be read.
bool open_image_file(const char* path, ReadOnlyFile& image, std::string* error);

// What an extraction did: the files written, and the part names that held
// files from an earlier extraction and were removed.
struct Extraction {
    std::string directory;
    Unpacking unpacked;
    std::vector<std::string> removed;  // names from kUnpackedNames
};

// Writes every file of `extraction.unpacked` into `extraction.directory`,
// created when missing, and removes the other part names (kUnpackedNames)
// there, so that the directory holds this image's parts and no others.
// Every name is looked at first; nothing is written or removed when one of
// them is a directory, a write-protected file, or the image itself (under
// any name). A link, FIFO or device at a name is replaced, never followed.
// Returns an empty string, or what went wrong and with which file.
std::string write_unpacked_files(Extraction& extraction, ReadOnlyFile& image);
