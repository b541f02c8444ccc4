// pack: the inputs looked at, the layout planned with the packer's planner,
// the image built in one buffer by the packing core and written whole.
#include "image/pack_job.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#include "format/image_packing.h"
#include "format/layout.h"
#include "image/pack_inputs.h"
#include "image/pack_report.h"
#include "image/same_file.h"
#include "support/image_buffer.h"
#include "support/replace_file.h"

namespace {

// One input that takes part, in file order.
struct Input {
    InputSlot slot;
    const char* role;  // how messages name it
    std::string path;
    bool program;  // APP1 or APP2: may not be empty
};

// boot2 and APP1; with two programs APP2 and, when given, the third image.
// Without --third the third image is empty and has no file.
std::vector<Input> inputs_of(const PackOptions& options) {
    std::vector<Input> inputs = {{kBoot2Input, "boot2", options.boot2, false},
                                 {kApp1Input, "APP1", options.app1.path, true}};
    if (options.app2.given) inputs.push_back({kApp2Input, "APP2", options.app2.path, true});
    if (options.third.given) inputs.push_back({kThirdInput, "third image", options.third.path, false});
    return inputs;
}

PackOutcome refused(const std::string& error) {
    PackOutcome outcome;
    outcome.status = kPackRefused;
    outcome.error = error;
    return outcome;
}

std::string hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08" PRIx64, value);
    return text;
}

// The lowest address an XIP image may have after `sectors` program sectors.
uint64_t earliest_xip_address(uint64_t sectors) {
    return uint64_t{kXipApp1Address} + uint64_t{kSectorSize} * sectors;
}

// Why an XIP image at `address` cannot start there.
std::string misplaced(const char* role, uint32_t address, uint64_t earliest, const char* before) {
    std::string why = std::string(role) + " load address " + hex(address) + " is an XIP address ";
    if (address < earliest) return why + "before the end of " + before + ", which ends at " + hex(earliest);
    return why + "off a 4096-byte sector boundary";
}

// The refusal of a layout the planner did not accept, in words.
std::string plan_refusal(const PackOptions& options, const LayoutInput& sizes, const LayoutPlan& plan) {
    switch (plan.verdict) {
    case LayoutVerdict::Accepted:
        break;
    case LayoutVerdict::App1Rejected:
        return "APP1 load address " + hex(sizes.laod_addr1) + " is an XIP address other than " + hex(kXipApp1Address) +
               ", where APP1 is stored";
    case LayoutVerdict::App2Rejected:
        return misplaced("APP2", sizes.laod_addr2, earliest_xip_address(plan.sectorCNT1), "APP1");
    case LayoutVerdict::ThirdRejected:
        return misplaced("third image", sizes.laod_addr3,
                         earliest_xip_address(uint64_t{plan.sectorCNT1} + plan.fillCNT + plan.sectorCNT2),
                         "APP2's region");
    case LayoutVerdict::Boot2TooLarge:
        return "boot2 file '" + options.boot2 + "' has " + std::to_string(sizes.bin_size0) + " bytes; at most " +
               std::to_string(kBoot2Room) + " (" + hex(kBoot2Room) + ") fit before the boot message";
    case LayoutVerdict::ImageTooLarge:
        return "the image would take " + std::to_string(plan.all_size) + " bytes; at most " +
               std::to_string(kLargestImage) + " can be built";
    }
    return std::string();
}

int8_t signed_status(uint8_t status) {
    return static_cast<int8_t>(status >= 0x80 ? status - 0x100 : status);
}

// Looks at every input once, in file order, for its size and whether it can
// be one; sets its size in `sizes`. Returns the first problem, or "".
std::string look_at_inputs(const std::vector<Input>& inputs, std::vector<InputLook>* looks, LayoutInput* sizes) {
    uint32_t* const size_of[kInputSlotCount] = {&sizes->bin_size0, &sizes->bin_size1, &sizes->bin_size2,
                                                &sizes->bin_size3};
    for (const Input& input : inputs) {
        looks->push_back(look_at_input(input.path, input.role));
        const InputLook& look = looks->back();
        if (!look.usable) return look.problem;
        if (input.program && look.size == 0)
            return std::string(input.role) + " file '" + input.path +
                   "' is empty: a program of 0 bytes is a broken build";
        *size_of[input.slot] = look.size;
    }
    return std::string();
}

std::string output_among_inputs(const PackOptions& options, const std::vector<Input>& inputs) {
    for (const Input& input : inputs)
        if (names_same_file(options.output, input.path))
            return "the output '" + options.output + "' is the " + input.role + " file '" + input.path +
                   "': packing would overwrite its own input";
    return std::string();
}

struct ReleaseImage {
    void operator()(uint8_t* image) const { release_image_buffer(image); }
};
using ImageBuffer = std::unique_ptr<uint8_t, ReleaseImage>;

// Fills the background, reads every input straight into its span and
// finishes the image. Returns the first problem, or "".
std::string build_image(const std::vector<Input>& inputs, const std::vector<InputLook>& looks,
                        const PackOptions& options, const LayoutInput& sizes, const LayoutPlan& plan, uint8_t* image,
                        sBOOT_MESSAGE* record) {
    const size_t all_size = static_cast<size_t>(plan.all_size);
    // Only the bytes no input covers get the 0xFF background.
    const InputSpans spans = input_spans(sizes, plan);
    fill_outside(image, all_size, spans.span, spans.count);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string failure = read_input_into(looks[i], image + spans.span[inputs[i].slot].offset);
        if (!failure.empty()) return failure;
    }
    std::string error;
    const ProgramStatuses statuses = {signed_status(options.app1.status), signed_status(options.app2.status)};
    if (!finish_image(sizes, plan, statuses, image, all_size, *record, &error))
        return "the image could not be finished: " + error;
    return std::string();
}

}  // namespace

PackOutcome run_pack(const PackOptions& options) {
    const std::vector<Input> inputs = inputs_of(options);
    LayoutInput sizes = {};
    std::vector<InputLook> looks;
    std::string problem = look_at_inputs(inputs, &looks, &sizes);
    if (problem.empty()) problem = output_among_inputs(options, inputs);
    if (!problem.empty()) return refused(problem);

    sizes.laod_addr1 = options.app1.load_address;
    sizes.laod_addr2 = options.app2.load_address;
    sizes.laod_addr3 = options.third.load_address;  // 0 without --third: an empty image placed after APP2
    sizes.two_programs = options.app2.given;
    const LayoutPlan plan = plan_layout(sizes);
    if (plan.verdict != LayoutVerdict::Accepted) return refused(plan_refusal(options, sizes, plan));

    const size_t all_size = static_cast<size_t>(plan.all_size);
    const ImageBuffer image(allocate_image_buffer(all_size));
    if (!image) return refused("cannot allocate " + std::to_string(all_size) + " bytes for the image");
    sBOOT_MESSAGE record = {};
    problem = build_image(inputs, looks, options, sizes, plan, image.get(), &record);
    if (!problem.empty()) return refused(problem);

    // The JSON is read from the finished bytes before the write gives their
    // memory back.
    PackOutcome outcome;
    outcome.result = options.json ? render_pack_json(options.output, image.get(), all_size)
                                  : render_pack_map(options, sizes, plan, record);
    if (options.dry_run) return outcome;
    const ReplaceResult written =
        replace_file_contents(options.output.c_str(), image.get(), all_size, WrittenBytes::Released);
    if (written.outcome != ReplaceOutcome::Written) {
        const std::string reason = written.reason.empty() ? std::string() : ": " + written.reason;
        return refused("cannot write the output '" + options.output + "'" + reason);
    }
    return outcome;
}
