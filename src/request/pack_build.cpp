// pack's one sequence over a request: the inputs looked at, settled and
// planned, then the image built by the packing core in one buffer.
#include "request/pack_build.h"

#include <algorithm>

#include "format/image_packing.h"
#include "report/pack_report.h"
#include "support/count_text.h"

namespace vantrel {

namespace {

// The default status suits failures found in this file; a refusal passed on from a PackDecision
// brings its own status and option row instead.
PackRefusal refused(const std::string& error, int status = kStatusFailed, const OptionRow* at = nullptr) {
    return {status, error, at};
}

// What pack decides from looking at an input, beside the look itself.
PackInput as_pack_input(const GivenInput& given, const InputLook& look) {
    // Both the address the user gave and the one the file carries are handed on, each with its own
    // flag, so that the choice between them is made by the judging code and not here. The size is
    // the look's: for a converted input that is the converted bytes, not the file's length.
    PackInput input;
    input.slot = given.slot;
    input.path = given.input->path;
    input.usable = look.usable;
    input.problem = look.problem;
    input.linked_wrong = look.linked_wrong;
    input.format = look.format;
    input.format_named = look.format_named;
    input.size = look.size;
    input.has_file_address = look.has_file_address;
    input.file_address = look.file_address;
    input.address_given = given.input->address_given;
    input.address = given.input->load_address;
    input.kept_address_given = given.input->kept_address_given;
    input.kept_address = given.input->kept_address;
    input.status = given.input->status;
    return input;
}

// The note of an image whose every program has status 0 (eInvalidStat):
// it is packed as asked, and the device boots none of it. "" otherwise.
std::string no_program_boots(const PackDecision& decision, Wording wording) {
    // APP2's status counts only when there are two programs: statuses 0 and 1 give no note with
    // two, but with APP1 alone a status1 of 0 is enough for one.
    const bool two = decision.sizes.two_programs;
    if (decision.statuses.status1 != 0 || (two && decision.statuses.status2 != 0)) return std::string();
    const std::string app1 = option_word(OptionId::App1Status, wording);
    if (!two)
        return "no program will boot: APP1, the only program, has status 0 (eInvalidStat); give " + app1 +
               " another status";
    return "no program will boot: APP1 and APP2 both have status 0 (eInvalidStat); give " + app1 + " or " +
           option_word(OptionId::App2Status, wording) + " another status";
}

// What the output is asked to be beyond the layout.
ImageFileRequest file_request(const PackOptions& options) {
    ImageFileRequest request;
    request.form = output_form(options);
    request.flash_size_given = options.flash_size_given;
    request.flash_size = options.flash_size;
    request.pad_given = options.pad_given;
    request.pad_to = options.pad_to;
    return request;
}

}  // namespace

PackedInput& input_in(PackOptions& options, InputSlot slot) {
    // The slot is used directly as the index, so this order must follow InputSlot's values.
    PackedInput* const inputs[kInputSlotCount] = {&options.boot2, &options.app1, &options.app2, &options.third};
    return *inputs[slot];
}

const PackedInput& input_in(const PackOptions& options, InputSlot slot) {
    // The cast only lets the two overloads share one table; nothing is written through it, and the
    // result is const again.
    return input_in(const_cast<PackOptions&>(options), slot);
}

std::vector<GivenInput> inputs_of(const PackOptions& options) {
    // boot2 and APP1 are listed without a look at their `given` flags. The entries point into
    // `options`, which must outlive the list.
    std::vector<GivenInput> given = {{kBoot2Input, &options.boot2}, {kApp1Input, &options.app1}};
    if (options.app2.given) given.push_back({kApp2Input, &options.app2});
    if (options.third.given) given.push_back({kThirdInput, &options.third});
    return given;
}

PackDecision judge_given_input(const PackOptions& options, InputSlot slot, Wording wording, InputLook* look) {
    const GivenInput given = {slot, &input_in(options, slot)};
    *look = look_at_input(given, wording);
    return judge_pack_input(as_pack_input(given, *look), wording);
}

ImageFileForm output_form(const PackOptions& options) {
    ImageFileForm form;
    form.records = options.format != FileFormat::Raw;
    form.format = options.format;
    // Base, erased-byte omission and the partial flag apply to records only; for a raw output they
    // are cleared here even if the request sets them.
    form.base = form.records ? options.base : 0;
    form.omit_erased = form.records && options.omit_erased;
    if (form.format == FileFormat::SRecord) form.address_bytes = options.srecord_address_bytes;
    form.partial = form.records && options.partial;
    if (form.partial) form.written = options.written;
    return form;
}

PackRefusal build_packed_image(const PackOptions& options, Wording wording, const OutputCheck& check,
                               BuiltImage* built, InputDigests digests) {
    const std::vector<GivenInput> given = inputs_of(options);
    std::vector<InputLook> looks;
    std::vector<PackInput> inputs;
    // A slot that takes no part stays null here, which both the packing callback and the digest
    // loop below test for.
    InputLook* look_of[kInputSlotCount] = {};
    // look_of keeps pointers to this vector's elements, so it must not reallocate while it grows;
    // without the reserve, a later push_back could leave the earlier pointers dangling.
    looks.reserve(given.size());
    for (const GivenInput& input : given) {
        looks.push_back(look_at_input(input, wording));
        look_of[input.slot] = &looks.back();
        inputs.push_back(as_pack_input(input, looks.back()));
        if (!looks.back().note.empty()) built->notes.push_back(looks.back().note);
    }
    // A reference to the caller's decision: the layout planned and the digests filled in below
    // land in built->decision. After a refusal, `built` may therefore already hold notes and a
    // partly filled decision.
    PackDecision& decision = built->decision = settle_pack_inputs(inputs, wording);
    if (decision.status != kStatusDone) return refused(decision.error, decision.status, decision.error_option);
    const std::string boots_nothing = no_program_boots(decision, wording);
    if (!boots_nothing.empty()) built->notes.push_back(boots_nothing);
    // An empty std::function is false here and skips the check. It runs before the image is
    // allocated or any raw input is read into it.
    if (check) {
        const std::string among = check(given, looks);
        if (!among.empty()) return refused(among);
    }
    plan_pack_layout(decision);
    // Planning reports through the same decision, so its status has to be tested a second time.
    if (decision.status != kStatusDone) return refused(decision.error, decision.status, decision.error_option);

    uint64_t padded_size = 0;
    const OptionRow* too_large_at = nullptr;
    const std::string too_large =
        image_size_refusal(file_request(options), decision.plan.all_size, &padded_size, wording, &too_large_at);
    if (!too_large.empty()) return refused(too_large, kStatusFailed, too_large_at);

    // The 64-bit sizes are narrowed only once image_size_refusal has let them through.
    const size_t all_size = static_cast<size_t>(decision.plan.all_size);
    const size_t image_size = built->size = static_cast<size_t>(padded_size);
    built->image.reset(new ImageBuffer(image_size));
    const ImageBuffer& image = *built->image;
    if (!image) return refused("cannot allocate " + count_of(image_size, "byte") + " for the image");
    // A raw file is read straight into its place; converted bytes are copied.
    const std::string problem =
        pack_image(decision.sizes, decision.plan, decision.statuses, image.data(), built->record,
                   [&](InputSlot slot, uint8_t* at, uint64_t) {
                       // The callback returns the problem's text, or "" for success; a slot
                       // without a look writes nothing and succeeds. The digest flag matters to
                       // raw inputs only, since converted ones were hashed when looked at.
                       return look_of[slot] ? read_input_into(*look_of[slot], at, digests == InputDigests::Taken)
                                            : std::string();
                   });
    if (!problem.empty()) return refused(problem);
    // Every input has now been read whole: the report names each by its digest.
    for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
        const InputLook* look = look_of[slot];
        // With InputDigests::Skipped a raw input usually has no digest and its entry is left
        // alone; one read whole to tell its format already has one.
        if (!look || !look->digested) continue;
        PackedFile& file = decision.files[slot];
        file.digested = true;
        file.file_size = look->file_size;
        file.file_sha256 = look->file_sha256;
    }
    // Only the tail past the layout is filled: with all_size 1000 and image_size 4096, bytes 1000
    // to 4095 become 0xFF. Equal sizes make the range empty.
    std::fill(image.data() + all_size, image.data() + image_size, uint8_t{0xFF});
    return PackRefusal();
}

}  // namespace vantrel
