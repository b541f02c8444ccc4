// vantrel_image's command line: the subcommand and its options read into a
// plain struct; every mistake becomes one usage error. Nothing is printed here.
#pragma once

#include <cstdint>
#include <string>

#include "format/firmware_input.h"
#include "format/record_text.h"

enum class ImageCommand {
    Pack,
    Info,
    Unpack,
    Diff,
    Verify,
    ShowHelp,  // `help_topic` says which text
    ShowVersion,
    UsageError,  // `error` says what is wrong, `help_topic` where to look
};

// An input's format as the command line gives it: named by its format option,
// or (auto, the default) told by the file's content.
struct FormatChoice {
    bool named = false;
    InputFormat format = InputFormat::Raw;  // when named
};

// An input file with its format, load address and status, as given.
struct PackedInput {
    bool given = false;  // the file option was on the command line
    std::string path;
    FormatChoice format;
    bool address_given = false;  // without it the address must come from an ELF or Intel HEX file
    uint32_t load_address = 0;
    uint8_t status = 1;  // the status argument, 0 to 255
};

// What pack writes: the image's bytes, or text records that carry their
// addresses.
enum class OutputFormat { Binary, IntelHex, SRecord };

struct PackOptions {
    std::string output;
    OutputFormat format = OutputFormat::Binary;  // --format, else told by the output's extension
    uint32_t base = kDefaultRecordBase;          // --base: the address of the image's first byte in records
    bool flash_size_given = false;
    uint64_t flash_size = 0;  // --flash-size: the image may be no larger
    bool pad_given = false;
    uint64_t pad_to = 0;  // --pad-to: the image is filled with 0xFF up to this size
    std::string boot2;
    FormatChoice boot2_format;
    PackedInput app1;
    PackedInput app2;   // given: two-program mode
    PackedInput third;  // given only with app2; without it the third image is empty
    bool dry_run = false;
    bool json = false;
};

// info and unpack: one image, and for unpack the directory to write into.
struct InspectOptions {
    std::string image;
    std::string directory;
    std::string svg;  // info --svg FILE: the map drawn as SVG
    bool has_base = false;  // --base: byte 0 of an image given as Intel HEX or S-records
    uint32_t base = 0;
    bool json = false;
};

// diff: the two images, A and B.
struct DiffOptions {
    std::string image_a;
    std::string image_b;
    bool json = false;
};

// verify: the image, and pack's inputs that should give it (no output).
struct VerifyOptions {
    std::string image;
    PackOptions inputs;
    bool json = false;
};

struct ImageOptions {
    ImageCommand command = ImageCommand::UsageError;
    PackOptions pack;
    InspectOptions inspect;
    DiffOptions diff;
    VerifyOptions verify;
    std::string help_topic;  // "" (the whole program) or a subcommand's name
    std::string error;
};

// "bin", "ihex" or "srec", the values of --format; false for anything else.
bool output_format_named(const std::string& name, OutputFormat* format);

// The format an output's name asks for when --format is not given: ".hex" and
// ".ihex" Intel HEX; ".srec", ".s19", ".s28", ".s37" and ".mot" S-record, in
// either case; anything else binary.
OutputFormat output_format_of_name(const std::string& path);

// --help (or -h) anywhere, then --version, win over every other word on the
// line; `help SUBCOMMAND` is the same as `SUBCOMMAND --help`. Options take
// their value as the next word or after "=" (short ones also attached: -oOUT);
// "--" ends the options. A value for a file that is itself an option (--app1
// --app1-addr ...) is refused: write --app1=--name for a file of that name.
ImageOptions parse_image_options(int argc, const char* const argv[]);
