// pack's one sequence over a request: every input looked at (a file or bytes
// in memory), load addresses settled, the layout planned, the image's size
// held against the file asked for, and the image built in one buffer by the
// packing core. Writing it out is the front end's.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format/boot_message.h"
#include "request/options.h"
#include "request/pack_inputs.h"
#include "request/pack_plan.h"
#include "request/requests.h"
#include "support/image_buffer.h"

namespace vantrel {


// The input in `slot` of `options`, given or not.
PackedInput& input_in(PackOptions& options, InputSlot slot);
const PackedInput& input_in(const PackOptions& options, InputSlot slot);

// boot2 and APP1; with two programs APP2 and, when given, the third image.
// Without --third the third image is empty and has no file.
std::vector<GivenInput> inputs_of(const PackOptions& options);

// The image pack builds, and what its map and JSON tell of it.
struct BuiltImage {
    std::unique_ptr<ImageBuffer> image;
    size_t size = 0;  // the image's bytes, with --pad-to's 0xFF
    PackDecision decision;
    sBOOT_MESSAGE record = {};
    std::vector<std::string> notes;  // one line each, for the user beside the image: an input's InputLook::note
};

// A refusal: pack's exit status and one line; status kStatusDone when none.
struct PackRefusal {
    int status = kStatusDone;
    std::string error;
    const OptionRow* option = nullptr;  // the option (or file) the refusal stands at, when one does
    bool refused() const { return status != kStatusDone; }
};

// Asked once the inputs are settled, with what looking at each found: "" or
// why the image may not be written where it is going (over one of its inputs).
using OutputCheck = std::function<std::string(const std::vector<GivenInput>&, const std::vector<InputLook>&)>;

// Whether the inputs read raw are hashed as they are read: a converted input
// always is, the file being read whole; a raw one costs a pass over its bytes
// that only the reports which name the inputs (pack's JSON, the provenance
// statement) use.
enum class InputDigests { Taken, Skipped };

// Everything pack does before it writes; messages name options in `wording`'s
// words. `check` may be empty.
PackRefusal build_packed_image(const PackOptions& options, Wording wording, const OutputCheck& check,
                               BuiltImage* built, InputDigests digests = InputDigests::Taken);

// Looks at the input in `slot` of `options` alone and judges it as
// judge_pack_input does, before the other inputs are known; `look` receives
// what looking found (its format, size and address). The input must be given.
PackDecision judge_given_input(const PackOptions& options, InputSlot slot, Wording wording, InputLook* look);

// How the output holds the image: binary, or records from --base.
ImageFileForm output_form(const PackOptions& options);

}  // namespace vantrel
