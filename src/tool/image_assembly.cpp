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

sBOOT_MESSAGE bms = {};

namespace {

// An input is stored as it is read, whatever its format: one that is an ELF,
// Intel HEX or S-record file was warned of when it was sized.
void read_into(const char* path, uint8_t* image, const ImageSpan& span) {
    read_bin(path, image + span.offset, static_cast<int32_t>(span.length));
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

    // The background is laid only where no input lands: every input byte is
    // read or the run ends.
    const InputSpans spans = input_spans(sizes, plan);
    fill_outside(image, all_size, spans.span, spans.count);

    // The progress lines stand around the reads exactly so: three lines with
    // one program, five with two.
    std::fputs(kProgressLine, stdout);
    read_into(args.src1, image, spans.span[kBoot2Input]);
    std::fputs(kProgressLine, stdout);
    read_into(args.src2, image, spans.span[kApp1Input]);
    std::fputs(kProgressLine, stdout);
    if (args.is_db) {
        std::fputs(kProgressLine, stdout);
        read_into(args.src3, image, spans.span[kApp2Input]);
        std::fputs(kProgressLine, stdout);
        read_into(args.src4, image, spans.span[kThirdInput]);
    }
    std::printf(kAllSizeLine, static_cast<int>(all_size));

    std::string error;
    if (!finish_image(sizes, plan, {args.status1, args.status2}, image, all_size, bms, &error)) {
        // Only an accepted plan reaches this stage; a refusal here is a fault
        // of the program itself, still reported as a failed run.
        std::printf("\n%s \n", error.c_str());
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
