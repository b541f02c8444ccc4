// Building the download image in memory and writing it out: the boot message
// entries, the inputs over 0xFF, the XIP word reversal, checksums and the seal.
#include "tool/image_assembly.h"

#include <cstdio>
#include <cstring>

#include "format/xip_words.h"
#include "support/binfile.h"
#include "support/console.h"
#include "support/crc32.h"
#include "support/image_buffer.h"
#include "tool/console_text.h"

ProgramEntry program_entry(int8_t status, uint32_t load_address, uint32_t offset, uint32_t length) {
    ProgramEntry entry;
    entry.Status = status != 0 ? ActiveAStat : eInvalidStat;
    entry.SoftVer = is_xip_address(load_address) && status > 1 ? kSoftVerFlag : 0;
    entry.AAddr = offset;
    entry.ALen = length;
    entry.ALoadAddr = load_address;
    return entry;
}

void fill_outside(uint8_t* image, uint64_t image_size, const ImageSpan* spans, size_t count) {
    uint64_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (spans[i].offset > at) std::memset(image + at, 0xFF, spans[i].offset - at);
        at = spans[i].offset + spans[i].length;
    }
    if (image_size > at) std::memset(image + at, 0xFF, image_size - at);
}

namespace {

// One input to place: where it comes from and where it goes.
struct Placement {
    const char* path;
    uint32_t offset;
    uint32_t length;
};

uint32_t checksum_at(const uint8_t* image, uint32_t offset, uint32_t length) {
    return get_crc32(0, image + offset, length);
}

}  // namespace

void assemble_image(const Arguments& args, const LayoutInput& sizes, const LayoutPlan& plan) {
    const uint32_t all_size = static_cast<uint32_t>(plan.all_size);
    const uint32_t app2_offset = static_cast<uint32_t>(plan.app2_offset);
    const uint32_t third_offset = static_cast<uint32_t>(plan.third_offset);

    fill_param_unit(bms, 0, program_entry(args.status1, args.laod_addr1, kApp1Offset, sizes.bin_size1));
    if (args.is_db)
        fill_param_unit(bms, 1, program_entry(args.status2, args.laod_addr2, app2_offset, sizes.bin_size2));

    uint8_t* image = allocate_image_buffer(all_size);
    if (!image) {
        std::fputs(kMallocFailed, stdout);
        end_run(-3);
    }

    // In file order, so that the background needs to be laid only where no
    // input lands: every input byte is read or the run ends.
    const Placement inputs[] = {
        {args.src1, kBoot2Offset, sizes.bin_size0},
        {args.src2, kApp1Offset, sizes.bin_size1},
        {args.src3, app2_offset, sizes.bin_size2},
        {args.src4, third_offset, sizes.bin_size3},
    };
    const size_t input_count = args.is_db ? 4 : 2;
    ImageSpan spans[4];
    for (size_t i = 0; i < input_count; ++i) spans[i] = {inputs[i].offset, inputs[i].length};
    fill_outside(image, all_size, spans, input_count);

    // The progress lines stand around the reads exactly so: three lines with
    // one program, five with two.
    std::fputs(kProgressLine, stdout);
    read_bin(inputs[0].path, image + inputs[0].offset, static_cast<int32_t>(inputs[0].length));
    std::fputs(kProgressLine, stdout);
    read_bin(inputs[1].path, image + inputs[1].offset, static_cast<int32_t>(inputs[1].length));
    std::fputs(kProgressLine, stdout);
    if (args.is_db) {
        std::fputs(kProgressLine, stdout);
        read_bin(inputs[2].path, image + inputs[2].offset, static_cast<int32_t>(inputs[2].length));
        std::fputs(kProgressLine, stdout);
        read_bin(inputs[3].path, image + inputs[3].offset, static_cast<int32_t>(inputs[3].length));
    }
    std::printf(kAllSizeLine, static_cast<int>(all_size));

    // XIP programs are stored word-reversed; every checksum covers the bytes
    // as stored, so the reversal comes first. The third image is never reversed.
    if (is_xip_address(args.laod_addr1)) reverse_words(image + kApp1Offset, sizes.bin_size1);
    if (args.is_db && is_xip_address(args.laod_addr2)) reverse_words(image + app2_offset, sizes.bin_size2);

    // The console value is APP1's checksum taken page by page; since the
    // checksum chains over any split it is the same number as ACheck, so it
    // is computed once.
    bms.ParamUnit[0].ACheck = checksum_at(image, kApp1Offset, sizes.bin_size1);
    std::printf(kApp1ChecksumLine, bms.ParamUnit[0].ACheck, static_cast<int>(sizes.bin_size1));
    if (args.is_db) bms.ParamUnit[1].ACheck = checksum_at(image, app2_offset, sizes.bin_size2);

    // The boot message is sealed after both checksums are set, and copied in
    // after boot2 has been read so that nothing lands on top of it.
    seal_boot_message(bms);
    serialise_boot_message(bms, image + kBootMessageOffset);

    // Nothing reads the image after this: its memory is given back as it is
    // written, for the output file's pages to reuse.
    write_bin(args.des, image, static_cast<int32_t>(all_size), WrittenBytes::Released);
    std::fputs(kSuccessLine, stdout);
    release_image_buffer(image);
}
