// Unpacking a download image into the files it was packed from: the programs
// with their stored lengths and word order undone, boot2 and the third image.
#include "format/image_unpacking.h"

#include "format/xip_words.h"

namespace vantrel {

namespace {

// Gives the first region of that kind, the lowest in the image since regions are in file order, or
// nullptr; the pointer refers into `report`, which must outlive it.
const Region* find_region(const ImageReport& report, RegionKind kind) {
    for (const Region& region : report.regions)
        if (region.kind == kind) return &region;
    return nullptr;
}

void unpack_program(const EntryReport& entry, const char* name, uint64_t image_size, Unpacking& out) {
    // An empty entry adds to neither list, while a copy that does not fit in the file leaves its
    // reason in `skipped`.
    if (entry.empty) return;
    const ProgramCopy& copy = entry.a;
    const std::string label = entry_label(entry.index) + " A copy";
    // The sum is taken in 64 bits because 32 bits could wrap: 0xFFFFFFF0 + 0x20 would give 0x10
    // and pass as inside the file.
    if (uint64_t{copy.addr} + copy.length > image_size) {
        out.skipped.push_back(std::string(name) + ": " + label + " runs past the end of the file");
        return;
    }
    UnpackedFile file{name, label, copy.addr, copy.length, copy.xip};
    if (copy.xip) file.origin += ", XIP word order undone";
    out.files.push_back(std::move(file));
}

}  // namespace

Unpacking unpack_image(const ImageReport& report) {
    Unpacking out;
    const Region* boot2 = find_region(report, RegionKind::Boot2);
    // boot2.bin is listed even when there is no Boot2 region, then with offset 0 and size 0.
    out.files.push_back({kUnpackedNames[0], "boot2, trailing 0xFF bytes dropped", boot2 ? boot2->offset : 0,
                         boot2 ? boot2->length : 0, false});
    unpack_program(report.entries[0], kUnpackedNames[1], report.file_size, out);
    unpack_program(report.entries[1], kUnpackedNames[2], report.file_size, out);
    if (const Region* third = find_region(report, RegionKind::ThirdImage))
        out.files.push_back(
            {kUnpackedNames[3], "the third image, trailing 0xFF bytes dropped", third->offset, third->length, false});
    return out;
}

void restore_unpacked_bytes(const UnpackedFile& file, uint8_t* piece, size_t length) {
    if (file.xip_words) reverse_words(piece, length);
}

std::vector<uint8_t> unpacked_bytes(const UnpackedFile& file, const uint8_t* image) {
    // `image` must be the image the report was made from, so that offset + size stays inside it.
    std::vector<uint8_t> bytes(image + file.offset, image + file.offset + file.size);
    restore_unpacked_bytes(file, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace vantrel
