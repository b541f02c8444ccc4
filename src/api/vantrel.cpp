// libvantrel: the job layer's C shape. A request is the options and inputs
// as the caller gives them, read by the one option reader; running it runs
// the same job as vantrel_image (src/jobs/), with the outputs kept in the
// result rather than written; saving writes them by the command line's rule.
#include "vantrel/vantrel.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "format/file_format.h"
#include "jobs/jobs.h"
#include "report/json_writer.h"
#include "report/report_document.h"
#include "report/shown_text.h"
#include "request/option_reader.h"
#include "request/pack_build.h"
#include "request/status.h"
#include "support/crc32.h"

#ifndef VANTREL_VERSION
// vantrel_version hands this text out as it stands, so a build that defines no VANTREL_VERSION
// still compiles and reports "unknown".
#define VANTREL_VERSION "unknown"
#endif

using namespace vantrel;

// The header's statuses are the one scheme's, in C.
static_assert(VANTREL_OK == kStatusDone && VANTREL_FAILED == kStatusFailed && VANTREL_USAGE == kStatusUsage,
              "the C API's statuses are every command's");

namespace {

// The name pack's image has when the request gives no --output: the page's.
constexpr char kDefaultOutput[] = "flash.bin";

// An input or image given as bytes in memory (the caller's) or as a file.
struct GivenBytes {
    // Both flags false means plain text: an option's value, or an image known by its path alone.
    // `bytes` is borrowed, never copied into the request, so the caller's memory must stay in
    // place and unchanged until the run that reads it has ended.
    bool in_memory = false;
    bool from_file = false;  // an input given by vantrel_request_input_file
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The order in which images are added carries meaning: read() takes the first as the image to work
// on (A for diff, the base for apply) and the second as B or as the changes.
struct GivenImage {
    std::string name;  // or the file's path
    GivenBytes given;
};

bool is_input_option(const OptionRow* row) {
    InputSlot slot;
    return row && slot_of_file_option(row->id, &slot);
}


// Why the library refuses an option that vantrel_image takes: a file it would
// write (the library keeps what vantrel_image writes in the result), or a
// file option given as a value rather than as a file. "" when it takes it.
std::string library_refusal(const OptionRow* row, ImageCommand job, bool input_given) {
    // A null row is a name the option table does not have. It is not refused here, so that the
    // option reader, which runs next, words the error.
    if (!row) return std::string();
    if (is_input_option(row) && !input_given)
        return std::string(row->name) + " takes a file: give it with vantrel_request_input_file, or its bytes with "
                                        "vantrel_request_input";
    if (row->id == OptionId::Svg) return "--svg writes a file: vantrel_result_svg gives the map";
    // unpack is read as info, so the reader alone could not tell the two apart; `job` still can.
    // Extract is refused for unpack and passes for info.
    if (row->id == OptionId::Directory || (row->id == OptionId::Extract && job == ImageCommand::Unpack))
        return std::string(row->name) + " writes files: vantrel_result_part_data gives the parts";
    if (row->id == OptionId::DryRun) return "--dry-run is vantrel_image's: vantrel_result_save takes VANTREL_SAVE_DRY_RUN";
    if (row->id == OptionId::CheckOptions)
        return "--check-options is vantrel_image's: vantrel_check_option reads one option alone";
    return std::string();
}

}  // namespace

// `options` and `option_bytes` are parallel: entry i of one belongs to entry i of the other, and
// read() and refused_option() index both with the same i. Add to them through add_option alone,
// which keeps their lengths equal.
struct vantrel_request {
    int command = VANTREL_PACK;  // as given: checked when the request runs
    Wording wording = Wording::CommandLine;
    std::vector<GivenOption> options;
    std::vector<GivenBytes> option_bytes;  // beside `options`: an input's bytes
    std::vector<GivenImage> images;
};

// Owns every string and byte block the accessors return, so those pointers end with
// vantrel_result_free. A default-constructed result is a success with nothing in it, which
// run_guarded relies on when it wipes a half-filled one.
struct vantrel_result {
    int status = VANTREL_OK;
    std::string message;
    const OptionRow* option = nullptr;  // the option the failure stands at, when one does
    std::vector<std::string> warnings;
    JobOutcome outcome;
    // Stays empty when the output is the raw image: that is not copied, and vantrel_result_data
    // then points into outcome.image.
    std::vector<uint8_t> file;   // pack's and convert's output when it is records
    bool file_is_image = false;  // the output is the image's bytes themselves
    bool image_released = false; // the caller kept a copy: pack's JSON is made from it

    // The renderings, made when first asked for.
    bool text_made = false, json_made = false, svg_made = false;
    // An empty string does not mean "not made yet": a rendering that failed is empty too, which is
    // why each has its own flag.
    std::string text, json, svg;
};

namespace {

// Every message and warning is one line of UTF-8, as vantrel_image prints it.
vantrel_result* failed(vantrel_result* result, int status, const std::string& message,
                       const OptionRow* option = nullptr) {
    // Also used for outcomes that went well: run() passes whatever status the job ended with. Only
    // these three fields change, so an outcome, warnings or JSON already in the result stay.
    result->status = status;
    result->message = shown(message);
    result->option = option;
    return result;
}

// The job a command number asks for; false for a number that names none.
bool job_of(int command, ImageCommand* job) {
    // The number comes from a C caller and may be anything; `*job` is left unset when this returns
    // false, so callers must return before using it.
    switch (command) {
    case VANTREL_PACK:
        *job = ImageCommand::Pack;
        return true;
    case VANTREL_INSPECT:
        *job = ImageCommand::Info;
        return true;
    case VANTREL_UNPACK:
        *job = ImageCommand::Unpack;
        return true;
    case VANTREL_DIFF:
        *job = ImageCommand::Diff;
        return true;
    case VANTREL_VERIFY:
        *job = ImageCommand::Verify;
        return true;
    case VANTREL_CONVERT:
        *job = ImageCommand::Convert;
        return true;
    case VANTREL_EDIT:
        *job = ImageCommand::Edit;
        return true;
    case VANTREL_APPLY:
        *job = ImageCommand::Apply;
        return true;
    default:
        return false;
    }
}

// How the reader takes the command: unpack's parts stay in the result, so it
// is read as info is, with no directory to write them into.
ImageCommand read_as(ImageCommand job) {
    return job == ImageCommand::Unpack ? ImageCommand::Info : job;
}

// `given`, not the size or the pointer, tells the job that there are bytes in memory. An empty
// image in memory therefore differs from an image file, for which `given` is false and the path in
// the names counts.
MemoryImage memory_of(const GivenBytes& given) {
    MemoryImage memory;
    memory.given = given.in_memory;
    memory.bytes = given.bytes;
    memory.size = given.size;
    return memory;
}

// The request read by the one reader, its bytes in memory put beside the
// options and images they belong to.
ImageOptions read(const vantrel_request& request, ImageCommand job) {
    // Names keep the order of request.images, so that names[0] and the bytes put in place by
    // image(0) below speak of the same image.
    std::vector<std::string> names;
    for (const GivenImage& image : request.images)
        names.push_back(image.name);
    // pack's output is flash.bin unless named; edit's the image itself, so
    // that the result keeps the image's form.
    const char* default_output = nullptr;
    // With the page's wording no default name is set here, so pack's reader gets a null default.
    if (job == ImageCommand::Pack && request.wording == Wording::CommandLine) default_output = kDefaultOutput;
    // The pointer reaches into `names`, which must not grow or go away before read_request has
    // returned.
    if ((job == ImageCommand::Edit || job == ImageCommand::Apply) && !names.empty())
        default_output = names.front().c_str();
    ImageOptions options = read_request(read_as(job), request.wording, request.options, names, default_output);
    // Undoes read_as: an unpack request comes back from the reader as Info and is made Unpack
    // again. For the other jobs this changes nothing. When the reader answers with another
    // command, such as ShowHelp or UsageError, that answer is kept, because run() acts on it.
    if (options.command == read_as(job)) options.command = job;
    // Input files live in a different place for each command: verify compares against its own set,
    // edit has its changes, and the rest use pack's. The reference points into `options`, so the
    // loop below fills the structure that is returned.
    PackOptions& inputs = job == ImageCommand::Verify ? options.verify.inputs
                          : job == ImageCommand::Edit ? options.edit.changes
                                                      : options.pack;
    for (size_t i = 0; i < request.options.size(); ++i) {
        const GivenBytes& given = request.option_bytes[i];
        if (!given.in_memory) continue;
        InputSlot slot;
        // option_named cannot give null here: `in_memory` is set only by vantrel_request_input,
        // which has already turned away names that are no input option.
        if (!slot_of_file_option(option_named(request.options[i].option)->id, &slot)) continue;
        PackedInput& input = input_in(inputs, slot);
        input.in_memory = true;
        input.bytes = given.bytes;
        input.size = given.size;
    }
    // An index past the images given yields a default MemoryImage. That lets the lines below fill
    // the fields of every command without asking which one runs; a diff with one image, for
    // example, gets A's bytes and an empty memory_b.
    const auto image = [&](size_t index) {
        return index < request.images.size() ? memory_of(request.images[index].given) : MemoryImage();
    };
    options.inspect.memory = image(0);
    options.verify.memory = image(0);
    options.convert.memory = image(0);
    options.edit.memory = image(0);
    options.apply.memory_base = image(0);
    options.apply.memory_changes = image(1);
    options.diff.memory_a = image(0);
    options.diff.memory_b = image(1);
    return options;
}

// The first option the library refuses, though the command takes it; "".
std::string refused_option(const vantrel_request& request, ImageCommand job, const OptionRow** at) {
    const unsigned bit = command_bit(read_as(job));
    for (size_t i = 0; i < request.options.size(); ++i) {
        const OptionRow* row = option_named(request.options[i].option);
        // Unknown options, and options this command does not take, are passed over so that the
        // reader reports them. For unpack the bit tested is info's, as in read().
        if (!row || !(row->commands & bit)) continue;
        const GivenBytes& given = request.option_bytes[i];
        // This is where `from_file` counts: the same path is accepted when it came through
        // vantrel_request_input_file and refused when it was set as a plain value with
        // vantrel_request_set.
        const std::string refusal = library_refusal(row, job, given.in_memory || given.from_file);
        if (!refusal.empty()) {
            *at = row;
            return refusal;
        }
    }
    return std::string();
}

// The order matters: the command number must name a job before anything can be read for it, and
// refusals come before reading, so that the caller is pointed to the library's own function for
// the task.
void run(const vantrel_request& request, vantrel_result* result) {
    ImageCommand job;
    if (!job_of(request.command, &job)) {
        failed(result, VANTREL_USAGE, "no such command: " + std::to_string(request.command));
        return;
    }
    const OptionRow* at = nullptr;
    const std::string refusal = refused_option(request, job, &at);
    if (!refusal.empty()) {
        failed(result, VANTREL_USAGE, refusal, at);
        return;
    }
    const ImageOptions options = read(request, job);
    // These two are known only after reading, since the reader reports them by changing the
    // command. They must stop here, before run_job.
    if (options.command == ImageCommand::ShowHelp || options.command == ImageCommand::ShowVersion) {
        failed(result, VANTREL_USAGE, "--help and --version are the command line's: vantrel_version() gives the version");
        return;
    }
    // A usage error found by the reader is not handled apart: the options go to the job as they
    // are, and its outcome brings the status, the error and the option back.
    result->outcome = run_job(options, request.wording, JobOutputs::Kept);
    const JobOutcome& outcome = result->outcome;
    // Runs on success as well. The verdict becomes the message only when there is no error text.
    failed(result, outcome.status, outcome.error.empty() ? outcome.verdict : outcome.error, outcome.option);
    for (const std::string& note : outcome.notes)
        result->warnings.push_back(shown(note));
    if (!outcome.image) return;
    // Records, being another form of the image, are made now and kept in `file`. A raw image is
    // only flagged, which avoids a second copy of it, so once the image is released
    // vantrel_result_data has nothing to give for it.
    if (output_form(outcome.output).records)
        result->file = output_bytes(outcome);
    else
        result->file_is_image = true;
}

// Runs `make` for a rendering once; "" when it fails.
template <typename Make>
const char* rendering(bool& made, std::string& text, Make make) {
    // `made` is set even when `make` throws, so a failed rendering is not tried again and stays
    // "". No exception may pass from here into the C caller. The returned pointer stays good
    // because the string is not rebuilt afterwards.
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
    ImageCommand job;
    if (!job_of(request.command, &job)) {
        failed(result, VANTREL_USAGE, "no such command: " + std::to_string(request.command));
        return;
    }
    GivenOption given;
    given.option = option;
    given.has_value = value != nullptr;
    if (value) given.value = value;
    const OptionRow* row = option_named(given.option);
    // `input_given` is false because only a name and a value are at hand here, so each input
    // option draws the refusal that names the functions to use.
    const std::string refusal = library_refusal(row, job, false);
    // The reader's own complaint goes first: a refusal is given only when the option would
    // otherwise have been read without error. If the reader objects, control falls through to the
    // reading below, which reports its error.
    if (!refusal.empty() && read_option_alone(read_as(job), request.wording, given).command != ImageCommand::UsageError) {
        failed(result, VANTREL_USAGE, refusal, row);
        return;
    }
    const ImageOptions read = read_option_alone(read_as(job), request.wording, given);
    // Without a usage error the result is left as constructed: VANTREL_OK and an empty message.
    if (read.command == ImageCommand::UsageError) failed(result, VANTREL_USAGE, read.error, read.error_option);
}

// pack's input of `option` judged alone; its look and verdict as JSON.
void judge_input(const vantrel_request& request, const char* option, vantrel_result* result) {
    const OptionRow* row = option_named(option);
    // The starting value is never judged by mistake: `given` can be true only when `input` is, and
    // then slot_of_file_option has set the slot.
    InputSlot slot = kBoot2Input;
    const bool input = row && slot_of_file_option(row->id, &slot);
    bool given = false;
    for (const GivenOption& option_given : request.options)
        given = given || (input && option_named(option_given.option) == row);
    // The option must already be among the request's own, since it is judged with the bytes or
    // path stored there. An unknown name ends here too, because `input` is false for it.
    if (request.command != VANTREL_PACK || !given) {
        failed(result, VANTREL_USAGE, std::string("no input of pack given for ") + option);
        return;
    }
    // Whatever else the request still lacks, this input's own options are
    // read into it.
    ImageOptions options = read(request, ImageCommand::Pack);
    InputLook look;
    const PackDecision judged = judge_given_input(options.pack, slot, request.wording, &look);
    JsonWriter json(JsonLayout::OneLine);
    begin_report_document(json);
    json.string("format", file_format_name(look.format));
    json.number("size", look.size);
    json.optional_number("file_address", look.has_file_address, look.file_address);
    if (look.note.empty())
        json.null("note");
    else
        json.string("note", look.note);
    if (judged.status == kStatusDone) {
        json.null("problem");
        json.null("field");
    } else {
        json.string("problem", judged.error);
        if (judged.error_option)
            json.string("field", judged.error_option->name);
        else
            json.null("field");
        // A bad input sets the status and message but does not cut the JSON short: the object is
        // still closed and stored below, so the caller gets the look and the problem together.
        failed(result, judged.status, judged.error, judged.error_option);
    }
    json.end_object();
    result->json = json.finish();
    // Marks the JSON as made, so that vantrel_result_json returns this document and does not
    // render the outcome, which judging leaves empty.
    result->json_made = true;
}

// Runs `job` into a new result; running out of memory or any failure thrown
// ends in a result that says so, never in the caller's process.
template <typename Job>
vantrel_result* run_guarded(const vantrel_request* request, Job job) {
    // Null is returned only when there is no memory even for the result. Other failures, a null
    // request among them, are reported inside a result that the caller must free.
    vantrel_result* result = new (std::nothrow) vantrel_result;
    if (!result) return nullptr;
    if (!request) return failed(result, VANTREL_USAGE, "no request");
    try {
        job(*request, result);
    } catch (const std::bad_alloc&) {
        *result = vantrel_result();
        // The result has just been reset, so nothing the job had filled in before it ran out of
        // memory is left beside the failure.
        failed(result, VANTREL_FAILED, "not enough memory");
    } catch (const std::exception& failure) {
        *result = vantrel_result();
        failed(result, VANTREL_FAILED, failure.what());
    }
    return result;
}

int add_option(vantrel_request* request, GivenOption given, GivenBytes bytes = GivenBytes()) {
    try {
        request->options.push_back(std::move(given));
        try {
            request->option_bytes.push_back(bytes);
        } catch (...) {
            // Takes back the option just added, so that the two lists stay in step. With 3 options
            // stored, a failure in the second push goes from 4 and 3 back to 3 and 3, and the
            // request can still be used.
            request->options.pop_back();
            throw;
        }
        return VANTREL_OK;
    } catch (...) {
        return VANTREL_FAILED;
    }
}

int add_image(vantrel_request* request, GivenImage image) {
    try {
        request->images.push_back(std::move(image));
        return VANTREL_OK;
    } catch (...) {
        return VANTREL_FAILED;
    }
}

// The commands of the option table's bits as the header's bits.
unsigned command_bits(unsigned commands) {
    unsigned bits = 0;
    if (commands & kPackCommand) bits |= 1u << VANTREL_PACK;
    // One table bit becomes two: unpack is read with info's options. An option with the pack and
    // info bits therefore comes out with the bits of VANTREL_PACK, VANTREL_INSPECT and
    // VANTREL_UNPACK.
    if (commands & kInfoCommand) bits |= (1u << VANTREL_INSPECT) | (1u << VANTREL_UNPACK);
    if (commands & kDiffCommand) bits |= 1u << VANTREL_DIFF;
    if (commands & kVerifyCommand) bits |= 1u << VANTREL_VERIFY;
    if (commands & kConvertCommand) bits |= 1u << VANTREL_CONVERT;
    if (commands & kEditCommand) bits |= 1u << VANTREL_EDIT;
    if (commands & kApplyCommand) bits |= 1u << VANTREL_APPLY;
    return bits;
}

// Null past the end of the table; the vantrel_option_ accessors turn that into "" or 0, so a
// caller may pass any index.
const OptionRow* row_at(size_t index) {
    return index < kOptionCount ? &option_row(static_cast<OptionId>(index)) : nullptr;
}

}  // namespace

extern "C" {

const char* vantrel_version(void) {
    return VANTREL_VERSION;
}

vantrel_request* vantrel_request_new(vantrel_command command) {
    vantrel_request* request = new (std::nothrow) vantrel_request;
    // The number is taken as it was passed, in range or not: vantrel_run
    // refuses one that names no command.
    if (request) std::memcpy(&request->command, &command, sizeof request->command < sizeof command
                                                             ? sizeof request->command
                                                             : sizeof command);
    return request;
}

void vantrel_request_free(vantrel_request* request) {
    delete request;
}

// Only stores the option. An unknown name or a bad value still returns VANTREL_OK here and shows
// up when the request runs. A null value means the option stands alone, which is kept apart from
// an empty value "".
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
    const OptionRow* row = option_named(option);
    // Checked at once, unlike in vantrel_request_set, because read() looks up the option of
    // in-memory bytes without testing for null.
    if (!is_input_option(row)) return VANTREL_USAGE;
    try {
        GivenOption given;
        given.option = option;
        given.has_value = true;
        // Without a name the option's own serves, less its two leading dashes: an option "--abc"
        // would give "abc".
        given.value = name ? std::string(name) : std::string(row->name + 2);
        GivenBytes memory;
        memory.in_memory = true;
        // Empty input may come as a null pointer. It is swapped for the address of a literal, so
        // that the stored pointer is never null; with size 0 nothing is to be read from it.
        memory.bytes = bytes ? bytes : reinterpret_cast<const uint8_t*>("");
        memory.size = size;
        return add_option(request, std::move(given), memory);
    } catch (...) {
        return VANTREL_FAILED;
    }
}

int vantrel_request_input_file(vantrel_request* request, const char* option, const char* path) {
    if (!request || !option || !path) return VANTREL_USAGE;
    if (!is_input_option(option_named(option))) return VANTREL_USAGE;
    try {
        GivenOption given;
        given.option = option;
        given.has_value = true;
        given.value = path;
        GivenBytes file;
        // The path is kept as the option's value and the file is not opened here. The flag only
        // records which function it came through, for library_refusal.
        file.from_file = true;
        return add_option(request, std::move(given), file);
    } catch (...) {
        return VANTREL_FAILED;
    }
}

int vantrel_request_image(vantrel_request* request, const char* name, const uint8_t* bytes, size_t size) {
    if (!request || (!bytes && size > 0)) return VANTREL_USAGE;
    try {
        // A name is needed even for bytes in memory, as the reader is given the names of all
        // images. Unnamed images of a diff become "A" for the first and "B" after that; for other
        // commands the name is "image".
        GivenImage image;
        if (name)
            image.name = name;
        else if (request->command == VANTREL_DIFF)
            image.name = request->images.empty() ? "A" : "B";
        else
            image.name = "image";
        image.given.in_memory = true;
        image.given.bytes = bytes ? bytes : reinterpret_cast<const uint8_t*>("");
        image.given.size = size;
        return add_image(request, std::move(image));
    } catch (...) {
        return VANTREL_FAILED;
    }
}

int vantrel_request_image_file(vantrel_request* request, const char* path) {
    if (!request || !path) return VANTREL_USAGE;
    try {
        GivenImage image;
        // `given` keeps its defaults, so memory_of reports no bytes in memory and the name is the
        // file's path.
        image.name = path;
        return add_image(request, std::move(image));
    } catch (...) {
        return VANTREL_FAILED;
    }
}

// The wording is used when the request runs, so it may be set before or after the options. A
// number that names no wording leaves the earlier choice in place.
int vantrel_request_wording(vantrel_request* request, vantrel_wording wording) {
    if (!request) return VANTREL_USAGE;
    int value = -1;
    std::memcpy(&value, &wording, sizeof value < sizeof wording ? sizeof value : sizeof wording);
    switch (value) {
    case VANTREL_WORDS_COMMAND_LINE:
        request->wording = Wording::CommandLine;
        return VANTREL_OK;
    case VANTREL_WORDS_PAGE:
        request->wording = Wording::Page;
        return VANTREL_OK;
    default:
        return VANTREL_USAGE;
    }
}

// The request is only read, so it can be run again or added to afterwards. Each run gives a new
// result, which the caller frees apart from the request.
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
    // The error text in judge_input is built by adding this pointer to a std::string, which must
    // not be done with null.
    if (!option) option = "";
    return run_guarded(request, [&](const vantrel_request& given, vantrel_result* result) {
        judge_input(given, option, result);
    });
}

// Returns a second result that tells how the save went; `result` keeps its own status and message.
// The caller frees both.
vantrel_result* vantrel_result_save(vantrel_result* result, const char* path, unsigned flags) {
    vantrel_result* saved = new (std::nothrow) vantrel_result;
    if (!saved) return nullptr;
    if (!result || !path) return failed(saved, VANTREL_USAGE, "no result or no path");
    try {
        const bool release = (flags & VANTREL_SAVE_RELEASE) != 0;
        saved->outcome = save_image(result->outcome, path, (flags & VANTREL_SAVE_DRY_RUN) != 0, release);
        // Whether the image is gone is read from the outcome after the save, not taken from the
        // flag. From then on pack's JSON, if not made yet, needs the caller's copy through
        // vantrel_result_json_of.
        if (release && !result->outcome.image) result->image_released = true;
        failed(saved, saved->outcome.status, saved->outcome.error, saved->outcome.option);
    } catch (const std::bad_alloc&) {
        *saved = vantrel_result();
        failed(saved, VANTREL_FAILED, "not enough memory");
    } catch (const std::exception& failure) {
        *saved = vantrel_result();
        failed(saved, VANTREL_FAILED, failure.what());
    }
    return saved;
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
    // JSON made before the image was released is still returned: the test above stops only a first
    // rendering.
    return rendering(result->json_made, result->json,
                     [&] { return render_outcome(result->outcome, Rendering::Json); });
}

const char* vantrel_result_text(vantrel_result* result) {
    if (!result) return "";
    return rendering(result->text_made, result->text,
                     [&] { return render_outcome(result->outcome, Rendering::Text); });
}

const char* vantrel_result_svg(vantrel_result* result) {
    if (!result) return "";
    return rendering(result->svg_made, result->svg, [&] { return render_outcome(result->outcome, Rendering::Svg); });
}

void vantrel_result_release_image(vantrel_result* result) {
    if (!result || !result->outcome.image) return;
    const ImageCommand command = result->outcome.command;
    // For the other commands this does nothing, and the image stays with the result.
    if (command != ImageCommand::Pack && command != ImageCommand::Edit) return;
    // Pointers into the image got earlier from vantrel_result_data or vantrel_result_image end
    // here. Output kept as records lives in `file` and is not touched.
    result->outcome.image.reset();
    result->image_released = true;
}

const char* vantrel_result_json_of(vantrel_result* result, const uint8_t* image, size_t size) {
    if (!result) return "";
    // Only pack's JSON reads the image.
    if (!result->image_released || result->outcome.command != ImageCommand::Pack) return vantrel_result_json(result);
    // Once made, the JSON is returned whatever `image` is passed.
    if (result->json_made) return result->json.c_str();
    // Returns without marking the JSON as made, so a later call with the right copy still works.
    // Only the size is compared, so the caller must pass the same bytes that were released.
    if (!image || size != result->outcome.image_size) return "";
    const JobOutcome& outcome = result->outcome;
    return rendering(result->json_made, result->json,
                     [&] { return render_pack_json(outcome.packed, image, outcome.decision.files); });
}

const uint8_t* vantrel_result_data(const vantrel_result* result, size_t* size) {
    // Stays null with length 0 when there is no output, when a raw image has been released, or
    // when records belong to a run that neither ended in VANTREL_OK nor got as far as comparing.
    const uint8_t* data = nullptr;
    size_t length = 0;
    if (result && result->file_is_image) {
        if (result->outcome.image) {
            data = result->outcome.image->data();
            length = result->outcome.image_size;
        }
    } else if (result && (result->status == VANTREL_OK || result->outcome.compared) && !result->file.empty()) {
        data = result->file.data();
        length = result->file.size();
    }
    if (size) *size = length;
    return data;
}

// Gives the built image itself, whatever form the output has: when pack writes records,
// vantrel_result_data returns the records and this returns the bytes they stand for. Null for
// commands that build no image.
const uint8_t* vantrel_result_image(const vantrel_result* result, size_t* size) {
    const bool built = result && result->outcome.image &&
                       (result->outcome.command == ImageCommand::Pack || result->outcome.command == ImageCommand::Edit ||
                        result->outcome.command == ImageCommand::Apply);
    if (size) *size = built ? result->outcome.image_size : 0;
    return built ? result->outcome.image->data() : nullptr;
}

size_t vantrel_result_part_count(const vantrel_result* result) {
    return result ? result->outcome.parts.size() : 0;
}

const char* vantrel_result_part_name(const vantrel_result* result, size_t index) {
    return result && index < result->outcome.parts.size() ? result->outcome.parts[index].name.c_str() : "";
}

const uint8_t* vantrel_result_part_data(const vantrel_result* result, size_t index, size_t* size) {
    const bool known = result && index < result->outcome.parts.size();
    if (size) *size = known ? result->outcome.parts[index].bytes.size() : 0;
    // The pointer of an empty part may be null as well, so compare the index with
    // vantrel_result_part_count to tell an empty part from a missing one.
    return known ? result->outcome.parts[index].bytes.data() : nullptr;
}

size_t vantrel_option_count(void) {
    return kOptionCount;
}

const char* vantrel_option_name(size_t index) {
    const OptionRow* row = row_at(index);
    return row ? row->name : "";
}

const char* vantrel_option_value(size_t index) {
    const OptionRow* row = row_at(index);
    return row ? value_kind_word(row->value) : "";
}

const char* vantrel_option_choices(size_t index) {
    const OptionRow* row = row_at(index);
    return row ? option_choices(*row) : "";
}

unsigned vantrel_option_commands(size_t index) {
    const OptionRow* row = row_at(index);
    return row ? command_bits(row->commands) : 0;
}

const char* vantrel_option_help(size_t index) {
    const OptionRow* row = row_at(index);
    return row ? row->help : "";
}

const char* vantrel_option_field(size_t index) {
    const OptionRow* row = row_at(index);
    return row ? row->field : "";
}

uint32_t vantrel_crc32(uint32_t crc, const uint8_t* bytes, size_t size) {
    // get_crc32 takes at most 4 GiB - 1 a call; the value chains over pieces.
    constexpr size_t kPiece = size_t{1} << 30;
    // With size 0 the loop is skipped: `bytes` is not touched and `crc` comes back unchanged. For
    // 2.5 GiB the pieces are 1 GiB, 1 GiB and 0.5 GiB, each starting from the value of the one
    // before; no piece is over 2^30, so the cast to 32 bits loses nothing.
    while (size > 0) {
        const size_t piece = size < kPiece ? size : kPiece;
        crc = vantrel::get_crc32(crc, bytes, static_cast<uint32_t>(piece));
        bytes += piece;
        size -= piece;
    }
    return crc;
}

}  // extern "C"
