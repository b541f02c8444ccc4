// The packer's entry and run sequence: the command line, the plan of the
// download image, then its assembly; every path ends with the pause.
#include <cstdio>
#include <exception>
#include <new>

#include "format/layout.h"
#include "tool/binfile.h"
#include "tool/console.h"
#include "tool/arguments.h"
#include "tool/console_text.h"
#include "tool/image_assembly.h"
#include "tool/input_warning.h"

namespace vantrel {

namespace {

const char kUsage[] =
    "usage: vantrel_bootloader2_tool BOOT2 APP1 APP1_ADDR APP1_STATUS APP2 APP2_ADDR APP2_STATUS\n"
    "                                THIRD THIRD_ADDR THIRD_STATUS OUTPUT TWO_PROGRAMS\n"
    "  BOOT2         second-stage bootloader, placed at 0x0 (at most 0x2000 bytes)\n"
    "  APP1          first application program, placed at 0x3000\n"
    "  APP1_ADDR     APP1 load address; an XIP address (above 10ffffff) must be 11003000\n"
    "  APP1_STATUS   1 active, 0 invalid; 2 to 7f also flag the version of an XIP program\n"
    "  APP2          second application program (two-program mode only)\n"
    "  APP2_ADDR     APP2 load address; XIP: on a 4096-byte sector, after APP1\n"
    "  APP2_STATUS   as APP1_STATUS, for APP2\n"
    "  THIRD         third image (two-program mode only), not named in the boot message\n"
    "  THIRD_ADDR    third image load address; XIP: on a sector, after APP2\n"
    "  THIRD_STATUS  third image status (shown only)\n"
    "  OUTPUT        the download image to write\n"
    "  TWO_PROGRAMS  1 packs APP2 and the third image too, 0 boot2 and APP1 only\n"
    "All numbers are hexadecimal, with or without 0x.\n"
    "example: vantrel_bootloader2_tool boot2.bin app1.bin 0x11003000 1 app2.bin 0x11010000 1"
    " third.bin 0x11020000 1 flash.bin 1\n";

void echo_arguments(const char* const argv[]) {
    std::printf(kExecutableNameLine, argv[0]);
    for (int i = 0; i < kArgumentCount; ++i) std::printf(kEchoLabels[i], argv[i + 1]);
}

void print_converted(const Arguments& args) {
    std::printf(kSrc1Line, args.src1);
    std::printf(kSrc2Line, args.src2);
    std::printf(kSrc3Line, args.src3);
    std::printf(kSrc4Line, args.src4);
    std::printf(kDesLine, args.des);
    std::printf(kLoadAddr1Line, args.laod_addr1);
    std::printf(kLoadAddr2Line, args.laod_addr2);
    std::printf(kLoadAddr3Line, args.laod_addr3);
    std::printf(kStatus1Line, args.status1);
    std::printf(kStatus2Line, args.status2);
    std::printf(kStatus3Line, args.status3);
}

// An input's size; one that is a linker's file is warned of here, when it is
// first looked at, so that a run the layout refuses still says so.
uint32_t size_of_input(const char* path) {
    const int32_t size = GetBinSize(path);
    warn_if_linker_file(path);
    return static_cast<uint32_t>(size);
}

// The sizes of the inputs that take part; anything that can never be an
// input ends the run here, before planning.
LayoutInput take_sizes(const Arguments& args) {
    LayoutInput in = {};
    in.bin_size0 = size_of_input(args.src1);
    in.bin_size1 = size_of_input(args.src2);
    if (args.is_db) {
        in.bin_size2 = size_of_input(args.src3);
        in.bin_size3 = size_of_input(args.src4);
    }
    in.laod_addr1 = args.laod_addr1;
    in.laod_addr2 = args.laod_addr2;
    in.laod_addr3 = args.laod_addr3;
    in.two_programs = args.is_db;
    return in;
}

// The console side of the plan: the fill lines in the order they were
// computed, then the total or the reason the layout was refused.
void report_plan(const Arguments& args, const LayoutInput& in, const LayoutPlan& plan) {
    if (plan.fillCNT_from_xip) std::printf(kFillSectorsLine, static_cast<int>(plan.fillCNT));
    if (plan.fillCNT1_from_xip) std::printf(kFillSectorsLine, static_cast<int>(plan.fillCNT1));
    switch (plan.verdict) {
    case LayoutVerdict::Accepted:
        std::printf(kAllSizeLine, static_cast<int>(plan.all_size));
        return;
    case LayoutVerdict::App1Rejected:
        std::fputs(kApp1AddressRejected, stdout);
        break;
    case LayoutVerdict::App2Rejected:
        std::fputs(kApp2AddressRejected, stdout);
        break;
    case LayoutVerdict::ThirdRejected:
        std::fputs(kThirdAddressRejected, stdout);
        break;
    case LayoutVerdict::Boot2TooLarge:
        std::printf("\nboot2 is too large: %s has %u bytes, at most %u fit before the boot message \n",
                    args.src1, in.bin_size0, kBoot2Room);
        break;
    case LayoutVerdict::ImageTooLarge:
        std::printf("\nThe image is too large: this layout needs %llu bytes, at most %lld can be built \n",
                    static_cast<unsigned long long>(plan.all_size), static_cast<long long>(kLargestImage));
        break;
    }
    end_run(-1);
}

int real_main(int argc, const char* const argv[]) {
    std::printf(kArgumentCountLine, argc);
    if (argc < kArgumentCount + 1) {
        std::fputs(kUsage, stdout);
        end_run(-1);
    }
    echo_arguments(argv);
    const Arguments args = convert_arguments(argv);
    print_converted(args);

    const LayoutInput sizes = take_sizes(args);
    const LayoutPlan plan = plan_layout(sizes);
    report_plan(args, sizes, plan);

    assemble_image(args, sizes, plan);
    end_run(0);
}

}  // namespace

}  // namespace vantrel

int main(int argc, char* argv[]) {
    using namespace vantrel;
    // Every failure the run knows of ends it with its own message; this is
    // the last resort for anything else, which still ends with the pause.
    try {
        real_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs(kMallocFailed, stdout);
        end_run(-3);
    } catch (const std::exception& failure) {
        std::printf("\n%s \n", failure.what());
    } catch (...) {
        std::fputs("\nThe run stopped by an unexpected failure \n", stdout);
    }
    end_run(-1);
}
