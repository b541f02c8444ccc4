// pack's decisions over inputs already looked at, wherever their bytes come
// from: load addresses settled, the layout planned, refusals in pack's words
// (the command line's options, or a page's fields).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/boot_message.h"
#include "format/firmware_input.h"
#include "format/image_packing.h"
#include "format/layout.h"
#include "format/record_text.h"
#include "report/pack_report.h"
#include "request/options.h"
#include "request/requests.h"
#include "request/status.h"

namespace vantrel {

// One input that takes part, as its file was found and its options given.
struct PackInput {
    InputSlot slot = kBoot2Input;
    std::string path;  // as the user named it
    // What looking at the file found.
    bool usable = false;
    std::string problem;  // when not usable: why, in words, with the path
    bool linked_wrong = false;  // the problem is how the file was linked: told for every input that has it
    FileFormat format = FileFormat::Raw;
    bool format_named = false;  // by its format option, not told by its content
    uint32_t size = 0;          // the bytes to pack: the file's, or the converted ones
    bool has_file_address = false;
    uint32_t file_address = 0;
    // The options of APP1, APP2 and the third image (boot2 has none).
    bool address_given = false;
    uint32_t address = 0;
    // edit: the address the part had in the image, when neither gives one.
    bool kept_address_given = false;
    uint32_t kept_address = 0;
    uint8_t status = 1;  // 0 to 255
};

// How messages name the input in `slot`: "boot2", "APP1", "APP2", "third image".
const char* pack_role(InputSlot slot);

// The options of the input in `slot`: its file, its format and its load
// address (boot2 has none: its file option stands in).
OptionId input_file_option(InputSlot slot);
// The slot whose file option is `id` ("--app1": APP1's); false for an
// option that is no input's file.
bool slot_of_file_option(OptionId id, InputSlot* slot);
OptionId input_format_option(InputSlot slot);
OptionId input_address_option(InputSlot slot);

// How pack's map names the options an input's format and address came from,
// in `wording`'s words: "--app1-addr", or "the APP1 address field".
PackMapWords pack_map_words(Wording wording);

struct PackDecision {
    int status = kStatusDone;
    std::string error;  // one line, when status is not kStatusDone
    const OptionRow* error_option = nullptr;  // the option (or file) the error stands at, when one does
    LayoutInput sizes = {};
    LayoutPlan plan;
    PackedFiles files;
    ProgramStatuses statuses = {1, 1};
};

// Settles every input in file order (boot2, APP1, then APP2 and the third
// image when given; APP2 given means two programs): the first mistake of the
// command line (a load address neither option nor file gives) is told before
// the first refusal (an input that cannot be used, an empty program, an
// option that contradicts the file's address).
// Options are named in `wording`'s words.
PackDecision settle_pack_inputs(const std::vector<PackInput>& inputs, Wording wording = Wording::CommandLine);

// Plans the layout of settled inputs, refusing as pack refuses.
void plan_pack_layout(PackDecision& decision);

// What one input earns on its own, before the others are known: a file that
// cannot be used, an empty program, a load address its option and its file
// disagree on, boot2 too long for its room, an XIP APP1 stored anywhere but
// at its place. A load address that neither option nor file gives is left to
// pack, which asks for it. Status kStatusDone when nothing is wrong yet.
PackDecision judge_pack_input(const PackInput& input, Wording wording);

// pack's options judged without their inputs (--check-options): what no
// file could put right, refused as pack refuses it once it has looked. Each
// input is taken as the smallest file of its named format (auto: one that may
// carry the option's address), a program at least a byte: a raw file without
// its address option, an XIP APP1 anywhere but at its place, an APP2 or a
// third image given XIP addresses where no program could leave them room.
// Status kStatusDone, kStatusUsage or kStatusFailed with the error.
PackDecision check_pack_options(const PackOptions& options, Wording wording);

// What the image file is asked to be beyond the layout: its form (binary, or
// records from a base), the flash it must fit and the size it is padded to.
struct ImageFileRequest {
    ImageFileForm form;
    bool flash_size_given = false;
    uint64_t flash_size = 0;  // --flash-size
    bool pad_given = false;
    uint64_t pad_to = 0;  // --pad-to
};

// The length of the file's image: the layout's `all_size`, or more when
// padded. An image that does not fit the flash, the padding or the address
// space from its base is refused, in pack's words; "" when it fits. `at`,
// when given, is set to the option the refusal stands at.
std::string image_size_refusal(const ImageFileRequest& request, uint64_t all_size, uint64_t* image_size,
                               Wording wording = Wording::CommandLine, const OptionRow** at = nullptr);

}  // namespace vantrel
