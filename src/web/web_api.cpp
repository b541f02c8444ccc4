// The page's C interface to the core: an image inspected and unpacked, an
// image packed from the bytes of its inputs. The page calls nothing else.
#include "web/web_api.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "format/firmware_input.h"
#include "format/image_inspection.h"
#include "format/image_unpacking.h"
#include "report/image_number.h"
#include "report/inspection_job.h"
#include "report/inspection_json.h"
#include "report/inspection_svg.h"
#include "report/inspection_text.h"
#include "report/json_writer.h"
#include "report/pack_plan.h"
#include "report/pack_report.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define VANTREL_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define VANTREL_EXPORT
#endif

namespace {

// Exit statuses, as vantrel_image ends with them.
constexpr int kValid = 0;
constexpr int kInvalid = 1;
constexpr int kCannotRead = 2;

// What the page was told of the image last inspected or packed.
struct Reports {
    std::string text, json, svg;
    std::string error;
};

// The image last inspected and where its parts lie in it. An image packed
// since does not replace them: the page offers them beside its report.
struct Inspected {
    std::vector<uint8_t> image;
    Unpacking parts;
    std::vector<uint8_t> part;  // the bytes of the part last taken out
};

// One input of pack as the page gave it.
struct GivenInput {
    bool given = false;
    std::string name;
    std::vector<uint8_t> bytes;
    bool address_given = false;
    uint32_t address = 0;
    uint8_t status = 1;
};

struct Packed {
    std::array<GivenInput, kInputSlotCount> inputs;
    ImageFileForm form;          // binary unless the page asks for records
    std::vector<uint8_t> image;
    std::vector<uint8_t> file;   // the image as text records, when `form.records`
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
        reports.error = "not enough memory for " + std::to_string(size) + " bytes";
        return nullptr;
    }
}

// Describes the image in `image` named `name`: the text, JSON and SVG
// reports, and its parts into `parts` when given. Returns info's exit status.
// `source` says whether the image was read from records, and which.
int describe(const std::vector<uint8_t>& image, const std::string& name, Unpacking* parts,
             const ImageBytes& source = ImageBytes()) {
    ImageReport report = inspect_image(image.data(), image.size());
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

// The inputs given, in file order, as pack looks at them: each converted from
// ELF or Intel HEX where it is one. `converted` keeps the bytes to pack.
std::vector<PackInput> look_at_given(std::vector<std::vector<uint8_t>>& converted) {
    std::vector<PackInput> inputs;
    for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
        const GivenInput& given = packed.inputs[slot];
        if (!given.given) continue;
        PackInput input;
        input.slot = static_cast<InputSlot>(slot);
        input.path = given.name;
        input.address_given = given.address_given;
        input.address = given.address;
        input.status = given.status;
        ConvertedInput bytes = convert_input(given.bytes.data(), given.bytes.size());
        input.format = bytes.format;
        input.usable = bytes.ok;
        if (!bytes.ok) input.problem = given.name + ": " + describe_fault(bytes.fault);
        input.size = static_cast<uint32_t>(bytes.size());
        input.has_file_address = bytes.has_address;
        input.file_address = bytes.load_address;
        converted.push_back(bytes.format == InputFormat::Raw ? std::vector<uint8_t>() : std::move(bytes.converted));
        inputs.push_back(input);
    }
    return inputs;
}

int pack(const std::string& output) {
    packed.image.clear();
    packed.file.clear();
    packed.map.clear();
    packed.json.clear();
    forget_reports();
    if (!packed.inputs[kBoot2Input].given || !packed.inputs[kApp1Input].given) {
        reports.error = std::string("pack needs ") + (packed.inputs[kBoot2Input].given ? "" : "boot2") +
                        (!packed.inputs[kBoot2Input].given && !packed.inputs[kApp1Input].given ? " and " : "") +
                        (packed.inputs[kApp1Input].given ? "" : "APP1");
        return kPackUsage;
    }
    if (packed.inputs[kThirdInput].given && !packed.inputs[kApp2Input].given) {
        reports.error = "the third image needs APP2: it is packed only with two programs";
        return kPackUsage;
    }
    std::vector<std::vector<uint8_t>> converted;
    const std::vector<PackInput> inputs = look_at_given(converted);
    PackDecision decision = settle_pack_inputs(inputs);
    if (decision.status == kPackDone) plan_pack_layout(decision);
    if (decision.status != kPackDone) {
        reports.error = decision.error;
        return decision.status;
    }
    const size_t all_size = static_cast<size_t>(decision.plan.all_size);
    if (!room(packed.image, static_cast<uint32_t>(all_size))) {
        reports.error = "cannot allocate " + std::to_string(all_size) + " bytes for the image";
        return kPackRefused;
    }
    sBOOT_MESSAGE record = {};
    const std::string problem = build_pack_image(
        decision, inputs, packed.image.data(),
        [&](size_t i, uint8_t* at) {
            const std::vector<uint8_t>& bytes =
                inputs[i].format == InputFormat::Raw ? packed.inputs[inputs[i].slot].bytes : converted[i];
            std::copy(bytes.begin(), bytes.end(), at);
            return std::string();
        },
        &record);
    if (!problem.empty()) {
        packed.image.clear();
        reports.error = problem;
        return kPackRefused;
    }
    // The page packs the binary image.
    ImageFileRequest request;
    request.form = packed.form;
    uint64_t file_image_size = 0;
    const std::string too_large = image_size_refusal(request, all_size, &file_image_size);
    if (!too_large.empty()) {
        packed.image.clear();
        reports.error = too_large;
        return kPackRefused;
    }
    if (packed.form.records) {
        RecordWriter records(packed.form.format, packed.image.data(), all_size, packed.form.base);
        // The writer wants room for a whole line at every call.
        const size_t text_size = static_cast<size_t>(records.text_size());
        packed.file.resize(text_size + kLongestRecordLine);
        size_t at = 0;
        for (size_t length; (length = records.write(packed.file.data() + at, packed.file.size() - at)) != 0;)
            at += length;
        packed.file.resize(at);
    }
    const PackedImage written = {output, packed.form, all_size};
    packed.map = render_pack_map(written, decision.files, decision.sizes, decision.plan, record);
    packed.json = render_pack_json(written, packed.image.data(), decision.files);
    describe(packed.image, output, nullptr);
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
        reports.error = take_image_file(bytes, name, RecordBase{}, image);
        if (!reports.error.empty()) return kCannotRead;
        if (image.from_records) inspected.image.swap(image.decoded);
        return describe(inspected.image, name, &inspected.parts, image);
    });
}

VANTREL_EXPORT const char* vantrel_report_text() { return reports.text.c_str(); }
VANTREL_EXPORT const char* vantrel_report_json() { return reports.json.c_str(); }
VANTREL_EXPORT const char* vantrel_report_svg() { return reports.svg.c_str(); }
VANTREL_EXPORT const char* vantrel_error() { return reports.error.c_str(); }

VANTREL_EXPORT uint32_t vantrel_part_count() { return static_cast<uint32_t>(inspected.parts.files.size()); }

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
    const ImageFileForm form = packed.form;  // the output's options are not inputs
    packed = Packed();
    packed.form = form;
    forget_reports();
}

VANTREL_EXPORT uint8_t* vantrel_pack_input(uint32_t slot, const char* name, uint32_t size) {
    if (slot >= kInputSlotCount) return nullptr;
    GivenInput& input = packed.inputs[slot];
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
        const GivenInput& given = packed.inputs[slot];
        const ConvertedInput input = convert_input(given.bytes.data(), given.bytes.size());
        summary = std::string("{\"format\": ") + json_string(input_format_name(input.format)) +
                  ", \"size\": " + std::to_string(input.size()) + ", \"file_address\": " +
                  (input.has_address ? std::to_string(input.load_address) : "null") + ", \"problem\": " +
                  (input.ok ? "null" : json_string(given.name + ": " + describe_fault(input.fault))) + "}";
        return kValid;
    });
    return summary.c_str();
}

VANTREL_EXPORT int vantrel_pack_options(uint32_t slot, const char* address, const char* status) {
    reports.error.clear();
    if (slot == kBoot2Input || slot >= kInputSlotCount) return kPackUsage;
    GivenInput& input = packed.inputs[slot];
    // A value is refused in pack's words, naming the option pack reads it from.
    const InputSlot named = static_cast<InputSlot>(slot);
    const std::string address_text = address;
    input.address_given = !address_text.empty();
    if (input.address_given) {
        const ParsedNumber number = parse_number(address_text, kLargestAddress);
        if (!number.ok) {
            reports.error = std::string(pack_address_option(named)) + " '" + address_text + "' " + number.problem;
            return kPackUsage;
        }
        input.address = number.value;
    }
    const std::string status_text = status;
    input.status = 1;
    if (!status_text.empty() && pack_status_option(named)[0] != '\0') {
        const ParsedNumber number = parse_number(status_text, kLargestStatus);
        if (!number.ok) {
            reports.error = std::string(pack_status_option(named)) + " '" + status_text + "' " + number.problem;
            return kPackUsage;
        }
        input.status = static_cast<uint8_t>(number.value);
    }
    return kPackDone;
}

VANTREL_EXPORT int vantrel_pack(const char* output) {
    const std::string name = output;
    const int status = guarded([&] { return pack(name); }, kPackRefused);
    if (status != kPackDone) std::vector<uint8_t>().swap(packed.image);
    return status;
}

VANTREL_EXPORT const char* vantrel_pack_map() { return packed.map.c_str(); }
VANTREL_EXPORT const char* vantrel_pack_json() { return packed.json.c_str(); }
VANTREL_EXPORT int vantrel_pack_output(const char* format, const char* base) {
    reports.error.clear();
    const std::string name = format;
    packed.form = ImageFileForm();
    if (name == "bin") return kPackDone;
    if (name != "ihex" && name != "srec") {
        reports.error = "--format '" + name + "' is not bin, ihex or srec";
        return kPackUsage;
    }
    packed.form.records = true;
    packed.form.format = name == "ihex" ? RecordFormat::IntelHex : RecordFormat::SRecord;
    packed.form.base = kDefaultRecordBase;
    const std::string base_text = base;
    if (!base_text.empty()) {
        const ParsedNumber number = parse_number(base_text, kLargestAddress);
        if (!number.ok) {
            reports.error = "--base '" + base_text + "' " + number.problem;
            return kPackUsage;
        }
        packed.form.base = number.value;
    }
    return kPackDone;
}

VANTREL_EXPORT const uint8_t* vantrel_packed_bytes() {
    return packed.form.records ? packed.file.data() : packed.image.data();
}
VANTREL_EXPORT uint32_t vantrel_packed_size() {
    return static_cast<uint32_t>(packed.form.records ? packed.file.size() : packed.image.size());
}

}  // extern "C"
