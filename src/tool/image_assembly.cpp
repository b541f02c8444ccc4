// The packer's last stage: the image buffer allocated, the inputs read into
// place with the progress lines, the packing core run, the image written.
#include "tool/image_assembly.h"

#include <cstdio>
#include <string>

#include "format/image_packing.h"
#include "support/image_buffer.h"
#include "tool/binfile.h"
#include "tool/console.h"
#include "tool/console_text.h"

namespace vantrel {

sBOOT_MESSAGE bms = {};

namespace {

// An input is stored as it is read, whatever its format: one that is an ELF,
// Intel HEX or S-record file was warned of when it was sized.
void read_into(const char* path, uint8_t* at, uint64_t length) {
    read_bin(path, at, static_cast<int32_t>(length));
}

}  // namespace

void assemble_image(const Arguments& args, const LayoutInput& sizes, const LayoutPlan& plan) {
    const uint32_t all_size = static_cast<uint32_t>(plan.all_size);

    ImageBuffer buffer(all_size);
    if (!buffer) {
        std::fputs(kMallocFailed, stdout);
        end_run(-3);
    }
    uint8_t* const image = buffer.data();

    // The progress lines stand around the reads exactly so: three lines with
    // one program, five with two. Every input byte is read or the run ends.
    const std::string problem = pack_image(
        sizes, plan, {args.status1, args.status2}, image, bms, [&](InputSlot slot, uint8_t* at, uint64_t length) {
            const char* const path[kInputSlotCount] = {args.src1, args.src2, args.src3, args.src4};
            std::fputs(kProgressLine, stdout);
            read_into(path[slot], at, length);
            if (slot == kApp1Input) std::fputs(kProgressLine, stdout);
            return std::string();
        });
    std::printf(kAllSizeLine, static_cast<int>(all_size));
    if (!problem.empty()) {
        // Only an accepted plan reaches this stage; a refusal here is a fault
        // of the program itself, still reported as a failed run.
        std::printf("\n%s \n", problem.c_str());
        end_run(-1);
    }
    // The console value is APP1's checksum taken page by page; since the
    // checksum chains over any split it is the same number as ACheck.
    std::printf(kApp1ChecksumLine, bms.ParamUnit[0].ACheck, static_cast<int>(sizes.bin_size1));

    // Nothing reads the image after this: its memory is given back as it is
    // written, for the output file's pages to reuse.
    write_bin(args.des, image, static_cast<int32_t>(all_size), WrittenBytes::Released);
    std::fputs(kSuccessLine, stdout);
    buffer.release();
}

}  // namespace vantrel
