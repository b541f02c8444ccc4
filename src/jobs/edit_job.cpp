// edit: an image taken apart as unpack takes it, packed again from those parts
// to show that it comes back byte for byte, then packed with the changes by
// pack's own sequence; the report is diff's between the image and the result.
// An image that does not come back whole is never re-sealed.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "format/file_format.h"
#include "format/image_comparison.h"
#include "format/image_unpacking.h"
#include "format/layout.h"
#include "jobs/compare.h"
#include "jobs/image_files.h"
#include "jobs/inspect_job.h"
#include "jobs/job_steps.h"
#include "request/option_reader.h"
#include "request/pack_build.h"
#include "format/record_text.h"
#include "support/count_text.h"
#include "support/sha256.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// The status pack is given for a part so that it writes the entry's Status
// and SoftVer as the image holds them: 0 for an invalid entry, 2 where the
// version flag is set (pack sets it for an XIP program above 1), else 1. An
// entry no status gives back is caught when the image is packed again.
uint8_t status_of(const PARAM_UNIT& unit) {
    if (unit.Status == 0) return 0;
    return (unit.SoftVer & kSoftVerFlag) != 0 ? 2 : 1;
}

// The parts of an image as pack takes them: every part in memory, read as
// raw bytes at the address the image holds it at.
struct ImageParts {
    PackOptions parts;
    std::vector<uint8_t> bytes[kInputSlotCount];
    bool present[kInputSlotCount] = {};
};

const char* const kSlotRoles[kInputSlotCount] = {"boot2", "APP1", "APP2", "third image"};

// Where each unpacked file goes among pack's inputs.
bool slot_of_unpacked(const std::string& name, InputSlot* slot) {
    for (size_t i = 0; i < kInputSlotCount; ++i)
        if (name == kUnpackedNames[i]) {
            *slot = static_cast<InputSlot>(i);
            return true;
        }
    return false;
}

// The parts, or why the image cannot be taken apart.
std::string take_apart(const std::string& name, const ImageReport& report, const uint8_t* image, ImageParts& out) {
    if (!report.has_boot_message) return name + ": it ends before its boot message does";
    const Unpacking unpacking = unpack_image(report);
    if (!unpacking.skipped.empty()) return name + ": " + unpacking.skipped.front() + ", so it cannot be packed again";
    for (const UnpackedFile& file : unpacking.files) {
        InputSlot slot;
        if (!slot_of_unpacked(file.name, &slot)) continue;
        out.bytes[slot] = unpacked_bytes(file, image);
        out.present[slot] = true;
        PackedInput& input = input_in(out.parts, slot);
        input.given = true;
        input.in_memory = true;
        input.bytes = out.bytes[slot].data();
        input.size = out.bytes[slot].size();
        input.path = std::string(kSlotRoles[slot]) + " of " + name;
        input.format.named = true;
        input.format.format = FileFormat::Raw;
        if (slot == kBoot2Input) continue;
        input.address_given = true;
        if (slot == kThirdInput) {
            // The image records no address for its third image: where it
            // stands names the XIP address that puts it back there.
            input.load_address = kXipBase + static_cast<uint32_t>(file.offset);
            continue;
        }
        const EntryReport& entry = report.entries[slot == kApp1Input ? 0 : 1];
        input.load_address = entry.a.load_address;
        input.status = status_of(entry.unit);
    }
    if (!out.present[kBoot2Input]) {
        // boot2 all 0xFF unpacks to nothing; it packs as an empty boot2.
        PackedInput& boot2 = out.parts.boot2;
        boot2.given = true;
        boot2.in_memory = true;
        boot2.path = "boot2 of " + name;
        boot2.format.named = true;
        out.present[kBoot2Input] = true;
    }
    if (!out.present[kApp1Input]) return name + ": its boot message describes no APP1, so it cannot be packed again";
    return std::string();
}

// Where two images first differ, in the image's words: the boot message's
// word, or the region and its first differing byte.
std::string first_difference(const ImageComparison& comparison) {
    if (!comparison.fields.empty()) {
        const FieldDifference& field = comparison.fields.front();
        const std::string owner = field.entry < kParamUnitCount ? entry_label(field.entry) + " " : std::string();
        return owner + field.name + " at " + hex32(static_cast<uint32_t>(field.offset)) + " is " + hex32(field.a) +
               " in the image, " + hex32(field.b) + " from its parts";
    }
    for (const RegionComparison& region : comparison.regions)
        if (region.differing > 0)
            return part_name(region.in_a) + " differs at " + hex32(static_cast<uint32_t>(region.first)) + " (" +
                   count_of(region.differing, "byte") + ")";
    const ExtraBytes& extra = comparison.extra;
    if (extra.image == 'A')
        return "it holds data past its last part, at " + hex32(static_cast<uint32_t>(extra.first_not_ff));
    if (extra.image == 'B')
        return "it ends at " + hex32(static_cast<uint32_t>(extra.offset)) + ", before its last part does at " +
               hex32(static_cast<uint32_t>(extra.offset + extra.length));
    return std::string();
}

// Whether the image is what its parts give; `padded` set when it runs on past
// them in erased sectors only, as --pad-to leaves an image.
std::string check_reproduced(const std::string& name, const uint8_t* image, size_t size, const ImageParts& parts,
                             Wording wording, bool* padded) {
    BuiltImage built;
    const PackRefusal refusal = build_packed_image(parts.parts, wording, OutputCheck(), &built, InputDigests::Skipped);
    if (refusal.refused()) return name + ": its own parts cannot be packed again: " + refusal.error;
    MemoryBytes a(image, size), b(built.image->data(), built.size);
    const ImageComparison comparison = compare_images(a, b);
    const bool erased_tail = comparison.extra.image == 'A' && comparison.extra.not_ff == 0;
    if (comparison.differing_bytes() == 0 && comparison.fields.empty() &&
        (comparison.extra.image == 0 || erased_tail)) {
        *padded = erased_tail;
        return std::string();
    }
    return name + ": its parts do not give it back byte for byte: " + first_difference(comparison) +
           "; edit changes only an image that packing its own parts reproduces";
}

// A change to a part the image does not hold, and that adds no file for it.
std::string missing_part(InputSlot slot, OptionId given, Wording wording) {
    const std::string file = option_word(input_file_option(slot), wording);
    return option_word(given, wording) + " changes " + kSlotRoles[slot] + ", which the image does not hold: give " +
           file + " to add one";
}

// The parts with the changes applied: a file given takes its part's place
// (at the part's address and status unless the change gives them), an
// address or status given alone changes that of the part the image holds.
// "" or the usage mistake, with `at` set.
std::string apply_changes(const EditOptions& options, const ImageParts& image, Wording wording, PackOptions& out,
                          std::vector<std::string>& notes, const OptionRow** at) {
    const PackOptions& changes = options.changes;
    // The request's output options as they are; each part the image's,
    // unless the change names it.
    out = changes;
    for (size_t i = 0; i < kInputSlotCount; ++i) {
        const InputSlot slot = static_cast<InputSlot>(i);
        const PackedInput& change = input_in(changes, slot);
        const PackedInput& held = input_in(image.parts, slot);
        PackedInput& part = input_in(out, slot);
        const bool present = image.present[slot];
        if (change.given) {
            if (present && slot != kBoot2Input) {
                part.kept_address_given = true;
                part.kept_address = held.load_address;
                if (!change.status_given) part.status = held.status;
            }
            continue;
        }
        part = held;
        part.from_image = true;
        if (!change.address_given && !change.status_given) continue;
        if (!present) {
            const OptionId given = change.address_given  ? input_address_option(slot)
                                   : slot == kApp1Input ? OptionId::App1Status
                                                        : OptionId::App2Status;
            *at = &option_row(given);
            return missing_part(slot, given, wording);
        }
        if (change.address_given) part.load_address = change.load_address;
        if (change.status_given) part.status = change.status;
    }
    if (options.no_app2) {
        if (!image.present[kApp2Input])
            notes.push_back(options.image + " holds one program already: " + option_word(OptionId::NoApp2, wording) +
                            " changes nothing");
        out.app2 = PackedInput();
        out.third = PackedInput();
    }
    if (out.third.given && !out.app2.given) {
        *at = &option_row(OptionId::Third);
        return option_word(OptionId::Third, wording) + " needs APP2, which the image does not hold: give " +
               option_word(OptionId::App2, wording) + " too";
    }
    for (InputSlot slot : {kApp2Input, kThirdInput})
        if ((out.only & (1u << slot)) && !input_in(out, slot).given) {
            *at = &option_row(OptionId::Only);
            return option_word(OptionId::Only, wording) + " " + value_choices(ValueKind::Part)[slot].keyword +
                   " names " + kSlotRoles[slot] + ", which the edited image does not hold";
        }
    return std::string();
}

// How the report names the edited image: its output, unless that is the
// image itself.
std::string result_name(const EditOptions& options) {
    if (to_standard_output(options.changes)) return "standard output";
    if (options.changes.output == options.image) return options.image + " as edited";
    return options.changes.output;
}

// The result as the report names it when its file is records: the file as
// sha256sum will see it, its text made a piece at a time and not kept.
void name_records_file(ComparedImage& result, const ImageFileForm& form, const uint8_t* image, size_t size) {
    result.format = file_format_name(form.format);
    result.from_records = true;
    result.file_sha256 = image_file_sha256(form, image, size, result.identity, &result.file_size);
}

JobOutcome refused(int status, const std::string& error, const OptionRow* at = nullptr) {
    JobOutcome outcome = job_failure(ImageCommand::Edit, status, error, at);
    outcome.usage = status == kStatusUsage;
    outcome.help_topic = "edit";
    return outcome;
}

}  // namespace

JobOutcome edit_job(const EditOptions& options, Wording wording, JobOutputs outputs) {
    const bool written = outputs == JobOutputs::Written;
    if (written) {
        const std::string terminal = standard_output_refusal(options.changes);
        if (!terminal.empty()) return refused(kStatusFailed, terminal);
    }
    OpenedImage opened;
    std::string error = open_inspected_image(options.image, options.reading, opened, options.memory,
                                             wording == Wording::Page ? kPagePackAdvice : kCommandLinePackAdvice);
    if (!error.empty()) return refused(kStatusFailed, error, opened.refused_option());

    // The whole image is held: it is taken apart, compared and perhaps
    // replaced by its own output.
    ByteSource& source = opened.bytes();
    const size_t size = static_cast<size_t>(source.size());
    ImageBuffer image(size);
    if (!image && size != 0) return refused(kStatusFailed, options.image + ": not enough memory for the image");
    copy_bytes(source, 0, size, image.data());
    error = opened.read_failure(options.image);
    if (error.empty() && source.failed()) error = options.image + ": it changed while it was read";
    if (!error.empty()) return refused(kStatusFailed, error);

    const ImageReport report = inspect_image(image.data(), size);
    ImageParts parts;
    error = take_apart(options.image, report, image.data(), parts);
    bool padded = false;
    if (error.empty()) error = check_reproduced(options.image, image.data(), size, parts, wording, &padded);
    if (!error.empty()) return refused(kStatusFailed, error);

    PackOptions changed;
    std::vector<std::string> notes;
    const OptionRow* at = nullptr;
    error = apply_changes(options, parts, wording, changed, notes, &at);
    const ImageFileForm form = held_form(opened.image);
    if (error.empty()) error = settle_edit_output_form(changed, form, wording, &at);
    if (!error.empty()) return refused(kStatusUsage, error, at);
    // Erased sectors past the last part stay, as --pad-to left them.
    const bool keeps_padding = padded && !changed.pad_given;
    if (keeps_padding) {
        changed.pad_given = true;
        changed.pad_to = size;
    }

    BuiltImage built;
    const PackRefusal refusal =
        build_packed_image(changed, wording, written ? output_not_an_input(changed) : OutputCheck(), &built,
                           !written || !changed.provenance.empty() ? InputDigests::Taken : InputDigests::Skipped);
    if (refusal.refused()) {
        std::string why = refusal.error;
        if (keeps_padding && refusal.option == &option_row(OptionId::PadTo))
            why += " (the size of " + options.image + ", whose last sectors are erased; give " +
                   option_word(OptionId::PadTo, wording) + " to choose another)";
        return refused(refusal.status, why, refusal.option);
    }

    // What changed: diff's report between the image and the result.
    MemoryBytes before(image.data(), size), after(built.image->data(), built.size);
    ComparedSide a = {options.image, &before, form.records ? file_format_name(form.format) : "raw", nullptr, nullptr};
    if (form.records) a.file = &opened.source();  // the file of records, sized and hashed as diff does
    ComparedSide b = {result_name(options), &after, "raw", nullptr, nullptr};
    CompareOutcome compared = guarded_comparison([&] { return compare_two_images(a, b, changed.json); });
    if (!compared.error.empty()) return refused(kStatusFailed, compared.error);
    const ImageFileForm result_form = output_form(changed);
    if (result_form.records) name_records_file(compared.compared.b, result_form, built.image->data(), built.size);

    JobOutcome outcome;
    outcome.command = ImageCommand::Edit;
    outcome.wording = wording;
    outcome.notes = built.notes;
    outcome.notes.insert(outcome.notes.end(), notes.begin(), notes.end());
    const std::string partial = settle_partial(changed, built.decision.sizes, built.decision.plan);
    if (!partial.empty()) outcome.notes.push_back(partial);
    outcome.compared = true;
    outcome.comparison = compared.compared;
    outcome.source_form = form;
    // The parts held in memory are this job's: the outcome keeps their names.
    for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
        PackedInput& input = input_in(changed, static_cast<InputSlot>(slot));
        if (input.in_memory) input.bytes = nullptr;
    }
    // The comparison took the result's identity beside its own.
    hold_built(outcome, built, changed, compared.compared.b.identity);
    if (!written) return outcome;
    outcome.report = render_outcome(outcome, changed.json ? Rendering::Json : Rendering::Text);
    ProvenanceFacts facts;
    std::string failure = provenance_facts(outcome, changed, &facts);
    if (!failure.empty()) return refused(kStatusFailed, failure, &option_row(OptionId::Provenance));
    failure = write_image_output(changed, outcome.image->data(), outcome.image_size, true);
    outcome.image.reset();
    if (failure.empty()) failure = write_provenance(changed, facts);
    if (!failure.empty()) return refused(kStatusFailed, failure);
    return outcome;
}

}  // namespace vantrel
