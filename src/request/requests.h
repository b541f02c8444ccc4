// The request model: what each job (pack, info, unpack, diff, verify, edit) is
// asked to do, as plain structs that every front end fills through the one
// option reader (option_reader.h). Nothing here reads or prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/byte_range.h"
#include "format/firmware_input.h"
#include "format/flash_layout.h"
#include "format/image_file_kind.h"
#include "format/record_text.h"
#include "request/options.h"

namespace vantrel {

enum class ImageCommand {
    Pack,
    Info,
    Unpack,
    Diff,
    Verify,
    Convert,  // an image turned into binary, Intel HEX or S-records (the library's)
    Edit,     // an image's parts changed and packed again
    Apply,    // records laid over an image
    Layout,   // the flash described for the programs' links: regions, defines, variables
    ShowHelp,  // `help_topic` says which text
    ShowVersion,
    UsageError,  // `error` says what is wrong, `help_topic` where to look
};

// An input's format as the command line gives it: named by its format option,
// or (auto, the default) told by the file's content.
struct FormatChoice {
    bool named = false;
    FileFormat format = FileFormat::Raw;  // when named
};

// An input with its format, load address and status, as given: a file, or
// bytes already in memory (the page, a library caller), which `path` then
// names in messages.
struct PackedInput {
    bool given = false;  // the file option was on the command line
    std::string path;
    bool in_memory = false;
    const uint8_t* bytes = nullptr;  // when in_memory: the caller's, outliving the job
    size_t size = 0;
    FormatChoice format;
    bool address_given = false;  // without it the address must come from an ELF or Intel HEX file
    uint32_t load_address = 0;
    // edit: the address the part had in the image, taken when neither the
    // option nor the file gives one.
    bool kept_address_given = false;
    uint32_t kept_address = 0;
    uint8_t status = 1;  // the status argument, 0 to 255
    bool status_given = false;  // by its option, not the default
    bool from_image = false;    // edit: the part the image holds, not a file the request gave
};

// An image a command reads given as bytes in memory rather than as the file
// its name names: the caller's, outliving the job.
struct MemoryImage {
    bool given = false;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

struct PackOptions {
    std::string output;
    // --format, else told by the output's extension: Raw (the image's bytes),
    // or records that carry their addresses, IntelHex or SRecord.
    FileFormat format = FileFormat::Raw;
    bool format_given = false;                   // by --format, not by the output's name
    uint32_t base = kDefaultRecordBase;          // --base: the address of the image's first byte in records
    bool base_given = false;
    bool flash_size_given = false;
    uint64_t flash_size = 0;  // --flash-size: the image may be no larger
    bool pad_given = false;
    uint64_t pad_to = 0;  // --pad-to: the image is filled with 0xFF up to this size
    bool omit_erased = false;  // --omit-erased: records leave out sectors all 0xFF
    // S-records: the address bytes the output's name asks for, 2 (*.s19),
    // 3 (*.s28) or 4.
    unsigned srecord_address_bytes = 4;
    // --only: the parts whose sectors alone are written (verify: compared),
    // as bits 1 << InputSlot; 0 for the whole image.
    unsigned only = 0;
    // A partial image, as its job settles it: only these stretches of the
    // image go into the output's records.
    bool partial = false;
    std::vector<ByteRange> written;
    PackedInput boot2;    // its file and format: boot2 has no address or status
    PackedInput app1;
    PackedInput app2;   // given: two-program mode
    PackedInput third;  // given only with app2; without it the third image is empty
    bool dry_run = false;
    // --check-options: the options judged alone, as far as they can be
    // without the inputs (pack_plan.h's check_pack_options); nothing is opened.
    bool check_options = false;
    bool json = false;
    // --provenance: the statement's file, and the request's words as given,
    // which it records.
    std::string provenance;
    std::vector<std::string> arguments;
};

// The output name that puts an image on standard output (a file of that
// name is "./-").
constexpr char kStandardOutputName[] = "-";
inline bool to_standard_output(const PackOptions& options) {
    return options.output == kStandardOutputName;
}

// info and unpack: one image, and for unpack the directory to write into.
struct InspectOptions {
    std::string image;     // its path, or the name of the bytes in `memory`
    MemoryImage memory;
    std::string directory;
    std::string svg;       // info --svg FILE: the map drawn as SVG
    ImageReading reading;  // --image-format and --base
    bool json = false;
    // --digest: each image's identity, a line each, for `image` and then
    // every one in `more_images` (which only --digest may be given).
    bool digest = false;
    std::vector<std::string> more_images;
};

// diff: the two images, A and B, both read as --image-format and --base say;
// with --changed, the sectors where B differs written as records by
// `changed`'s output options (its --base then the output's).
struct DiffOptions {
    std::string image_a;
    std::string image_b;
    MemoryImage memory_a, memory_b;
    ImageReading reading;
    bool json = false;
    bool changed_given = false;
    PackOptions changed;
};

// verify: the image, and pack's inputs that should give it (no output).
struct VerifyOptions {
    std::string image;
    MemoryImage memory;
    ImageReading reading;
    PackOptions inputs;
    bool json = false;
};

// convert: one image, read as info reads it, given out in the form pack's
// output options (`output`'s name, --format, --base, --omit-erased) ask for.
struct ConvertOptions {
    std::string image;
    MemoryImage memory;
    ImageReading reading;  // --image-format (its --base is the output's)
    PackOptions output;  // only the output's fields
};

// edit: one image, and what to change in it. `changes` holds the output's
// options as pack takes them and the parts given anew (a file given, an
// address or status given); every part it does not name stays as the image
// holds it.
struct EditOptions {
    std::string image;
    MemoryImage memory;
    ImageReading reading;  // --image-format (its --base is the output's)
    PackOptions changes;
    bool no_app2 = false;  // --no-app2: APP2 and the third image taken out
};

// apply: the records of CHANGES laid over BASE, as a device that holds BASE
// holds them once they are programmed. --base is the address of BASE's byte
// 0 (a binary BASE; records tell their own) and of the output's records.
struct ApplyOptions {
    std::string base_image;
    std::string changes;
    MemoryImage memory_base, memory_changes;
    ImageReading reading;
    PackOptions output;
    bool grow = false;  // records past BASE's end make the image longer
};

// layout: where APP2 and the third image start and how much room each part
// has, and the files to write; nothing is read.
struct LayoutOptions {
    FlashLayoutInput places;
    std::string linker_script;  // --linker-script, "" when not given
    std::string header;         // --header
    std::string cmake;          // --cmake
};

struct ImageOptions {
    ImageCommand command = ImageCommand::UsageError;
    PackOptions pack;
    InspectOptions inspect;
    DiffOptions diff;
    VerifyOptions verify;
    ConvertOptions convert;
    EditOptions edit;
    ApplyOptions apply;
    LayoutOptions layout;
    std::string help_topic;  // "" (the whole program) or a subcommand's name
    std::string error;
    const OptionRow* error_option = nullptr;  // the option the error stands at, when one does
};

}  // namespace vantrel
