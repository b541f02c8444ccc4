// Unpacking a download image into the files it was packed from: the programs
// with their stored lengths and word order undone, boot2 and the third image.
#include "format/image_unpacking.h"

#include "format/xip_words.h"

namespace {

std::vector<uint8_t> bytes_of(const uint8_t* data, uint64_t offset, uint64_t length) {
    return std::vector<uint8_t>(data + offset, data + offset + length);
}

const Region* find_region(const ImageReport& report, RegionKind kind) {
    for (const Region& region : report.regions)
        if (region.kind == kind) return &region;
    return nullptr;
}

void unpack_program(const EntryReport& entry, const char* name, const uint8_t* data, size_t size,
                    Unpacking& out) {
    if (entry.empty) return;
    const ProgramCopy& copy = entry.a;
    const std::string label = entry_label(entry.index) + " A copy";
    if (uint64_t{copy.addr} + copy.length > size) {
        out.skipped.push_back(std::string(name) + ": " + label + " runs past the end of the file");
        return;
    }
    UnpackedFile file{name, label, bytes_of(data, copy.addr, copy.length)};
    if (copy.xip) {
        reverse_words(file.bytes.data(), file.bytes.size());
        file.origin += ", XIP word order undone";
    }
    out.files.push_back(std::move(file));
}

}  // namespace

Unpacking unpack_image(const ImageReport& report, const uint8_t* data, size_t size) {
    Unpacking out;
    const Region* boot2 = find_region(report, RegionKind::Boot2);
    out.files.push_back({"boot2.bin", "boot2, trailing 0xFF bytes dropped",
                         boot2 ? bytes_of(data, boot2->offset, boot2->length) : std::vector<uint8_t>()});
    unpack_program(report.entries[0], "app1.bin", data, size, out);
    unpack_program(report.entries[1], "app2.bin", data, size, out);
    if (const Region* third = find_region(report, RegionKind::ThirdImage))
        out.files.push_back({"third.bin", "the third image, trailing 0xFF bytes dropped",
                             bytes_of(data, third->offset, third->length)});
    return out;
}
