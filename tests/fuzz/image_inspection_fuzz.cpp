// Fuzzes the image reader and the unpacker on any file: they read only the
// bytes they are given, and their report holds together whatever the record says.
//
// Input: one mode byte, then the rest. Mode bit 0 clear: the rest is the file
// as it is. Bit 0 set: the rest is laid into an image of 0xFF, its first 256
// bytes as the record at 0x2000 and the others from 0x3000 on; with bit 1 set
// too the record is sealed first, so that the checks behind the seal are
// reached as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/boot_message.h"
#include "format/image_inspection.h"
#include "format/image_unpacking.h"
#include "format/layout.h"
#include "fuzz_support.h"
#include "support/crc32.h"

namespace vantrel {

namespace {

// Turns the fuzzer's bytes into a file image, has inspect_image report on it, and compares that
// report with the image's own bytes. Each entry's two copies are recomputed by check_copy, and
// check_regions walks the region map once to see that it is ordered and leaves no gap. A report
// that calls itself valid must then meet stricter conditions. The same report, valid or not,
// finally goes to unpack_image, whose file sizes are compared with it.
std::vector<uint8_t> image_from(const uint8_t* data, size_t size) {
    FuzzBytes bytes{data, size};
    const uint8_t mode = bytes.byte();
    // On empty input byte() returns 0 without advancing, so bytes.at stays 0 and rest_size is 0
    // instead of wrapping around.
    const uint8_t* rest = data + bytes.at;
    const size_t rest_size = size - bytes.at;
    if ((mode & 1) == 0) return std::vector<uint8_t>(rest, rest + rest_size);

    const size_t record_bytes = std::min(rest_size, kBootMessageSize);
    // With 300 bytes left after the mode byte, 256 become the record and 44 follow from 0x3000,
    // giving an image of 0x302C bytes.
    std::vector<uint8_t> image(kApp1Offset + (rest_size - record_bytes), 0xFF);
    std::memcpy(image.data() + kBootMessageOffset, rest, record_bytes);
    // A record cut short by the input is completed with zeros, not with the 0xFF that fills the
    // rest of the image.
    std::memset(image.data() + kBootMessageOffset + record_bytes, 0, kBootMessageSize - record_bytes);
    std::copy(rest + record_bytes, rest + rest_size, image.begin() + kApp1Offset);
    if (mode & 2) {
        sBOOT_MESSAGE record = parse_boot_message(image.data() + kBootMessageOffset);
        seal_boot_message(record);
        serialise_boot_message(record, image.data() + kBootMessageOffset);
    }
    return image;
}

bool all_ff(const uint8_t* data, uint64_t offset, uint64_t length) {
    for (uint64_t i = 0; i < length; ++i)
        if (data[offset + i] != 0xFF) return false;
    return true;
}

void check_copy(const ProgramCopy& copy, const uint8_t* data, uint64_t size) {
    // The sum is taken in 64 bits: in 32 bits, address 0xFFFFFFF0 plus length 0x20 would wrap to
    // 0x10 and seem to lie inside the file.
    const bool inside = uint64_t{copy.addr} + copy.length <= size;
    FUZZ_CHECK(copy.check.computable == inside, "copy at 0x%x, 0x%x bytes: computable %d in a file of %llu",
               copy.addr, copy.length, copy.check.computable, static_cast<unsigned long long>(size));
    // Outside the file there are no bytes to compute a reference from, so computed is compared for
    // inside copies only.
    if (inside) {
        const uint32_t crc = get_crc32(0, data + copy.addr, copy.length);
        FUZZ_CHECK(copy.check.computed == crc, "computed 0x%08x, the bytes give 0x%08x", copy.check.computed, crc);
    }
}

void check_regions(const ImageReport& report, const uint8_t* data, uint64_t size) {
    // Everything below covered has been accounted for by the regions so far; ascending offsets
    // make one pass enough.
    uint64_t covered = 0;
    for (size_t i = 0; i < report.regions.size(); ++i) {
        const Region& r = report.regions[i];
        if (i > 0) FUZZ_CHECK(report.regions[i - 1].offset <= r.offset, "region %zu out of order", i);
        if (r.kind == RegionKind::Program) {
            // A program region may run past the end of the file. One that starts there covers no
            // byte of it, so the remaining checks do not apply.
            if (r.offset >= size) continue;
        } else {
            FUZZ_CHECK(r.length > 0 && r.offset + r.length <= size, "region %zu (kind %d) at %llu+%llu, file %llu", i,
                       static_cast<int>(r.kind), static_cast<unsigned long long>(r.offset),
                       static_cast<unsigned long long>(r.length), static_cast<unsigned long long>(size));
        }
        // No byte of the file is left out of the map.
        FUZZ_CHECK(r.offset <= covered, "a hole before region %zu", i);
        // Regions may overlap, so max keeps covered from moving back, and min clips a program
        // region: 0x3000 + 0x8000 in a 0x4000-byte file counts up to 0x4000.
        covered = std::max(covered, std::min(size, r.offset + r.length));

        // Used only by the kinds whose length was checked to be above zero, so the subtraction
        // cannot wrap where it matters.
        const uint64_t last = r.offset + r.length - 1;
        switch (r.kind) {
        case RegionKind::Fill:
            FUZZ_CHECK(all_ff(data, r.offset, r.length), "fill region %zu holds other bytes", i);
            break;
        case RegionKind::Boot2:
        case RegionKind::ThirdImage:
        case RegionKind::StrayData:
            FUZZ_CHECK(data[last] != 0xFF, "data region %zu ends with 0xFF", i);
            break;
        default:
            break;
        }
        if (r.kind == RegionKind::StrayData) FUZZ_CHECK(data[r.offset] != 0xFF, "stray region %zu starts with 0xFF", i);
    }
    FUZZ_CHECK(covered == size, "the map covers %llu of %llu bytes", static_cast<unsigned long long>(covered),
               static_cast<unsigned long long>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image = image_from(data, size);
    const uint64_t file_size = image.size();
    const ImageReport report = inspect_image(image.data(), image.size());

    FUZZ_CHECK(report.file_size == file_size, "file_size %llu", static_cast<unsigned long long>(report.file_size));
    FUZZ_CHECK(report.entries.size() == kParamUnitCount, "%zu entries", report.entries.size());
    for (size_t i = 1; i < report.problems.size(); ++i)
        FUZZ_CHECK(report.problems[i - 1].offset <= report.problems[i].offset, "problem %zu out of order", i);
    for (const EntryReport& entry : report.entries) {
        check_copy(entry.a, image.data(), file_size);
        check_copy(entry.b, image.data(), file_size);
    }
    check_regions(report, image.data(), file_size);

    // What a valid verdict promises.
    if (report.valid()) {
        FUZZ_CHECK(file_size >= kApp1Offset && file_size % kSectorSize == 0, "valid with %llu bytes",
                   static_cast<unsigned long long>(file_size));
        FUZZ_CHECK(report.param_crc.valid(), "valid with a broken seal");
        FUZZ_CHECK(!report.entries[0].empty && report.entries[0].a.addr == kApp1Offset, "valid without APP1 at 0x3000");
        for (const EntryReport& entry : report.entries)
            if (!entry.empty) FUZZ_CHECK(entry.a.check.valid(), "valid with entry %zu's ACheck failing", entry.index);
    }

    // Runs for invalid reports too, since unpacking has to cope with any record.
    const Unpacking unpacked = unpack_image(report);
    for (const UnpackedFile& file : unpacked.files) {
        if (file.name == "app1.bin") FUZZ_CHECK(file.size == report.entries[0].a.length, "app1.bin size");
        if (file.name == "app2.bin") FUZZ_CHECK(file.size == report.entries[1].a.length, "app2.bin size");
        if (file.name == "boot2.bin") FUZZ_CHECK(file.size <= kBoot2Room, "boot2.bin size");
    }
    return 0;
}

}  // namespace vantrel
