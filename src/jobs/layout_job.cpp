// layout: the flash described once, checked, and written as the files a
// firmware build reads (the linker-script include, the C header, the CMake
// variables); its report is the table of regions.
#include <string>

#include "jobs/job_steps.h"
#include "report/layout_files.h"
#include "support/hex_text.h"
#include "support/replace_file.h"

namespace vantrel {

namespace {

// Why the layout is refused, and the option it stands at.
std::string refusal(const FlashLayoutInput& places, const FlashLayout& layout, Wording wording, OptionId* at) {
    // Options are named through `option_word`, so one sentence serves both the command line and
    // the page. `said` adds the value given, after a space.
    const auto word = [wording](OptionId id) { return option_word(id, wording); };
    const auto said = [&word](OptionId id, const std::string& value) { return word(id) + " " + value; };
    const std::string app2 = said(OptionId::App2Addr, hex32(places.app2_address));
    const std::string third = said(OptionId::ThirdAddr, hex32(places.third_address));
    // `layout.limit` changes meaning with the verdict: the flash's end, the start of the next
    // part, the earliest address a part may take, or a least size in bytes. This string is
    // therefore the flash's end only in some of the cases below.
    const std::string flash_end = hex32(layout.limit);
    const std::string sector = std::to_string(kSectorSize) + "-byte sector";
    // The limit is the first address past the flash, so the last one inside is one less: a limit
    // of 0x10200000 is shown as 0x101fffff. The string is built for every verdict, and the test
    // for 0 keeps the subtraction from wrapping.
    const std::string window = hex32(kXipBase) + "-" + hex32(layout.limit == 0 ? 0 : layout.limit - 1);
    // Each refusing case sets `*at` to the option its sentence is about, and `layout_job` hands
    // that option to the front end. A new verdict needs both.
    switch (layout.verdict) {
    case FlashLayoutVerdict::Accepted:
        break;
    case FlashLayoutVerdict::FlashTooLarge:
        *at = OptionId::FlashSize;
        return said(OptionId::FlashSize, std::to_string(places.flash_size)) + " is larger than the XIP window, " +
               std::to_string(kXipWindowSize) + " bytes from " + hex32(kXipBase) +
               ": the device sees no more of the flash";
    // Here the limit is a size, not an address, so it is printed in decimal.
    case FlashLayoutVerdict::FlashTooSmall:
        *at = OptionId::FlashSize;
        return said(OptionId::FlashSize, std::to_string(places.flash_size)) +
               " leaves no room for APP1: it needs at least " + std::to_string(layout.limit) + " bytes";
    case FlashLayoutVerdict::FlashOffSector:
        *at = OptionId::FlashSize;
        return said(OptionId::FlashSize, std::to_string(places.flash_size)) + " is not a whole number of " +
               sector + "s";
    case FlashLayoutVerdict::App2OutsideFlash:
        *at = OptionId::App2Addr;
        return app2 + " is outside the flash, " + window + " as the device sees it";
    case FlashLayoutVerdict::App2OffSector:
        *at = OptionId::App2Addr;
        return app2 + " is not on a " + sector + " (a multiple of 0x1000 from " + hex32(kXipBase) + ")";
    // The limit is now the lowest address APP2 may take, past the start of APP1.
    case FlashLayoutVerdict::App2InApp1:
        *at = OptionId::App2Addr;
        return app2 + " leaves APP1 no room: APP1 starts at " + hex32(kXipApp1Address) + ", so APP2 may start at " +
               hex32(layout.limit) + " at the earliest";
    case FlashLayoutVerdict::ThirdOutsideFlash:
        *at = OptionId::ThirdAddr;
        return third + " is outside the flash, " + window + " as the device sees it";
    case FlashLayoutVerdict::ThirdOffSector:
        *at = OptionId::ThirdAddr;
        return third + " is not on a " + sector + " (a multiple of 0x1000 from " + hex32(kXipBase) + ")";
    case FlashLayoutVerdict::ThirdInApp2:
        *at = OptionId::ThirdAddr;
        return third + " is not after " + app2 + ": the third image may start at " + hex32(layout.limit) +
               " at the earliest";
    // The part ends at whatever follows it: APP2 when its address was given, else the end of the
    // flash. The limit holds that address, and `app2_given` only picks the words that explain it.
    case FlashLayoutVerdict::App1SizeTooLarge:
        *at = OptionId::App1Size;
        return said(OptionId::App1Size, std::to_string(places.app1_size)) + " from " + hex32(kXipApp1Address) +
               " runs past " + flash_end + (places.app2_given ? ", where APP2 starts" : ", the flash's end");
    case FlashLayoutVerdict::App2SizeTooLarge:
        *at = OptionId::App2Size;
        return said(OptionId::App2Size, std::to_string(places.app2_size)) + " from " + hex32(places.app2_address) +
               " runs past " + flash_end + (places.third_given ? ", where the third image starts" : ", the flash's end");
    case FlashLayoutVerdict::ThirdSizeTooLarge:
        *at = OptionId::ThirdSize;
        return said(OptionId::ThirdSize, std::to_string(places.third_size)) + " from " +
               hex32(places.third_address) + " runs past " + flash_end + ", the flash's end";
    // The verdict does not say which size is zero, so the sizes are tried in order and the third
    // is what remains. With no APP1 size given and an APP2 size of 0, the first test fails on
    // `app1_size_given` and the second picks `App2Size`.
    case FlashLayoutVerdict::ZeroSize: {
        *at = places.app1_size_given && places.app1_size == 0   ? OptionId::App1Size
              : places.app2_size_given && places.app2_size == 0 ? OptionId::App2Size
                                                                : OptionId::ThirdSize;
        return word(*at) + " 0 leaves its part no room";
    }
    }
    return std::string();
}

// The files asked for, each replaced whole; "" or why one could not be.
std::string write_layout_file(const std::string& path, const std::string& text) {
    // The text goes out by its length, with no terminating zero.
    const ReplaceResult written =
        replace_file_contents(path.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Any outcome but `Written` is a failure, and the reason is added only when there is one, so
    // the message never ends in a bare colon.
    if (written.outcome == ReplaceOutcome::Written) return std::string();
    return "cannot write '" + path + "'" + (written.reason.empty() ? "" : ": " + written.reason);
}

// The name a program's script INCLUDEs: the file's own, without its folder.
std::string base_name(const std::string& path) {
    // Both kinds of slash count as separators: "out/flash.ld" gives "flash.ld", and a path with
    // neither is returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The layout is planned and judged before anything is rendered or written, so a refused one leaves
// every file as it was.
JobOutcome layout_job(const LayoutOptions& options, Wording wording, JobOutputs outputs) {
    const FlashLayout layout = plan_flash_layout(options.places);
    if (layout.verdict != FlashLayoutVerdict::Accepted) {
        // Only a starting value: `refusal` replaces it for each verdict that refuses.
        OptionId at = OptionId::FlashSize;
        const std::string why = refusal(options.places, layout, wording, &at);
        return job_failure(ImageCommand::Layout, kStatusFailed, why, &option_row(at));
    }
    JobOutcome outcome;
    outcome.command = ImageCommand::Layout;
    outcome.wording = wording;
    // Rendered ahead of the return for kept outputs, so the table is in the outcome whether or not
    // files are written.
    outcome.report = render_layout_table(layout);
    if (outputs == JobOutputs::Kept) return outcome;
    // All the texts are rendered before the first write, so running out of memory while rendering
    // leaves the files untouched. `path` refers into `options`, which outlives the array; an empty
    // path gets an empty text and is skipped below.
    const struct {
        const std::string& path;
        std::string text;
    } files[] = {
        {options.linker_script,
         options.linker_script.empty() ? std::string() : render_linker_script(layout, base_name(options.linker_script))},
        {options.header, options.header.empty() ? std::string() : render_c_header(layout)},
        {options.cmake, options.cmake.empty() ? std::string() : render_cmake_variables(layout)},
    };
    // Files are replaced one at a time and the first failure ends the job. If the header cannot be
    // written, the new linker script stays in place and the CMake file keeps its old contents.
    for (const auto& file : files) {
        if (file.path.empty()) continue;
        const std::string error = write_layout_file(file.path, file.text);
        if (!error.empty()) return job_failure(ImageCommand::Layout, kStatusFailed, error);
    }
    return outcome;
}

}  // namespace vantrel
