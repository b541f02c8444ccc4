// The page's C interface to the core: an image inspected and unpacked, an
// image packed from the bytes of its inputs. The page calls nothing else.
#include "web/web_api.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "format/firmware_input.h"
#include "format/image_inspection.h"
#include "format/image_unpacking.h"
#include "format/record_text.h"
#include "report/inspection_job.h"
#include "report/inspection_json.h"
#include "report/inspection_svg.h"
#include "report/inspection_text.h"
#include "report/json_writer.h"
#include "report/pack_report.h"
#include "request/option_reader.h"
#include "request/pack_build.h"
#include "support/count_text.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define VANTREL_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define VANTREL_EXPORT
#endif

namespace {

// How a file that is no image is told to become one, in the page's words.
constexpr char kPageAdvice[] = "pack it in the Pack view";

// Exit statuses, as vantrel_image ends with them.
constexpr int kValid = 0;
constexpr int kInvalid = 1;
constexpr int kCannotRead = 2;

// What the page was told of the image last inspected or packed.
struct Reports {
    std::string text, json, svg;
    std::string error;
    const OptionRow* error_option = nullptr;  // the field the error stands at, when one does
};

// The image last inspected and where its parts lie in it. An image packed
// since does not replace them: the page offers them beside its report.
struct Inspected {
    std::vector<uint8_t> image;
    Unpacking parts;
    std::vector<uint8_t> part;  // the bytes of the part last taken out
};

// One input file of pack as the page gave it.
struct PageInput {
    bool given = false;
    std::string name;
    std::vector<uint8_t> bytes;
};

struct Packed {
    std::array<PageInput, kInputSlotCount> inputs;
    std::vector<std::pair<const OptionRow*, std::string>> options;  // the fields, as given
    std::unique_ptr<ImageBuffer> image;                             // the image pack built, kept as built
    size_t image_size = 0;
    std::vector<uint8_t> file;  // the image as text records, when the output is records
    std::string map, json;
};

Reports reports;
Inspected inspected;
Packed packed;

// Room for `size` bytes in `bytes`, or null.
uint8_t* room(std::vector<uint8_t>& bytes, uint32_t size) {
    try {
        bytes.assign(size, 0);
        // A buffer of 0 bytes still needs an address the page can pass back.
        if (bytes.capacity() == 0) bytes.reserve(1);
        return bytes.data();
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(bytes);
        reports.error = "not enough memory for " + count_of(size, "byte");
        return nullptr;
    }
}

// Describes the image in `image` named `name`: the text, JSON and SVG
// reports, and its parts into `parts` when given. Returns info's exit status.
// `source` says whether the image was read from records, and which.
int describe(const uint8_t* image, size_t size, const std::string& name, Unpacking* parts,
             const ImageBytes& source = ImageBytes()) {
    ImageReport report = inspect_image(image, size);
    note_image_source(report, source);
    reports.text = render_text(report, name, nullptr);
    reports.json = render_json(report, name, nullptr);
    reports.svg = render_svg(report, name);
    if (parts) *parts = unpack_image(report);
    return report.valid() ? kValid : kInvalid;
}

void forget_reports() {
    reports = Reports();
}

// Runs `job`, turning anything it throws into a message and `failed`.
template <typename Job>
int guarded(Job job, int failed = kCannotRead) {
    try {
        return job();
    } catch (const std::bad_alloc&) {
        forget_reports();
        reports.error = "not enough memory";
    } catch (const std::exception& failure) {
        forget_reports();
        reports.error = failure.what();
    }
    return failed;
}

// Reads the page's files and fields as the command line's reader reads
// pack's options, in the page's words.
ImageOptions read_pack_request() {
    ImageOptions options;
    RequestReader reader(ImageCommand::Pack, Wording::Page, options);
    for (size_t slot = 0; slot < kInputSlotCount; ++slot)
        if (packed.inputs[slot].given)
            reader.option(option_row(input_file_option(static_cast<InputSlot>(slot))), &packed.inputs[slot].name);
    for (const auto& option : packed.options)
        reader.option(*option.first, &option.second);
    reader.finish();
    PackedInput* const input[kInputSlotCount] = {&options.pack.boot2, &options.pack.app1, &options.pack.app2,
                                                 &options.pack.third};
    for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
        const PageInput& given = packed.inputs[slot];
        input[slot]->in_memory = true;
        input[slot]->bytes = given.bytes.data();
        input[slot]->size = given.bytes.size();
    }
    return options;
}

int pack() {
    packed.image.reset();
    packed.image_size = 0;
    packed.file.clear();
    packed.map.clear();
    packed.json.clear();
    forget_reports();
    const ImageOptions request = read_pack_request();
    if (request.command != ImageCommand::Pack) {
        reports.error = request.error;
        reports.error_option = request.error_option;
        return kPackUsage;
    }
    const PackOptions& options = request.pack;
    BuiltImage built;
    const PackRefusal refusal = build_packed_image(options, Wording::Page, OutputCheck(), &built);
    if (refusal.refused()) {
        reports.error = refusal.error;
        reports.error_option = refusal.option;
        return refusal.status;
    }
    const ImageFileForm form = output_form(options);
    const uint8_t* image = built.image->data();
    if (form.records) packed.file = record_text(form, image, built.size);
    const PackDecision& decision = built.decision;
    const PackedImage written = {options.output, form, built.size};
    packed.map = render_pack_map(written, decision.files, decision.sizes, decision.plan, built.record,
                                 pack_map_words(Wording::Page));
    packed.json = render_pack_json(written, image, decision.files);
    describe(image, built.size, options.output, nullptr);
    packed.image = std::move(built.image);
    packed.image_size = built.size;
    return kPackDone;
}

}  // namespace

extern "C" {

VANTREL_EXPORT uint8_t* vantrel_image_buffer(uint32_t size) {
    forget_reports();
    inspected = Inspected();
    return room(inspected.image, size);
}

VANTREL_EXPORT int vantrel_inspect(const char* name) {
    forget_reports();
    return guarded([&] {
        // A file that cannot be an image at all is named for what it is, as
        // vantrel_image info names it.
        MemoryBytes bytes(inspected.image.data(), inspected.image.size());
        ImageBytes image;
        reports.error = take_image_file(bytes, name, ImageReading{}, image, kPageAdvice);
        if (!reports.error.empty()) return kCannotRead;
        if (image.from_records) {
            std::vector<uint8_t> decoded;
            if (!read_whole(image.records, decoded)) return kCannotRead;
            inspected.image.swap(decoded);
        }
        return describe(inspected.image.data(), inspected.image.size(), name, &inspected.parts, image);
    });
}

VANTREL_EXPORT const char* vantrel_report_text() {
    return reports.text.c_str();
}
VANTREL_EXPORT const char* vantrel_report_json() {
    return reports.json.c_str();
}
VANTREL_EXPORT const char* vantrel_report_svg() {
    return reports.svg.c_str();
}
VANTREL_EXPORT const char* vantrel_error() {
    return reports.error.c_str();
}
VANTREL_EXPORT const char* vantrel_error_option() {
    return reports.error_option ? reports.error_option->name : "";
}

VANTREL_EXPORT uint32_t vantrel_part_count() {
    return static_cast<uint32_t>(inspected.parts.files.size());
}

VANTREL_EXPORT const char* vantrel_part_name(uint32_t index) {
    return index < inspected.parts.files.size() ? inspected.parts.files[index].name.c_str() : "";
}

VANTREL_EXPORT uint32_t vantrel_part_size(uint32_t index) {
    return index < inspected.parts.files.size() ? static_cast<uint32_t>(inspected.parts.files[index].size) : 0;
}

VANTREL_EXPORT const uint8_t* vantrel_part_bytes(uint32_t index) {
    if (index >= inspected.parts.files.size()) return nullptr;
    std::vector<uint8_t>().swap(inspected.part);
    const int status = guarded([&] {
        inspected.part = unpacked_bytes(inspected.parts.files[index], inspected.image.data());
        return kValid;
    });
    if (status != kValid) return nullptr;
    if (inspected.part.empty()) inspected.part.reserve(1);
    return inspected.part.data();
}

VANTREL_EXPORT void vantrel_pack_clear() {
    // The image last built stays, to be downloaded, until the next pack.
    packed.inputs = std::array<PageInput, kInputSlotCount>();
    packed.options.clear();
    forget_reports();
}

VANTREL_EXPORT uint8_t* vantrel_pack_input(uint32_t slot, const char* name, uint32_t size) {
    if (slot >= kInputSlotCount) return nullptr;
    PageInput& input = packed.inputs[slot];
    input.given = true;
    input.name = name;
    uint8_t* at = room(input.bytes, size);
    if (!at) input.given = false;
    return at;
}

VANTREL_EXPORT const char* vantrel_pack_input_summary(uint32_t slot) {
    static std::string summary;
    summary = "{}";
    if (slot >= kInputSlotCount || !packed.inputs[slot].given) return summary.c_str();
    guarded([&] {
        // Whatever else the request still lacks, this input's own options
        // are read into it.
        const ImageOptions request = read_pack_request();
        InputLook look;
        const PackDecision judged = judge_given_input(request.pack, static_cast<InputSlot>(slot), Wording::Page, &look);
        JsonWriter json(JsonLayout::OneLine);
        json.begin_object();
        json.string("format", file_format_name(look.format));
        json.number("size", look.size);
        json.optional_number("file_address", look.has_file_address, look.file_address);
        if (judged.status == kPackDone) {
            json.null("problem");
            json.null("field");
        } else {
            json.string("problem", judged.error);
            if (judged.error_option)
                json.string("field", judged.error_option->name);
            else
                json.null("field");
        }
        json.end_object();
        summary = json.finish();
        return kValid;
    });
    return summary.c_str();
}

VANTREL_EXPORT int vantrel_pack_option(const char* option, const char* value) {
    reports.error.clear();
    reports.error_option = nullptr;
    const OptionRow* row = find_long_option(option);
    if (!row || !(row->commands & kPackCommand) || row->value == ValueKind::None) {
        reports.error = std::string("pack has no field for ") + option;
        return kPackUsage;
    }
    // The field alone, read as the whole request will read it.
    ImageOptions scratch;
    RequestReader reader(ImageCommand::Pack, Wording::Page, scratch);
    const std::string text = value;
    reader.option(*row, &text);
    if (reader.failed()) {
        reader.finish();
        reports.error = scratch.error;
        reports.error_option = row;
        return kPackUsage;
    }
    packed.options.emplace_back(row, text);
    return kPackDone;
}

VANTREL_EXPORT int vantrel_pack() {
    const int status = guarded([&] { return pack(); }, kPackRefused);
    if (status != kPackDone) {
        packed.image.reset();
        packed.image_size = 0;
    }
    return status;
}

VANTREL_EXPORT const char* vantrel_pack_map() {
    return packed.map.c_str();
}
VANTREL_EXPORT const char* vantrel_pack_json() {
    return packed.json.c_str();
}
VANTREL_EXPORT const uint8_t* vantrel_packed_bytes() {
    if (!packed.file.empty()) return packed.file.data();
    return packed.image ? packed.image->data() : nullptr;
}
VANTREL_EXPORT uint32_t vantrel_packed_size() {
    return static_cast<uint32_t>(packed.file.empty() ? packed.image_size : packed.file.size());
}

}  // extern "C"
