// vantrel_image's command line: the subcommand and its options read into a
// plain struct; every mistake becomes one usage error. Nothing is printed here.
#pragma once

#include <cstdint>
#include <string>

#include "format/firmware_input.h"

enum class ImageCommand {
    Pack,
    Info,
    Unpack,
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

struct PackOptions {
    std::string output;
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
    bool json = false;
};

struct ImageOptions {
    ImageCommand command = ImageCommand::UsageError;
    PackOptions pack;
    InspectOptions inspect;
    std::string help_topic;  // "" (the whole program), "pack", "info" or "unpack"
    std::string error;
};

// --help (or -h) anywhere, then --version, win over every other word on the
// line; `help SUBCOMMAND` is the same as `SUBCOMMAND --help`. Options take
// their value as the next word or after "=" (short ones also attached: -oOUT);
// "--" ends the options. A value for a file that is itself an option (--app1
// --app1-addr ...) is refused: write --app1=--name for a file of that name.
ImageOptions parse_image_options(int argc, const char* const argv[]);
