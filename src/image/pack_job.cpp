// pack: the inputs looked at and converted, their load addresses settled, the
// layout planned with the packer's planner, the image built in one buffer by
// the packing core and written whole.
#include "image/pack_job.h"

#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "format/image_packing.h"
#include "format/layout.h"
#include "image/load_address.h"
#include "image/pack_inputs.h"
#include "image/pack_report.h"
#include "image/same_file.h"
#include "support/image_buffer.h"
#include "support/replace_file.h"

namespace {

// One input that takes part, in file order.
struct Input {
    InputSlot slot;
    const char* role;          // how messages name it
    const PackedInput* given;  // its file and address options; boot2 has only a file
    std::string path;
    bool program;  // APP1 or APP2: may not be empty
    // The input without its address option: who needs the option ("pack",
    // "--app2"), and the option. Empty for boot2, which has no address.
    const char* needer;
    const char* address_option;
};

// boot2 and APP1; with two programs APP2 and, when given, the third image.
// Without --third the third image is empty and has no file.
std::vector<Input> inputs_of(const PackOptions& options) {
    std::vector<Input> inputs = {{kBoot2Input, "boot2", nullptr, options.boot2, false, "", ""},
                                 {kApp1Input, "APP1", &options.app1, options.app1.path, true, "pack", "--app1-addr"}};
    if (options.app2.given)
        inputs.push_back({kApp2Input, "APP2", &options.app2, options.app2.path, true, "--app2", "--app2-addr"});
    if (options.third.given)
        inputs.push_back(
            {kThirdInput, "third image", &options.third, options.third.path, false, "--third", "--third-addr"});
    return inputs;
}

PackOutcome refused(const std::string& error, int status = kPackRefused) {
    PackOutcome outcome;
    outcome.status = status;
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

// "APP2 load address 0x11040000", and where it came from when that was the
// file, so that a refusal points at the linker script rather than the option.
std::string address_named(const char* role, uint32_t address, const PackedFile& file) {
    std::string words = std::string(role) + " load address " + hex(address);
    if (file.address_from == AddressSource::File) words += " (from the file '" + file.path + "')";
    return words;
}

// Why an XIP image at `address` cannot start there.
std::string misplaced(const char* role, uint32_t address, const PackedFile& file, uint64_t earliest,
                      const char* before) {
    std::string why = address_named(role, address, file) + " is an XIP address ";
    if (address < earliest) return why + "before the end of " + before + ", which ends at " + hex(earliest);
    return why + "off a 4096-byte sector boundary";
}

// The refusal of a layout the planner did not accept, in words.
std::string plan_refusal(const PackOptions& options, const PackedFiles& files, const LayoutInput& sizes,
                         const LayoutPlan& plan) {
    switch (plan.verdict) {
    case LayoutVerdict::Accepted:
        break;
    case LayoutVerdict::App1Rejected:
        return address_named("APP1", sizes.laod_addr1, files[kApp1Input]) + " is an XIP address other than " +
               hex(kXipApp1Address) + ", where APP1 is stored";
    case LayoutVerdict::App2Rejected:
        return misplaced("APP2", sizes.laod_addr2, files[kApp2Input], earliest_xip_address(plan.sectorCNT1), "APP1");
    case LayoutVerdict::ThirdRejected:
        return misplaced("third image", sizes.laod_addr3, files[kThirdInput],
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

// What the file of an input is, for a message: "a raw binary", "an ELF file".
std::string format_words(InputFormat format) {
    switch (format) {
    case InputFormat::Elf:
        return "an ELF file";
    case InputFormat::IntelHex:
        return "an Intel HEX file";
    case InputFormat::Raw:
        break;
    }
    return "a raw binary";
}

// The first mistake of the command line and the first refusal, each in file
// order; the command line's own mistake is told first, as a usage error.
struct Findings {
    std::string usage;
    std::string refusal;
    void usage_error(std::string message) {
        if (usage.empty()) usage = std::move(message);
    }
    void refuse(std::string message) {
        if (refusal.empty()) refusal = std::move(message);
    }
};

// Settles the load address of an input that has one, from its option and its
// file, into `file`.
void settle_address(const Input& input, const InputLook& look, PackedFile* file, Findings* findings) {
    AddressClaims claims;
    claims.option_given = input.given->address_given;
    claims.option_address = input.given->load_address;
    claims.file_has_address = look.has_file_address;
    claims.file_address = look.file_address;
    const AddressChoice choice = choose_load_address(claims);
    switch (choice.verdict) {
    case AddressVerdict::Chosen:
        file->has_load_address = true;
        file->load_address = choice.address;
        file->address_from = choice.source;
        return;
    case AddressVerdict::Missing:
        findings->usage_error(std::string(input.needer) + " needs " + input.address_option + ": " + input.role +
                              " file '" + input.path + "' is " + format_words(look.format) +
                              (look.format == InputFormat::Raw ? ", which carries no load address"
                                                               : " that loads nothing, so it has no load address"));
        return;
    case AddressVerdict::Mismatch:
        findings->refuse(std::string(input.role) + " file '" + input.path + "' is linked to run from " +
                         hex(claims.file_address) + " but " + input.address_option + " is " +
                         hex(claims.option_address) + "; stored there it would not boot");
        return;
    }
}

// Looks at every input, in file order: whether it can be one, its format, the
// bytes it packs (converted from ELF or Intel HEX) and its load address. Sets
// `files` and the sizes in `sizes`. Returns the first problem as an outcome
// to refuse with, or one with an empty error.
PackOutcome look_at_inputs(const std::vector<Input>& inputs, std::vector<InputLook>* looks, PackedFiles* files,
                           LayoutInput* sizes) {
    uint32_t* const size_of[kInputSlotCount] = {&sizes->bin_size0, &sizes->bin_size1, &sizes->bin_size2,
                                                &sizes->bin_size3};
    Findings findings;
    for (const Input& input : inputs) {
        looks->push_back(look_at_input(input.path, input.role));
        const InputLook& look = looks->back();
        PackedFile& file = (*files)[input.slot];
        file.present = true;
        file.path = input.path;
        file.format = look.format;
        if (!look.usable) {
            findings.refuse(look.problem);
            continue;
        }
        file.size = look.size;
        file.has_file_address = look.has_file_address;
        file.file_address = look.file_address;
        *size_of[input.slot] = look.size;
        if (input.program && look.size == 0) {
            const std::string what = look.format == InputFormat::Raw
                                         ? "is empty"
                                         : "is " + format_words(look.format) + " that loads no bytes";
            findings.refuse(std::string(input.role) + " file '" + input.path + "' " + what +
                            ": a program of 0 bytes is a broken build");
            continue;
        }
        if (input.given) settle_address(input, look, &file, &findings);
    }
    if (!findings.usage.empty()) return refused(findings.usage, kPackUsage);
    if (!findings.refusal.empty()) return refused(findings.refusal);
    return PackOutcome();
}

std::string output_among_inputs(const PackOptions& options, const std::vector<Input>& inputs) {
    for (const Input& input : inputs)
        if (names_same_file(options.output, input.path))
            return "the output '" + options.output + "' is the " + input.role + " file '" + input.path +
                   "': packing would overwrite its own input";
    return std::string();
}

// Fills the background, puts every input into its span (a raw file read
// straight there) and finishes the image. Returns the first problem, or "".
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
    PackedFiles files;
    const PackOutcome looked = look_at_inputs(inputs, &looks, &files, &sizes);
    if (!looked.error.empty()) return looked;
    const std::string among = output_among_inputs(options, inputs);
    if (!among.empty()) return refused(among);

    sizes.laod_addr1 = files[kApp1Input].load_address;
    sizes.laod_addr2 = files[kApp2Input].load_address;
    sizes.laod_addr3 = files[kThirdInput].load_address;  // 0 without --third: an empty image placed after APP2
    sizes.two_programs = options.app2.given;
    const LayoutPlan plan = plan_layout(sizes);
    if (plan.verdict != LayoutVerdict::Accepted) return refused(plan_refusal(options, files, sizes, plan));

    const size_t all_size = static_cast<size_t>(plan.all_size);
    const ImageBuffer image(all_size);
    if (!image) return refused("cannot allocate " + std::to_string(all_size) + " bytes for the image");
    sBOOT_MESSAGE record = {};
    const std::string problem = build_image(inputs, looks, options, sizes, plan, image.data(), &record);
    if (!problem.empty()) return refused(problem);

    // The JSON is read from the finished bytes before the write gives their
    // memory back.
    PackOutcome outcome;
    outcome.result = options.json ? render_pack_json(options.output, image.data(), all_size, files)
                                  : render_pack_map(options.output, files, sizes, plan, record);
    if (options.dry_run) return outcome;
    const ReplaceResult written =
        replace_file_contents(options.output.c_str(), image.data(), all_size, WrittenBytes::Released);
    if (written.outcome != ReplaceOutcome::Written) {
        const std::string reason = written.reason.empty() ? std::string() : ": " + written.reason;
        return refused("cannot write the output '" + options.output + "'" + reason);
    }
    return outcome;
}
