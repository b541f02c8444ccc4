// The input files of pack: each one looked at for its size, whether it can be
// an input at all and its format; a raw one later read straight into its place
// in the image, an ELF or Intel HEX one read and converted at once, text that
// is no program refused.
#include "request/pack_inputs.h"

#include "request/pack_plan.h"
#include "support/count_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace vantrel {

namespace {

// The digest of an input's whole file (or bytes given in memory).
void digest(InputLook& look, const uint8_t* bytes, size_t size) {
    Sha256 hash;
    hash.update(bytes, size);
    look.file_sha256 = hash.finish();
    look.file_size = size;
    look.digested = true;
}

// One input as the units below are told of it: the request's input, and the
// words its messages take from its slot.
struct InputRequest {
    std::string path;  // or, for bytes in memory, the name messages use
    bool in_memory = false;
    const uint8_t* bytes = nullptr;  // when in_memory
    size_t size = 0;
    const char* role = "";           // how messages name it: "APP1"
    std::string format_option;  // how messages name its format's option: "--app1-format"
    Wording wording = Wording::CommandLine;  // whose words: how to name choosing a format
    FormatChoice format;
    // The input holds data, not a program (the third image): text in no
    // format is packed as it is, with a note, where a program's is refused.
    bool data = false;
};

InputRequest request_of(const GivenInput& given, Wording wording) {
    InputRequest request;
    request.path = given.input->path;
    request.in_memory = given.input->in_memory;
    request.bytes = given.input->bytes;
    request.size = given.input->size;
    request.role = pack_role(given.slot);
    request.format_option = option_word(input_format_option(given.slot), wording);
    request.wording = wording;
    request.format = given.input->format;
    request.data = given.slot == kThirdInput;  // the third image is data; the others are programs
    return request;
}

std::string named(const char* role, const std::string& path) {
    return std::string(role) + " file '" + path + "'";
}

// Why `path` cannot be opened, asked of the system once more.
std::string open_failure(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::strerror(errno);
    std::fclose(f);
    return "it could not be opened a moment ago";
}

std::string read_failure(const InputLook& look, const ReadResult& result, size_t size) {
    if (result.outcome == ReadOutcome::CannotOpen)
        return "cannot open " + named(look.role, look.path) + ": " + result.reason;
    if (result.outcome == ReadOutcome::Changed)
        return named(look.role, look.path) +
               " changed after its size was taken: " + describe_input_change(result, look.examined);
    return "short read of " + named(look.role, look.path) + ": got " + std::to_string(result.got) + " of " +
           count_of(size, "byte") + " (did it change while packing?)";
}

// Why a converted input cannot be packed.
std::string conversion_problem(const InputRequest& request, const ConvertedInput& input) {
    const std::string file = named(request.role, request.path);
    const bool page = request.wording == Wording::Page;
    // How the user names a format for this input.
    auto choose = [&](FileFormat format) {
        return page ? std::string("choose ") + file_format_name(format) + " as " + request.format_option
                    : "give " + request.format_option + " " + file_format_keyword(format);
    };
    const std::string raw_hint = choose(FileFormat::Raw);
    switch (input.verdict) {
    case InputVerdict::PlainText:
        return file + " is a text file, not a program; if it is a raw program all the same, " + raw_hint;
    case InputVerdict::WideText:
        if (request.format.named)
            return file + " is " + text_encoding_name(input.encoding) + " text; " + file_format_name(input.format) +
                   " is read only as ASCII or UTF-8: save it as that";
        return file + " is " + text_encoding_name(input.encoding) +
               " text, not a program: save it as ASCII or UTF-8 (or, for a raw program, " + raw_hint + ")";
    case InputVerdict::RecordText:
        // Never raw: its bytes are the records' text, not the program they hold.
        return file + " holds " + file_format_name(input.format) + " lines but is not " +
               file_format_article(input.format) + ": " + describe_fault(input.fault) + "; " +
               choose(input.format) + " to read it as " + file_format_name(input.format);
    case InputVerdict::Program:
        break;
    }
    std::string problem = request.path + ": " + describe_fault(input.fault);
    if (request.format.named)
        problem += std::string(" (read as ") + file_format_name(input.format) + ": " +
                   (page ? "the " + request.format_option + " chosen"
                         : request.format_option + " " + file_format_keyword(input.format)) +
                   ")";
    else if (!input.fault.linked_wrong)  // a file whose first bytes only look like a format's needs the way to name another
        problem += std::string(" (read as ") + file_format_name(input.format) + ", told by its content; " +
                   request.format_option + " can name another" +
                   ")";
    return problem;
}

// Text in no format, given for an input that holds data and with no format
// named: packed as it is, and `look` says so in a note. False for anything
// else (records among text among them: those bytes are no data anyone packs).
bool taken_as_data(const InputRequest& request, const ConvertedInput& input, InputLook& look) {
    const bool text = input.verdict == InputVerdict::PlainText || input.verdict == InputVerdict::WideText;
    if (!request.data || request.format.named || !text) return false;
    look.format = FileFormat::Raw;
    look.note = named(request.role, request.path) + " looks like " + text_encoding_name(input.encoding) +
                " text; the " + request.role + " is data, so it is packed byte for byte";
    return true;
}

// Tells the format of a usable input from its first bytes and, unless that
// shows it raw, from the whole file, which an ELF or Intel HEX file is then
// converted from; a named format is read as named. A raw file is left to be
// read into the image later: only its head, if anything, was read here. Sets
// `look.problem` when the file cannot be read, is malformed or is text that
// is no program.
void take_format(const InputRequest& request, InputLook& look) {
    const size_t file_size = look.size;
    look.format_named = request.format.named;
    if (request.format.named) {
        look.format = request.format.format;
        if (look.format == FileFormat::Raw) return;  // whatever the bytes look like
    } else {
        if (file_size == 0) return;  // empty: raw, and nothing to read
        const size_t head_size = std::min(file_size, kRecognitionHead);
        std::vector<uint8_t> head(head_size);
        const ReadResult head_read = read_input(look.path.c_str(), look.examined, head.data(), head_size);
        if (head_read.outcome != ReadOutcome::Read) {
            look.problem = read_failure(look, head_read, head_size);
            return;
        }
        if (raw_from_head(head.data(), head_size, file_size)) return;
    }

    std::vector<uint8_t> whole;
    try {
        whole.resize(file_size);
    } catch (const std::bad_alloc&) {
        look.problem = "no memory to read " + named(look.role, look.path) + " whole (" + count_of(file_size, "byte") +
                       ") and tell its format";
        return;
    }
    const ReadResult read = read_input(look.path.c_str(), look.examined, whole.data(), file_size);
    if (read.outcome != ReadOutcome::Read) {
        look.problem = read_failure(look, read, file_size);
        return;
    }
    digest(look, whole.data(), whole.size());
    ConvertedInput input = request.format.named ? convert_input_as(request.format.format, whole.data(), whole.size())
                                                : convert_input(whole.data(), whole.size());
    if (input.ok && input.format == FileFormat::Raw) return;  // a raw file after all: read again into the image
    if (taken_as_data(request, input, look)) return;  // read again into the image, as raw
    look.format = input.format;
    if (!input.ok) {
        look.problem = conversion_problem(request, input);
        look.linked_wrong = input.fault.linked_wrong;
        return;
    }
    // Bounded by the span of a converted program, far below 32 bits.
    look.size = static_cast<uint32_t>(input.converted.size());
    look.converted = std::move(input.converted);
    look.has_file_address = input.has_address;
    look.file_address = input.load_address;
}

// Takes the format of an input given in memory: the same recognition and
// conversion as a file's, with nothing to read. A raw input is told by its
// head, as a file is, and never looked at whole.
void take_format_in_memory(const InputRequest& request, InputLook& look) {
    look.format_named = request.format.named;
    const bool raw = request.format.named
                         ? request.format.format == FileFormat::Raw
                         : request.size == 0 ||
                               raw_from_head(request.bytes, std::min(request.size, kRecognitionHead), request.size);
    if (raw) {
        look.format = FileFormat::Raw;
        // Even empty bytes are the caller's, never a file of their name.
        look.memory = request.bytes ? request.bytes : reinterpret_cast<const uint8_t*>("");
        return;
    }
    digest(look, request.bytes, request.size);
    ConvertedInput input = request.format.named ? convert_input_as(request.format.format, request.bytes, request.size)
                                                : convert_input(request.bytes, request.size);
    if (taken_as_data(request, input, look)) {
        look.memory = request.bytes;
        return;
    }
    look.format = input.format;
    if (!input.ok) {
        look.problem = conversion_problem(request, input);
        look.linked_wrong = input.fault.linked_wrong;
        return;
    }
    if (input.format == FileFormat::Raw) {
        look.memory = request.bytes;
        return;
    }
    look.size = static_cast<uint32_t>(input.converted.size());
    look.converted = std::move(input.converted);
    look.has_file_address = input.has_address;
    look.file_address = input.load_address;
}

}  // namespace

InputLook look_at_input(const GivenInput& given, Wording wording) {
    const InputRequest request = request_of(given, wording);
    const std::string& path = request.path;
    const char* role = request.role;
    InputLook look;
    look.path = path;
    look.role = role;
    if (request.in_memory) {
        if (request.size > kLargestInput) {
            look.problem = named(role, path) + " has " + count_of(request.size, "byte") +
                           "; an input has at most " + std::to_string(kLargestInput);
            return look;
        }
        look.size = static_cast<uint32_t>(request.size);
        take_format_in_memory(request, look);
        look.usable = look.problem.empty();
        return look;
    }
    const InputFile input = examine_input(path.c_str());
    look.examined = input;
    switch (input.kind) {
    case InputKind::Readable:
        look.size = static_cast<uint32_t>(input.size);
        take_format(request, look);
        look.usable = look.problem.empty();
        break;
    case InputKind::Unopenable:
        look.problem = "cannot open " + named(role, path) + ": " + open_failure(path);
        break;
    case InputKind::NotRegular:
        look.problem = named(role, path) + " is not a regular file";
        break;
    case InputKind::Unsizable:
        look.problem = "cannot take the size of " + named(role, path);
        break;
    case InputKind::TooLarge:
        look.problem = named(role, path) + " has " + count_of(input.size, "byte") + "; an input has at most " +
                       std::to_string(kLargestInput);
        break;
    }
    return look;
}

std::string read_input_into(InputLook& look, uint8_t* at, bool digest_read) {
    if (look.format != FileFormat::Raw) {
        std::copy(look.converted.begin(), look.converted.end(), at);
        return std::string();
    }
    if (look.memory) {
        std::copy(look.memory, look.memory + look.size, at);
    } else {
        const ReadResult result = read_input(look.path.c_str(), look.examined, at, look.size);
        if (result.outcome != ReadOutcome::Read) return read_failure(look, result, look.size);
    }
    if (digest_read) digest(look, at, look.size);
    return std::string();
}

}  // namespace vantrel
