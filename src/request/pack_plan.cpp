// pack's decisions over inputs already looked at, wherever their bytes come
// from: load addresses settled, the layout planned, refusals in pack's words.
#include "request/pack_plan.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "format/loaded_contents.h"
#include "request/load_address.h"
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// What each slot is called and what it needs, by InputSlot.
struct SlotTraits {
    const char* role;  // how messages name it
    bool program;      // APP1 or APP2: may not be empty
    // The input's own option, which needs the address option when the file
    // gives no address (APP1's is always there: pack itself needs it).
    OptionId file_option;
    OptionId address_option;  // boot2 has none: never asked
    OptionId format_option;
};

const SlotTraits kSlots[kInputSlotCount] = {
    {"boot2", false, OptionId::Boot2, OptionId::Boot2, OptionId::Boot2Format},
    {"APP1", true, OptionId::App1, OptionId::App1Addr, OptionId::App1Format},
    {"APP2", true, OptionId::App2, OptionId::App2Addr, OptionId::App2Format},
    {"third image", false, OptionId::Third, OptionId::ThirdAddr, OptionId::ThirdFormat},
};

// Who needs a missing address option: pack itself for APP1, else the input's
// own option.
std::string needer(const SlotTraits& traits, Wording wording) {
    if (traits.file_option == OptionId::App1) return wording == Wording::Page ? "Pack" : "pack";
    return option_word(traits.file_option, wording);
}

PackDecision refused(const std::string& error, const OptionRow* at, int status = kStatusFailed) {
    PackDecision decision;
    decision.status = status;
    decision.error = error;
    decision.error_option = at;
    return decision;
}

const OptionRow* row_of(OptionId id) {
    return &option_row(id);
}

// The lowest address an XIP image may have after `sectors` program sectors.
uint64_t earliest_xip_address(uint64_t sectors) {
    return uint64_t{kXipApp1Address} + uint64_t{kSectorSize} * sectors;
}

// "APP2 load address 0x11040000", and where it came from when that was the
// file, so that a refusal points at the linker script rather than the option.
std::string address_named(const char* role, uint32_t address, const PackedFile& file) {
    std::string words = std::string(role) + " load address " + hex32(address);
    if (file.address_from == AddressSource::File) words += " (from the file '" + file.path + "')";
    if (file.address_from == AddressSource::Image) words += " (where the image holds it)";
    return words;
}

// Why an XIP image at `address` cannot start there.
std::string misplaced(const char* role, uint32_t address, const PackedFile& file, uint64_t earliest,
                      const char* before) {
    std::string why = address_named(role, address, file) + " is an XIP address ";
    if (address < earliest) return why + "before the end of " + before + ", which ends at " + hex32(earliest);
    return why + "off a 4096-byte sector boundary";
}

// Where a misplaced input's address came from: its option, or its file.
const OptionRow* address_at(InputSlot slot, const PackedFile& file) {
    return row_of(file.address_from == AddressSource::File ? kSlots[slot].file_option : kSlots[slot].address_option);
}

// The option a refused layout stands at: the address or file of the input
// misplaced, boot2's file; none for an image too large as a whole.
const OptionRow* plan_refusal_at(const PackedFiles& files, const LayoutPlan& plan) {
    switch (plan.verdict) {
    case LayoutVerdict::App1Rejected:
        return address_at(kApp1Input, files[kApp1Input]);
    case LayoutVerdict::App2Rejected:
        return address_at(kApp2Input, files[kApp2Input]);
    case LayoutVerdict::ThirdRejected:
        return address_at(kThirdInput, files[kThirdInput]);
    case LayoutVerdict::Boot2TooLarge:
        return row_of(OptionId::Boot2);
    case LayoutVerdict::Accepted:
    case LayoutVerdict::ImageTooLarge:
        break;
    }
    return nullptr;
}

// The refusal of a layout the planner did not accept, in words.
std::string plan_refusal(const PackedFiles& files, const LayoutInput& sizes, const LayoutPlan& plan) {
    switch (plan.verdict) {
    case LayoutVerdict::Accepted:
        break;
    case LayoutVerdict::App1Rejected:
        return address_named("APP1", sizes.laod_addr1, files[kApp1Input]) + " is an XIP address other than " +
               hex32(kXipApp1Address) + ", where APP1 is stored";
    case LayoutVerdict::App2Rejected:
        return misplaced("APP2", sizes.laod_addr2, files[kApp2Input], earliest_xip_address(plan.sectorCNT1), "APP1");
    case LayoutVerdict::ThirdRejected:
        return misplaced("third image", sizes.laod_addr3, files[kThirdInput],
                         earliest_xip_address(uint64_t{plan.sectorCNT1} + plan.fillCNT + plan.sectorCNT2),
                         "APP2's region");
    case LayoutVerdict::Boot2TooLarge:
        return "boot2 file '" + files[kBoot2Input].path + "' has " + count_of(sizes.bin_size0, "byte") +
               "; at most " + std::to_string(kBoot2Room) + " (" + hex32(kBoot2Room) +
               ") fit before the boot message";
    case LayoutVerdict::ImageTooLarge:
        return "the image would take " + count_of(plan.all_size, "byte") + "; at most " +
               std::to_string(kLargestImage) + " can be built";
    }
    return std::string();
}

int8_t signed_status(uint8_t status) {
    return static_cast<int8_t>(status >= 0x80 ? status - 0x100 : status);
}


// The first mistake of the command line and the first refusal, each in file
// order; the command line's own mistake is told first, as a usage error.
// Each stands at an option: the file or the address of the input.
struct Findings {
    std::string usage;
    std::string refusal;
    OptionId usage_at = OptionId::App1, refusal_at = OptionId::App1;
    // A slip of the link, made in every program of a build alike, is told
    // for each input that has it, once, in the one refusal.
    bool refusal_linked_wrong = false;
    void refuse_input(OptionId at, const std::string& problem, bool linked_wrong) {
        if (refusal.empty()) {
            refuse(at, problem);
            refusal_linked_wrong = linked_wrong;
        } else if (refusal_linked_wrong && linked_wrong) {
            refusal += "; " + problem;
        }
    }
    void usage_error(OptionId at, std::string message) {
        if (!usage.empty()) return;
        usage = std::move(message);
        usage_at = at;
    }
    void refuse(OptionId at, std::string message) {
        if (!refusal.empty()) return;
        refusal = std::move(message);
        refusal_at = at;
    }
};

// Settles the load address of an input that has one, from its option and its
// file, into `file`.
void settle_address(const PackInput& input, Wording wording, PackedFile* file, Findings* findings) {
    const SlotTraits& traits = kSlots[input.slot];
    const std::string address_option = option_word(traits.address_option, wording);
    AddressClaims claims;
    claims.option_given = input.address_given;
    claims.option_address = input.address;
    claims.file_has_address = input.has_file_address;
    claims.file_address = input.file_address;
    const AddressChoice choice = choose_load_address(claims);
    switch (choice.verdict) {
    case AddressVerdict::Chosen:
        file->has_load_address = true;
        file->load_address = choice.address;
        file->address_from = choice.source;
        return;
    case AddressVerdict::Missing:
        if (input.kept_address_given) {
            file->has_load_address = true;
            file->load_address = input.kept_address;
            file->address_from = AddressSource::Image;
            return;
        }
        findings->usage_error(traits.address_option, needer(traits, wording) + " needs " + address_option + ": " + traits.role + " file '" +
                              input.path + "' is " + file_format_article(input.format) +
                              (input.format == FileFormat::Raw ? ", which carries no load address"
                                                                : " that loads nothing, so it has no load address"));
        return;
    case AddressVerdict::Mismatch:
        findings->refuse(traits.address_option,
                         std::string(traits.role) + " file '" + input.path + "' is linked to run from " +
                         hex32(claims.file_address) + " but " + address_option + " is " + hex32(claims.option_address) +
                         "; stored there it would not boot");
        return;
    }
}

}  // namespace

const char* pack_role(InputSlot slot) {
    return kSlots[slot].role;
}

PackDecision settle_pack_inputs(const std::vector<PackInput>& inputs, Wording wording) {
    PackDecision decision;
    LayoutInput& sizes = decision.sizes;
    uint32_t* const size_of[kInputSlotCount] = {&sizes.bin_size0, &sizes.bin_size1, &sizes.bin_size2, &sizes.bin_size3};
    Findings findings;
    for (const PackInput& input : inputs) {
        const SlotTraits& traits = kSlots[input.slot];
        PackedFile& file = decision.files[input.slot];
        file.present = true;
        file.path = input.path;
        file.format = input.format;
        file.format_named = input.format_named;
        if (!input.usable) {
            findings.refuse_input(traits.file_option, input.problem, input.linked_wrong);
            continue;
        }
        file.size = input.size;
        file.has_file_address = input.has_file_address;
        file.file_address = input.file_address;
        *size_of[input.slot] = input.size;
        if (traits.program && input.size == 0) {
            const std::string what = input.format == FileFormat::Raw
                                         ? "is empty"
                                         : std::string("is ") + file_format_article(input.format) + " that loads no bytes";
            findings.refuse(traits.file_option, std::string(traits.role) + " file '" + input.path + "' " + what +
                            ": a program of 0 bytes is a broken build");
            continue;
        }
        if (input.slot == kApp1Input) decision.statuses.status1 = signed_status(input.status);
        if (input.slot == kApp2Input) {
            decision.statuses.status2 = signed_status(input.status);
            sizes.two_programs = true;
        }
        if (input.slot != kBoot2Input) settle_address(input, wording, &file, &findings);
    }
    if (!findings.usage.empty()) return refused(findings.usage, row_of(findings.usage_at), kStatusUsage);
    if (!findings.refusal.empty()) return refused(findings.refusal, row_of(findings.refusal_at));
    return decision;
}

void plan_pack_layout(PackDecision& decision) {
    LayoutInput& sizes = decision.sizes;
    sizes.laod_addr1 = decision.files[kApp1Input].load_address;
    sizes.laod_addr2 = decision.files[kApp2Input].load_address;
    // 0 without a third image: an empty image placed after APP2.
    sizes.laod_addr3 = decision.files[kThirdInput].load_address;
    sizes.two_programs = decision.files[kApp2Input].present;
    decision.plan = plan_layout(sizes);
    if (decision.plan.verdict != LayoutVerdict::Accepted) {
        decision.status = kStatusFailed;
        decision.error = plan_refusal(decision.files, sizes, decision.plan);
        decision.error_option = plan_refusal_at(decision.files, decision.plan);
    }
}

PackDecision judge_pack_input(const PackInput& input, Wording wording) {
    PackDecision decision = settle_pack_inputs({input}, wording);
    // A missing address is the only finding a lone input can have that is
    // not its own fault yet: its field may still be filled in.
    if (decision.status == kStatusUsage) return PackDecision();
    if (decision.status != kStatusDone) return decision;
    // boot2 and APP1 have their places whatever else is packed: boot2's
    // room, APP1's sector. Where APP2 and the third image may go depends on
    // the programs before them.
    if (input.slot == kBoot2Input || input.slot == kApp1Input) plan_pack_layout(decision);
    return decision;
}

PackDecision check_pack_options(const PackOptions& options, Wording wording) {
    const PackedInput* given[kInputSlotCount] = {&options.boot2, &options.app1, &options.app2, &options.third};
    std::vector<PackInput> inputs;
    // The layout is judged only where every address it turns on is the
    // options' own: a file's address is not known until it is read.
    bool addresses_known = true;
    for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
        const PackedInput& option = *given[slot];
        if (!option.given) continue;
        PackInput input;
        input.slot = static_cast<InputSlot>(slot);
        input.path = option.path;
        input.usable = true;
        input.format_named = option.format.named;
        input.format = option.format.named ? option.format.format : FileFormat::Raw;
        input.size = 1;
        input.address_given = option.address_given;
        input.address = option.load_address;
        input.status = option.status;
        // A file told by its content, or one that carries addresses, may
        // give the address itself: the option's, where there is one.
        if (slot != kBoot2Input && (!option.format.named || input.format != FileFormat::Raw)) {
            input.has_file_address = true;
            input.file_address = option.address_given ? option.load_address
                                 : slot == kApp1Input ? kXipApp1Address
                                                      : 0;
            if (!option.address_given && slot != kApp1Input) addresses_known = false;
        }
        inputs.push_back(input);
    }
    PackDecision decision = settle_pack_inputs(inputs, wording);
    if (decision.status == kStatusDone && addresses_known) plan_pack_layout(decision);
    // boot2 and APP1 have their places whatever comes after them.
    for (const PackInput& input : inputs) {
        if (decision.status != kStatusDone || addresses_known) break;
        if (input.slot == kBoot2Input || input.slot == kApp1Input) decision = judge_pack_input(input, wording);
    }
    // Told before any file is read, a refusal names the option it stands at.
    if (decision.error_option) {
        const std::string word = option_word(decision.error_option->id, wording);
        if (decision.error.find(word) == std::string::npos) decision.error = word + ": " + decision.error;
    }
    return decision;
}

OptionId input_file_option(InputSlot slot) {
    return kSlots[slot].file_option;
}
bool slot_of_file_option(OptionId id, InputSlot* slot) {
    for (size_t i = 0; i < kInputSlotCount; ++i)
        if (kSlots[i].file_option == id) {
            *slot = static_cast<InputSlot>(i);
            return true;
        }
    return false;
}
OptionId input_format_option(InputSlot slot) {
    return kSlots[slot].format_option;
}
OptionId input_address_option(InputSlot slot) {
    return kSlots[slot].address_option;
}

PackMapWords pack_map_words(Wording wording) {
    // On a page the words name a field: "the APP1 address field".
    const auto named = [wording](OptionId id) {
        const std::string word = option_word(id, wording);
        return wording == Wording::Page ? "the " + word + " field" : word;
    };
    PackMapWords words;
    for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
        words.format_from[slot] = named(kSlots[slot].format_option);
        if (slot != kBoot2Input) words.address_from[slot] = named(kSlots[slot].address_option);
    }
    words.padding_to = named(OptionId::PadTo);
    return words;
}

std::string image_size_refusal(const ImageFileRequest& request, uint64_t all_size, uint64_t* image_size,
                               Wording wording, const OptionRow** at) {
    const OptionRow* ignored = nullptr;
    if (!at) at = &ignored;
    *at = nullptr;
    *image_size = request.pad_given ? std::max(all_size, request.pad_to) : all_size;
    if (request.flash_size_given && all_size > request.flash_size) {
        *at = row_of(OptionId::FlashSize);
        return "the image takes " + count_of(all_size, "byte") + " (" + hex32(all_size) + "), more than the " +
               count_of(request.flash_size, "byte") + " (" + hex32(request.flash_size) + ") of " +
               option_word(OptionId::FlashSize, wording);
    }
    *at = row_of(OptionId::PadTo);
    if (request.pad_given && all_size > request.pad_to)
        return "the image takes " + count_of(all_size, "byte") + " (" + hex32(all_size) + "), more than the " +
               count_of(request.pad_to, "byte") + " (" + hex32(request.pad_to) + ") of " +
               option_word(OptionId::PadTo, wording);
    if (*image_size > static_cast<uint64_t>(kLargestImage))
        return "the padded image would take " + count_of(*image_size, "byte") + "; at most " +
               std::to_string(kLargestImage) + " can be built";
    *at = row_of(OptionId::Base);
    if (request.form.records && uint64_t{request.form.base} + *image_size > kAddressSpaceEnd)
        return "the image of " + count_of(*image_size, "byte") + " from " + option_word(OptionId::Base, wording) +
               " " + hex32(request.form.base) + " would run past 0xffffffff, the end of the address space";
    // A *.s19 or *.s28 name asks for S1 or S2 records, whose addresses are
    // 16 or 24 bits: the whole image must lie below their end.
    const uint64_t end = record_address_end(request.form);
    if (request.form.records && uint64_t{request.form.base} + *image_size > end) {
        const char* type = srecord_data_type(request.form.address_bytes);
        return "the image of " + count_of(*image_size, "byte") + " from " + option_word(OptionId::Base, wording) +
               " " + hex32(request.form.base) + " runs to " + hex32(request.form.base + *image_size - 1) +
               ", past " + hex32(end - 1) + ", the highest address " + type + " records carry (a *." +
               (request.form.address_bytes == 2 ? "s19" : "s28") + " name asks for them); give a lower " +
               option_word(OptionId::Base, wording) + ", or name the output *.srec or *.s37 for S3 records";
    }
    *at = nullptr;
    return std::string();
}

}  // namespace vantrel
