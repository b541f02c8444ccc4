// Unpacking a download image into the files it was packed from: the programs
// with their stored lengths and word order undone, boot2 and the third image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/image_inspection.h"

struct UnpackedFile {
    std::string name;            // "app1.bin" ...
    std::string origin;          // what it was taken from, in words
    std::vector<uint8_t> bytes;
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
// Pure: `report` is inspect_image's report of the same bytes.
Unpacking unpack_image(const ImageReport& report, const uint8_t* data, size_t size);
