// Unpacking a download image into the files it was packed from: the programs
// with their stored lengths and word order undone, boot2 and the third image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/image_inspection.h"

namespace vantrel {

// Every name an unpacking may give a file, in the order files are listed.
constexpr const char* kUnpackedNames[] = {"boot2.bin", "app1.bin", "app2.bin", "third.bin"};

// Where one unpacked file's bytes are in the image; they are taken out a
// piece at a time (restore_unpacked_bytes), never copied whole.
struct UnpackedFile {
    std::string name;        // one of kUnpackedNames
    std::string origin;      // what it was taken from, in words
    uint64_t offset = 0;     // its first byte in the image
    uint64_t size = 0;       // its length in bytes
    bool xip_words = false;  // stored in the XIP word order, which the file undoes
};

struct Unpacking {
    std::vector<UnpackedFile> files;
    std::vector<std::string> skipped;  // why a program could not be taken out
};

// app1.bin and app2.bin are the A copies of entries 0 and 1, when those are
// not empty, exactly as long as the record says and with an XIP copy's word
// reversal undone: the packer's inputs, byte for byte. boot2.bin and
// third.bin end at their last byte that is not 0xFF, since the image does not
// record their lengths; third.bin is written only when there is a third image.
// Pure: `report` is inspect_image's report of the image.
Unpacking unpack_image(const ImageReport& report);

// Turns a piece of the file as the image stores it into the file's own bytes,
// in place. The piece starts a multiple of 4 bytes into the file (on a word of
// the XIP order), and its length is a multiple of 4 unless it ends the file.
void restore_unpacked_bytes(const UnpackedFile& file, uint8_t* piece, size_t length);

// The whole file's bytes from an image in memory (for tests and small images).
std::vector<uint8_t> unpacked_bytes(const UnpackedFile& file, const uint8_t* image);

}  // namespace vantrel
