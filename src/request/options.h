// The one table of options: every option of vantrel_image's subcommands and of
// vantrel_image_info, with the value it takes, the commands that take it, its
// help line and the words a page's field uses for it. Readers, help texts and
// messages all look here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

enum class OptionId {
    Output,
    Boot2,
    Boot2Format,
    App1,
    App1Addr,
    App1Status,
    App1Format,
    App1Size,
    App2,
    App2Addr,
    App2Status,
    App2Format,
    App2Size,
    Third,
    ThirdAddr,
    ThirdFormat,
    ThirdSize,
    NoApp2,
    Only,
    Format,
    Base,
    ImageFormat,
    FlashSize,
    PadTo,
    OmitErased,
    Directory,
    Extract,
    Svg,
    Digest,
    Changed,
    LinkerScript,
    Header,
    CMakeFile,
    Grow,
    DryRun,
    Provenance,
    CheckOptions,
    Json,
    Help,
    Version,
};
constexpr size_t kOptionCount = static_cast<size_t>(OptionId::Version) + 1;

// What an option's value is read as.
enum class ValueKind { None, File, Directory, Address, Status, Format, OutputFormat, ImageFormat, Size, Part };

// The commands an option belongs to, as bits: vantrel_image's subcommands and
// vantrel_image_info (the inspector).
// Convert is the library's: an image given out as binary, Intel HEX or S-records.
// Edit changes an image's parts and packs them again; apply lays records
// over an image; layout describes the flash for the programs' links.
constexpr unsigned kPackCommand = 1, kInfoCommand = 2, kUnpackCommand = 4, kDiffCommand = 8, kVerifyCommand = 16,
                   kInspectorCommand = 32, kConvertCommand = 64, kEditCommand = 128,
                   kApplyCommand = 256, kLayoutCommand = 512;

// Whose words a message uses for an option: the command line's ("--app1-addr")
// or a page's field labels ("APP1 address").
enum class Wording { CommandLine, Page };

struct OptionRow {
    OptionId id;
    const char* name;  // the long form, "--output"
    char letter;       // the short form's letter ('o' for -o), or 0
    ValueKind value;
    unsigned commands;
    const char* value_name;  // the value in a synopsis: "FILE", "ADDR"; "" for a flag
    const char* help;        // one line: what the option does
    const char* field;       // what a page's field for it is called
};

const OptionRow& option_row(OptionId id);

// The option of a long name ("--json") or a letter ('h'); null when none has it.
const OptionRow* find_long_option(const std::string& name);
const OptionRow* find_short_option(char letter);

// The rows that `command` (one of the bits above) takes, in table order.
std::vector<const OptionRow*> options_of(unsigned command);

// How a message names the option: "--app1-addr" or "APP1 address".
std::string option_word(OptionId id, Wording wording);

// The word for what an option's value is, as the library's option table and
// the generated files name it: "none" (a flag), "file", "directory",
// "address", "status", "format", "output-format", "image-format", "size",
// "part".
const char* value_kind_word(ValueKind kind);

// The words an option's value may be, space-separated, for the options whose
// value is one of a list: "auto raw elf ihex srec" for an input's format,
// "bin ihex srec" for the output's, "bin ihex srec auto" for an image's,
// "boot2 app1 app2 third" for a part; "" for the others: the keywords of
// value_choices below, in its order.
const char* option_choices(const OptionRow& row);
// The same for a kind of value.
const char* value_kind_choices(ValueKind kind);

// "-o, --output OUT  the image to write": the option's line of a help text.
std::string option_help_line(const OptionRow& row);

// vantrel_image's subcommands, in the order its help lists them.
struct CommandName {
    unsigned command;  // its bit
    const char* name;  // "pack"
};
const std::vector<CommandName>& subcommand_names();

// One word a value of a kind may be ("auto", "ihex"), and how a page's menu
// says it ("automatic (by content)", "Intel HEX"). Empty for a kind whose
// values are no list (a file, a number).
struct ValueChoice {
    const char* keyword;
    const char* label;
};
std::vector<ValueChoice> value_choices(ValueKind kind);
// Whether a kind's values are one of value_choices' list.
bool listed_kind(ValueKind kind);

// What a usage line needs to know of an option: the option it describes
// (--app1-addr describes --app1, --third stands with --app2) in `command`,
// or its own id when none, and whether `command` needs it given.
OptionId option_owner(OptionId id, unsigned command);
bool option_required(OptionId id, unsigned command);

}  // namespace vantrel
