// Download images built in memory for the tests, the way the packer lays them
// out: inputs over 0xFF, XIP words reversed, checksums, the sealed record.
#include "test_image.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "format/layout.h"
#include "format/xip_words.h"
#include "support/crc32.h"

namespace vantrel {

Bytes pattern_bytes(size_t size, uint32_t seed) {
    // The C++ standard fixes the output of std::mt19937, so a seed gives the same bytes on every
    // platform.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    if (!bytes.empty() && bytes.back() == 0xFF) bytes.back() = 0x5A;
    return bytes;
}

namespace {

// Grows the image with 0xFF to the end of the last sector the bytes touch, but never shrinks it,
// so parts may be placed in any order; where two overlap, the later one wins.
void place(Bytes& image, uint32_t offset, const Bytes& bytes) {
    const size_t end = size_t{offset} + bytes.size();
    const size_t rounded = size_t{kSectorSize} * sectors_for(static_cast<uint32_t>(end));
    if (image.size() < rounded) image.resize(rounded, 0xFF);
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
}

}  // namespace

// Starts with kApp1Offset bytes of 0xFF, so there is room for the record even without programs.
// boot2 must fit in that space, as its copy does not grow the image.
Bytes build_image(const ImageContents& contents) {
    Bytes image(kApp1Offset, 0xFF);
    std::copy(contents.boot2.begin(), contents.boot2.end(), image.begin());
    sBOOT_MESSAGE record = {};
    for (size_t n = 0; n < contents.programs.size(); ++n) {
        const ProgramContents& program = contents.programs[n];
        Bytes stored = program.bytes;
        // Only the copy is reversed; contents keeps the program as the packer would read it.
        if (is_xip_address(program.load_address)) reverse_words(stored.data(), stored.size());
        place(image, program.offset, stored);
        fill_param_unit(record, n,
                        {program.status, program.soft_ver, program.offset,
                         static_cast<uint32_t>(program.bytes.size()), program.load_address});
        // The checksum covers the bytes as stored, after any word reversal, and leaves out the
        // 0xFF fill that follows them.
        record.ParamUnit[n].ACheck = get_crc32(0, stored.data(), static_cast<uint32_t>(stored.size()));
    }
    // The third image is stored as given and gets no entry in the record.
    if (!contents.third.empty()) place(image, contents.third_offset, contents.third);
    // Sealing comes after the last entry is filled in, since a later change would no longer match
    // the seal.
    seal_boot_message(record);
    serialise_boot_message(record, image.data() + kBootMessageOffset);
    return image;
}

ImageContents demo_contents() {
    ImageContents contents;
    contents.boot2 = pattern_bytes(6000, 1);
    contents.programs.push_back({pattern_bytes(20000, 2), 0x3000, 0x11003000});
    contents.programs.push_back({pattern_bytes(10000, 3), 0x10000, 0x11010000, ActiveAStat, kSoftVerFlag});
    contents.third = pattern_bytes(5000, 4);
    contents.third_offset = 0x20000;
    return contents;
}

void edit_record_unsealed(Bytes& image, const std::function<void(sBOOT_MESSAGE&)>& edit) {
    sBOOT_MESSAGE record = parse_boot_message(image.data() + kBootMessageOffset);
    edit(record);
    serialise_boot_message(record, image.data() + kBootMessageOffset);
}

void edit_record(Bytes& image, const std::function<void(sBOOT_MESSAGE&)>& edit) {
    // Sealing after the caller's edit, inside the same parse and store, makes the checksum match
    // the changed record.
    edit_record_unsealed(image, [&edit](sBOOT_MESSAGE& record) {
        edit(record);
        seal_boot_message(record);
    });
}

}  // namespace vantrel
