// libvantrel: the request model's public face. Every call reads its options
// with the command line's own parser and runs the same job as vantrel_image,
// over bytes in memory; nothing here decides, refuses or renders on its own.
#include "vantrel/vantrel.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "format/image_inspection.h"
#include "format/image_unpacking.h"
#include "format/record_text.h"
#include "report/comparison_report.h"
#include "report/inspection_job.h"
#include "report/inspection_json.h"
#include "report/inspection_svg.h"
#include "report/inspection_text.h"
#include "report/json_writer.h"
#include "report/pack_report.h"
#include "request/image_compare.h"
#include "request/option_reader.h"
#include "request/pack_build.h"
#include "support/image_buffer.h"

using namespace vantrel;

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace {

// The name pack's image has when the request gives no --output: the page's.
constexpr char kDefaultOutput[] = "flash.bin";

// One option as the caller gave it, in order; an input's bytes beside its file option.
struct GivenOption {
    std::string option;
    bool has_value = false;
    std::string value;
    const uint8_t* bytes = nullptr;  // an input's, when `input`
    size_t size = 0;
    bool input = false;
};

struct GivenImage {
    std::string name;
    const uint8_t* bytes;
    size_t size;
};

// The row of an option as a command line writes it: "--app1-addr" or "-o".
const OptionRow* row_of(const std::string& option) {
    if (option.compare(0, 2, "--") == 0) return find_long_option(option.substr(0, option.find('=')));
    if (option.size() >= 2 && option[0] == '-') return find_short_option(option[1]);
    return nullptr;
}

// The input slots and their file options, in file order.
constexpr OptionId kInputOption[kInputSlotCount] = {OptionId::Boot2, OptionId::App1, OptionId::App2,
                                                    OptionId::Third};

PackedInput& input_of(PackOptions& options, size_t slot) {
    PackedInput* const inputs[kInputSlotCount] = {&options.boot2, &options.app1, &options.app2, &options.third};
    return *inputs[slot];
}

}  // namespace

struct vantrel_request {
    vantrel_command command = VANTREL_PACK;
    Wording wording = Wording::CommandLine;
    std::vector<GivenOption> options;
    std::vector<GivenImage> images;
};

struct vantrel_result {
    vantrel_command command = VANTREL_PACK;
    int status = VANTREL_OK;
    std::string message;
    const OptionRow* option = nullptr;  // the option the failure stands at, when one does
    std::vector<std::string> warnings;

    // pack: the image built and what its map and JSON tell; convert: `file`.
    std::unique_ptr<ImageBuffer> image;
    size_t image_size = 0;
    bool image_released = false;  // the caller kept a copy: the JSON is made from it
    std::vector<uint8_t> file;  // the output's bytes when they are not the image's
    bool file_is_image = false;
    PackedImage packed;
    PackedFiles files;

    // inspect and unpack: the report, and unpack's parts.
    bool inspected = false;
    std::string name;
    ImageReport report;
    std::vector<std::string> part_names;
    std::vector<std::vector<uint8_t>> parts;

    // diff and verify.
    bool compared = false;
    ComparisonReport comparison;

    // The renderings, made when first asked for.
    bool text_made = false, json_made = false, svg_made = false;
    std::string text, json, svg;
};

namespace {

vantrel_result* failed(vantrel_result* result, int status, const std::string& message,
                       const OptionRow* option = nullptr) {
    result->status = status;
    result->message = message;
    result->option = option;
    return result;
}

const char* subcommand_of(vantrel_command command) {
    switch (command) {
    case VANTREL_PACK:
        return "pack";
    case VANTREL_INSPECT:
    case VANTREL_UNPACK:
        return "info";  // unpack is info with the parts handed back rather than written
    case VANTREL_DIFF:
        return "diff";
    case VANTREL_VERIFY:
        return "verify";
    case VANTREL_CONVERT:
        break;
    }
    return "";
}

// The words of vantrel_image's command line for the request: the subcommand,
// each option with its value attached (a value that looks like an option is
// then still its value), and after "--" the images' names.
ImageOptions read_options(const vantrel_request& request) {
    const char* subcommand = subcommand_of(request.command);
    std::vector<std::string> words = {"vantrel_image", subcommand};
    bool output_given = false;
    for (const GivenOption& given : request.options) {
        words.push_back(given.has_value ? given.option + "=" + given.value : given.option);
        const OptionRow* row = row_of(given.option);
        output_given = output_given || (row && row->id == OptionId::Output);
    }
    if (request.command == VANTREL_PACK && !output_given && request.wording == Wording::CommandLine)
        words.push_back(std::string("--output=") + kDefaultOutput);
    words.push_back("--");
    for (const GivenImage& image : request.images)
        words.push_back(image.name);
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    return parse_image_options(static_cast<int>(argv.size()), argv.data(), request.wording);
}

// Gives pack's inputs their bytes: each file option's last bytes.
void attach_inputs(const vantrel_request& request, PackOptions& options) {
    for (const GivenOption& given : request.options) {
        if (!given.input) continue;
        const OptionRow* row = row_of(given.option);
        for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
            if (row->id != kInputOption[slot]) continue;
            PackedInput& input = input_of(options, slot);
            input.in_memory = true;
            input.bytes = given.bytes;
            input.size = given.size;
        }
    }
}

// A request the command line's reader refused, or one for help.
bool refused_request(const ImageOptions& options, vantrel_result* result) {
    if (options.command == ImageCommand::UsageError) {
        failed(result, VANTREL_USAGE, options.error, options.error_option);
        return true;
    }
    if (options.command == ImageCommand::ShowHelp || options.command == ImageCommand::ShowVersion) {
        failed(result, VANTREL_USAGE, "--help and --version are the command line's: vantrel_version() gives the version");
        return true;
    }
    return false;
}

void pack(const vantrel_request& request, vantrel_result* result) {
    ImageOptions options = read_options(request);
    if (refused_request(options, result)) return;
    attach_inputs(request, options.pack);
    BuiltImage built;
    const PackRefusal refusal = build_packed_image(options.pack, request.wording, OutputCheck(), &built);
    if (refusal.refused()) {
        failed(result, refusal.status, refusal.error, refusal.option);
        return;
    }
    const ImageFileForm form = output_form(options.pack);
    result->warnings = built.notes;
    result->image = std::move(built.image);
    result->image_size = built.size;
    result->packed = {options.pack.output, form, built.size};
    result->files = built.decision.files;
    if (form.records)
        result->file = record_text(form, result->image->data(), built.size);
    else
        result->file_is_image = true;
    result->text = render_pack_map(result->packed, built.decision.files, built.decision.sizes, built.decision.plan,
                                   built.record, pack_map_words(request.wording));
    result->text_made = true;
}

void inspect(const vantrel_request& request, vantrel_result* result, bool unpack) {
    const ImageOptions options = read_options(request);
    if (refused_request(options, result)) return;
    const InspectOptions& inspect = options.inspect;
    const GivenImage& given = request.images.front();
    InspectedBytes inspected =
        inspect_bytes(given.bytes, given.size, inspect.image, inspect.reading,
                      request.wording == Wording::Page ? kPagePackAdvice : kCommandLinePackAdvice);
    if (inspected.status == kInspectionCannotRun) {
        failed(result, inspected.status, inspected.error);
        return;
    }
    result->status = inspected.status;
    result->message = inspected.verdict;
    result->inspected = true;
    result->name = inspect.image;
    result->report = std::move(inspected.report);
    if (!unpack) return;
    const uint8_t* image = inspected.from_records ? inspected.decoded.data() : given.bytes;
    const Unpacking unpacked = unpack_image(result->report);
    for (const UnpackedFile& file : unpacked.files) {
        result->part_names.push_back(file.name);
        result->parts.push_back(unpacked_bytes(file, image));
    }
    for (const std::string& note : unpacked.skipped)
        result->warnings.push_back("not extracted: " + note);
}

// An image of the request taken as info takes it, for a comparison.
// The records read the given bytes while the comparison runs: both stay here.
struct TakenImage {
    MemoryBytes given{nullptr, 0};
    ImageBytes image;
};

std::string take_compared(const GivenImage& given, const std::string& name, const ImageReading& reading,
                          TakenImage& taken, ComparedSide& side) {
    taken.given = MemoryBytes(given.bytes, given.size);
    const std::string error = take_image_file(taken.given, name, reading, taken.image);
    if (!error.empty()) return error;
    ImageBytes& image = taken.image;
    side = {name, image.from_records ? static_cast<ByteSource*>(&image.records) : &taken.given,
            image.from_records ? file_format_name(image.format) : "raw", nullptr, [&image](uint64_t size) {
                if (image.from_records) image.records.extend_to(size);
            }};
    if (image.from_records) {
        side.records = &image.records;
        side.file = &taken.given;
    }
    return std::string();
}

void compared(const CompareOutcome& outcome, vantrel_result* result) {
    result->status = outcome.status;
    result->message = outcome.error.empty() ? outcome.verdict : outcome.error;
    if (!outcome.error.empty()) return;
    for (const std::string& note : outcome.notes) result->warnings.push_back(note);
    result->compared = true;
    result->comparison = outcome.compared;
    result->text = outcome.report;
    result->text_made = true;
}

void diff(const vantrel_request& request, vantrel_result* result) {
    const ImageOptions options = read_options(request);
    if (refused_request(options, result)) return;
    compared(guarded_comparison([&] {
                 TakenImage a, b;
                 ComparedSide side_a, side_b;
                 ImageReading reading = options.diff.reading;
                 reading.base_for_records_only = true;
                 std::string error = take_compared(request.images[0], options.diff.image_a, reading, a, side_a);
                 if (error.empty()) error = take_compared(request.images[1], options.diff.image_b, reading, b, side_b);
                 if (!error.empty()) return comparison_cannot_run(error);
                 return compare_two_images(side_a, side_b, false);
             }),
             result);
}

void verify(const vantrel_request& request, vantrel_result* result) {
    ImageOptions options = read_options(request);
    if (refused_request(options, result)) return;
    attach_inputs(request, options.verify.inputs);
    compared(guarded_comparison([&] {
                 TakenImage image;
                 ComparedSide side;
                 const std::string error =
                     take_compared(request.images[0], options.verify.image, options.verify.reading, image, side);
                 if (!error.empty()) return comparison_cannot_run(error);
                 return compare_with_inputs(side, options.verify.inputs, request.wording, false);
             }),
             result);
}

// convert: pack's output options alone, read by the one reader.
void convert(const vantrel_request& request, vantrel_result* result) {
    ImageOptions options;
    RequestReader reader(ImageCommand::Pack, request.wording, options, "convert");
    std::vector<const OptionRow*> taken;
    for (OptionId id : {OptionId::Output, OptionId::Format, OptionId::Base, OptionId::OmitErased})
        taken.push_back(&option_row(id));
    for (const GivenOption& given : request.options) {
        const OptionRow* row = row_of(given.option);
        bool known = false;
        for (const OptionRow* option : taken)
            known = known || option == row;
        if (!known)
            reader.fail(unknown_option_error(given.option, row, taken, "convert"));
        else
            reader.option(*row, given.has_value ? &given.value : nullptr);
    }
    if (request.images.empty())
        reader.fail("convert needs the image to convert");
    else if (request.images.size() > 1)
        reader.fail("more than one image given: '" + request.images[0].name + "' and '" + request.images[1].name + "'");
    reader.finish_output();
    if (refused_request(options, result)) return;
    const GivenImage& given = request.images.front();
    MemoryBytes bytes(given.bytes, given.size);
    ImageBytes image;
    std::string error = take_image_file(bytes, given.name, ImageReading{}, image);
    std::vector<uint8_t> decoded;
    if (error.empty() && image.from_records && !read_whole(image.records, decoded))
        error = given.name + ": not enough memory for the image its records give";
    if (!error.empty()) {
        failed(result, kInspectionCannotRun, error);
        return;
    }
    const uint8_t* source = image.from_records ? decoded.data() : given.bytes;
    const size_t size = image.from_records ? decoded.size() : given.size;
    const ImageFileForm form = output_form(options.pack);
    if (form.records)
        result->file = record_text(form, source, size);
    else if (image.from_records)
        result->file.swap(decoded);
    else
        result->file.assign(source, source + size);
}

void run(const vantrel_request& request, vantrel_result* result) {
    switch (request.command) {
    case VANTREL_PACK:
        return pack(request, result);
    case VANTREL_INSPECT:
        return inspect(request, result, false);
    case VANTREL_UNPACK:
        return inspect(request, result, true);
    case VANTREL_DIFF:
        return diff(request, result);
    case VANTREL_VERIFY:
        return verify(request, result);
    case VANTREL_CONVERT:
        return convert(request, result);
    }
    failed(result, VANTREL_USAGE, "no such command");
}

// How running out of memory ends each command, as vantrel_image ends it.
void out_of_memory(const vantrel_request& request, vantrel_result* result) {
    *result = vantrel_result();
    result->command = request.command;
    switch (request.command) {
    case VANTREL_INSPECT:
    case VANTREL_UNPACK:
        failed(result, kInspectionCannotRun,
               (request.images.empty() ? std::string("image") : request.images.front().name) +
                   ": not enough memory to inspect it");
        return;
    case VANTREL_DIFF:
    case VANTREL_VERIFY:
        failed(result, kCompareCannotRun, "not enough memory to compare the images");
        return;
    default:
        failed(result, VANTREL_FAILED, "not enough memory");
    }
}

// Runs `make` for a rendering once; "" when it fails.
template <typename Make>
const char* rendering(bool& made, std::string& text, Make make) {
    if (!made) {
        try {
            text = make();
        } catch (...) {
            text.clear();
        }
        made = true;
    }
    return text.c_str();
}

// One option read alone, as the request's command reads it.
void check_option(const vantrel_request& request, const char* option, const char* value, vantrel_result* result) {
    const std::string text = value ? value : "";
    const char* subcommand = request.command == VANTREL_CONVERT ? "pack" : subcommand_of(request.command);
    const ImageOptions read = read_image_option(subcommand, request.wording, option, value ? &text : nullptr);
    if (read.command == ImageCommand::UsageError) failed(result, VANTREL_USAGE, read.error, read.error_option);
}

// pack's input of `option` judged alone; its look and verdict as JSON.
void judge_input(const vantrel_request& request, const char* option, vantrel_result* result) {
    const OptionRow* row = row_of(option);
    size_t slot = kInputSlotCount;
    for (size_t i = 0; i < kInputSlotCount; ++i)
        if (row && row->id == kInputOption[i]) slot = i;
    bool given = false;
    for (const GivenOption& option_given : request.options)
        given = given || (option_given.input && row_of(option_given.option) == row);
    if (request.command != VANTREL_PACK || slot == kInputSlotCount || !given) {
        failed(result, VANTREL_USAGE, std::string("no input of pack given for ") + option);
        return;
    }
    // Whatever else the request still lacks, this input's own options are
    // read into it.
    ImageOptions options = read_options(request);
    attach_inputs(request, options.pack);
    InputLook look;
    const PackDecision judged =
        judge_given_input(options.pack, static_cast<InputSlot>(slot), request.wording, &look);
    JsonWriter json(JsonLayout::OneLine);
    json.begin_object();
    json.string("format", file_format_name(look.format));
    json.number("size", look.size);
    json.optional_number("file_address", look.has_file_address, look.file_address);
    if (look.note.empty())
        json.null("note");
    else
        json.string("note", look.note);
    if (judged.status == kPackDone) {
        json.null("problem");
        json.null("field");
    } else {
        json.string("problem", judged.error);
        if (judged.error_option)
            json.string("field", judged.error_option->name);
        else
            json.null("field");
        failed(result, judged.status, judged.error, judged.error_option);
    }
    json.end_object();
    result->json = json.finish();
    result->json_made = true;
}

// Runs `job` into a new result as vantrel_run runs a request.
template <typename Job>
vantrel_result* run_guarded(const vantrel_request* request, Job job) {
    vantrel_result* result = new (std::nothrow) vantrel_result;
    if (!result) return nullptr;
    if (!request) return failed(result, VANTREL_USAGE, "no request");
    result->command = request->command;
    try {
        job(*request, result);
    } catch (const std::bad_alloc&) {
        out_of_memory(*request, result);
    } catch (const std::exception& failure) {
        // What vantrel_image's entry tells of a failure no job caught.
        *result = vantrel_result();
        result->command = request->command;
        failed(result, VANTREL_FAILED, failure.what());
    }
    return result;
}

int add_option(vantrel_request* request, GivenOption given) {
    try {
        request->options.push_back(std::move(given));
        return VANTREL_OK;
    } catch (...) {
        return VANTREL_FAILED;
    }
}

}  // namespace

extern "C" {

const char* vantrel_version(void) {
    return VANTREL_VERSION;
}

vantrel_request* vantrel_request_new(vantrel_command command) {
    vantrel_request* request = new (std::nothrow) vantrel_request;
    if (request) request->command = command;
    return request;
}

void vantrel_request_free(vantrel_request* request) {
    delete request;
}

int vantrel_request_set(vantrel_request* request, const char* option, const char* value) {
    if (!request || !option || !option[0]) return VANTREL_USAGE;
    try {
        GivenOption given;
        given.option = option;
        given.has_value = value != nullptr;
        if (value) given.value = value;
        return add_option(request, std::move(given));
    } catch (...) {
        return VANTREL_FAILED;
    }
}

int vantrel_request_input(vantrel_request* request, const char* option, const char* name, const uint8_t* bytes,
                          size_t size) {
    if (!request || !option || (!bytes && size > 0)) return VANTREL_USAGE;
    const OptionRow* row = row_of(option);
    bool input = false;
    for (OptionId id : kInputOption)
        input = input || (row && row->id == id);
    if (!input) return VANTREL_USAGE;
    try {
        GivenOption given;
        given.option = option;
        given.has_value = true;
        given.value = name ? std::string(name) : std::string(row->name + 2);
        given.input = true;
        given.bytes = bytes ? bytes : reinterpret_cast<const uint8_t*>("");
        given.size = size;
        return add_option(request, std::move(given));
    } catch (...) {
        return VANTREL_FAILED;
    }
}

int vantrel_request_image(vantrel_request* request, const char* name, const uint8_t* bytes, size_t size) {
    if (!request || (!bytes && size > 0)) return VANTREL_USAGE;
    try {
        std::string shown;
        if (name)
            shown = name;
        else if (request->command == VANTREL_DIFF)
            shown = request->images.empty() ? "A" : "B";
        else
            shown = "image";
        request->images.push_back({shown, bytes ? bytes : reinterpret_cast<const uint8_t*>(""), size});
        return VANTREL_OK;
    } catch (...) {
        return VANTREL_FAILED;
    }
}

int vantrel_request_wording(vantrel_request* request, vantrel_wording wording) {
    if (!request) return VANTREL_USAGE;
    switch (wording) {
    case VANTREL_WORDS_COMMAND_LINE:
        request->wording = Wording::CommandLine;
        return VANTREL_OK;
    case VANTREL_WORDS_PAGE:
        request->wording = Wording::Page;
        return VANTREL_OK;
    }
    return VANTREL_USAGE;
}

vantrel_result* vantrel_run(const vantrel_request* request) {
    return run_guarded(request, run);
}

vantrel_result* vantrel_check_option(const vantrel_request* request, const char* option, const char* value) {
    if (!option || !option[0]) option = "";
    return run_guarded(request, [&](const vantrel_request& given, vantrel_result* result) {
        check_option(given, option, value, result);
    });
}

vantrel_result* vantrel_judge_input(const vantrel_request* request, const char* option) {
    if (!option) option = "";
    return run_guarded(request, [&](const vantrel_request& given, vantrel_result* result) {
        judge_input(given, option, result);
    });
}

void vantrel_result_free(vantrel_result* result) {
    delete result;
}

int vantrel_result_status(const vantrel_result* result) {
    return result ? result->status : VANTREL_USAGE;
}

const char* vantrel_result_message(const vantrel_result* result) {
    return result ? result->message.c_str() : "no result";
}

const char* vantrel_result_option(const vantrel_result* result) {
    return result && result->option ? result->option->name : "";
}

size_t vantrel_result_warning_count(const vantrel_result* result) {
    return result ? result->warnings.size() : 0;
}

const char* vantrel_result_warning(const vantrel_result* result, size_t index) {
    return result && index < result->warnings.size() ? result->warnings[index].c_str() : "";
}

const char* vantrel_result_json(vantrel_result* result) {
    if (!result) return "";
    if (result->image_released && !result->json_made) return "";  // made from the caller's copy alone
    return rendering(result->json_made, result->json, [&]() -> std::string {
        if (result->image) return render_pack_json(result->packed, result->image->data(), result->files);
        if (result->inspected) return render_json(result->report, result->name, nullptr);
        if (result->compared) return render_comparison_json(result->comparison);
        return std::string();
    });
}

const char* vantrel_result_text(vantrel_result* result) {
    if (!result) return "";
    return rendering(result->text_made, result->text, [&]() -> std::string {
        if (result->inspected) return render_text(result->report, result->name, nullptr);
        return std::string();
    });
}

const char* vantrel_result_svg(vantrel_result* result) {
    if (!result) return "";
    return rendering(result->svg_made, result->svg, [&]() -> std::string {
        return result->inspected ? render_svg(result->report, result->name) : std::string();
    });
}

void vantrel_result_release_image(vantrel_result* result) {
    if (!result || !result->image) return;
    result->image.reset();
    result->image_released = true;
}

const char* vantrel_result_json_of(vantrel_result* result, const uint8_t* image, size_t size) {
    if (!result) return "";
    if (!result->image_released) return vantrel_result_json(result);
    if (result->json_made) return result->json.c_str();
    if (!image || size != result->image_size) return "";
    return rendering(result->json_made, result->json,
                     [&] { return render_pack_json(result->packed, image, result->files); });
}

const uint8_t* vantrel_result_data(const vantrel_result* result, size_t* size) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    if (result && result->file_is_image) {
        if (result->image) {
            data = result->image->data();
            length = result->image_size;
        }
    } else if (result && result->status == VANTREL_OK && (result->command == VANTREL_PACK ||
                                                          result->command == VANTREL_CONVERT)) {
        data = result->file.data();
        length = result->file.size();
    }
    if (size) *size = length;
    return data;
}

const uint8_t* vantrel_result_image(const vantrel_result* result, size_t* size) {
    const bool built = result && result->image;
    if (size) *size = built ? result->image_size : 0;
    return built ? result->image->data() : nullptr;
}

size_t vantrel_result_part_count(const vantrel_result* result) {
    return result ? result->parts.size() : 0;
}

const char* vantrel_result_part_name(const vantrel_result* result, size_t index) {
    return result && index < result->part_names.size() ? result->part_names[index].c_str() : "";
}

const uint8_t* vantrel_result_part_data(const vantrel_result* result, size_t index, size_t* size) {
    const bool known = result && index < result->parts.size();
    if (size) *size = known ? result->parts[index].size() : 0;
    return known ? result->parts[index].data() : nullptr;
}

}  // extern "C"
