// The one table of options: every option of vantrel_image's subcommands and of
// vantrel_image_info, with its value, commands, help line and field words.
#include "request/options.h"

#include <array>

#include "format/file_format.h"

namespace vantrel {

namespace {

// Seven subcommands' bits. kLayoutCommand is left out on purpose of use: a row that layout takes
// as well has to add that bit itself, as --help and --version do, while --json, built on the same
// mask, stays unknown to layout.
constexpr unsigned kEvery =
    kPackCommand | kInfoCommand | kUnpackCommand | kDiffCommand | kVerifyCommand | kEditCommand | kApplyCommand;
// The inputs of pack, which verify takes too, and edit as the parts it replaces.
constexpr unsigned kPackInputs = kPackCommand | kVerifyCommand | kEditCommand;
// What writes an image: pack, edit, and the library's convert.
constexpr unsigned kWritesImages = kPackCommand | kEditCommand | kConvertCommand | kApplyCommand;
// What reads a download image.
constexpr unsigned kReadsImages =
    kInfoCommand | kUnpackCommand | kDiffCommand | kVerifyCommand | kInspectorCommand | kEditCommand | kApplyCommand;
// What every program takes.
constexpr unsigned kAnywhere = kEvery | kInspectorCommand;
// What layout takes beside its own: where APP2 and the third image start,
// the flash's size.
constexpr unsigned kPlaces = kPackInputs | kLayoutCommand;

// A row holds the id, the long name with its dashes, the short letter (0 for none), the kind of
// value, the mask of commands that take it, the value's name in the help, the help text and the
// page's field words. Flags have ValueKind::None and an empty value name, not a null one, since
// option_help_line reads its first character. Rows are found by id or name, so they need not
// follow the enum's order, but options_of hands them out in the order written here.
const OptionRow kOptions[] = {
    {OptionId::Output, "--output", 'o', ValueKind::File, kWritesImages, "OUT",
     "the image to write (- for standard output); its name picks the format", "output name"},
    {OptionId::Boot2, "--boot2", 0, ValueKind::File, kPackInputs, "FILE", "the second-stage bootloader, placed at 0x0",
     "boot2"},
    {OptionId::Boot2Format, "--boot2-format", 0, ValueKind::Format, kPackInputs, "F",
     "how to read boot2: auto (by content), raw, elf, ihex or srec", "boot2 format"},
    {OptionId::App1, "--app1", 0, ValueKind::File, kPackInputs, "FILE", "the first program, placed at 0x3000", "APP1"},
    {OptionId::App1Addr, "--app1-addr", 0, ValueKind::Address, kPackInputs, "ADDR",
     "APP1's load address (default: an ELF, Intel HEX or S-record file's own)", "APP1 address"},
    {OptionId::App1Status, "--app1-status", 0, ValueKind::Status, kPackInputs, "N",
     "APP1's status, 0 to 255 (default 1)", "APP1 status"},
    {OptionId::App1Format, "--app1-format", 0, ValueKind::Format, kPackInputs, "F",
     "how to read APP1, as --boot2-format", "APP1 format"},
    {OptionId::App1Size, "--app1-size", 0, ValueKind::Size, kLayoutCommand, "SIZE",
     "APP1's region, from 0x11003000 (default: up to APP2, or the flash's end)", "APP1 size"},
    {OptionId::App2, "--app2", 0, ValueKind::File, kPackInputs, "FILE", "the second program: packs two programs",
     "APP2"},
    {OptionId::App2Addr, "--app2-addr", 0, ValueKind::Address, kPlaces, "ADDR", "APP2's load address",
     "APP2 address"},
    {OptionId::App2Status, "--app2-status", 0, ValueKind::Status, kPackInputs, "N", "APP2's status (default 1)",
     "APP2 status"},
    {OptionId::App2Format, "--app2-format", 0, ValueKind::Format, kPackInputs, "F", "how to read APP2", "APP2 format"},
    {OptionId::App2Size, "--app2-size", 0, ValueKind::Size, kLayoutCommand, "SIZE",
     "APP2's region (default: up to the third image, or the flash's end)", "APP2 size"},
    {OptionId::Third, "--third", 0, ValueKind::File, kPackInputs, "FILE", "the third image, after APP2 (needs --app2)",
     "third image"},
    {OptionId::ThirdAddr, "--third-addr", 0, ValueKind::Address, kPlaces, "ADDR", "the third image's load address",
     "third image address"},
    {OptionId::ThirdFormat, "--third-format", 0, ValueKind::Format, kPackInputs, "F", "how to read the third image",
     "third image format"},
    {OptionId::ThirdSize, "--third-size", 0, ValueKind::Size, kLayoutCommand, "SIZE",
     "the third image's region (default: up to the flash's end)", "third image size"},
    {OptionId::NoApp2, "--no-app2", 0, ValueKind::None, kEditCommand, "",
     "take APP2 and the third image out: one program", "one program only"},
    {OptionId::Only, "--only", 0, ValueKind::Part, kPackCommand | kEditCommand | kVerifyCommand, "PART",
     "only PART's sectors and the boot message's (verify: compare only them): boot2, app1, app2, third; "
     "repeatable",
     "only these parts"},
    {OptionId::Format, "--format", 0, ValueKind::OutputFormat, kWritesImages | kDiffCommand, "bin|ihex|srec",
     "the output's format (default: from its name, else bin)", "output format"},
    {OptionId::Base, "--base", 0, ValueKind::Address, kEvery | kInspectorCommand | kConvertCommand, "ADDR",
     "the address of the image's first byte in Intel HEX or S-records", "base address"},
    {OptionId::ImageFormat, "--image-format", 0, ValueKind::ImageFormat, kReadsImages | kConvertCommand, "F",
     "how to read the image: bin, ihex, srec or auto (by content)", "image format"},
    {OptionId::FlashSize, "--flash-size", 0, ValueKind::Size, kPackCommand | kEditCommand | kLayoutCommand, "SIZE",
     "refuse an image larger than the flash (layout: where the last region ends; default 16M)", "flash size"},
    {OptionId::PadTo, "--pad-to", 0, ValueKind::Size, kPackCommand | kEditCommand, "SIZE", "fill the image with 0xFF up to SIZE",
     "pad to"},
    {OptionId::OmitErased, "--omit-erased", 0, ValueKind::None, kWritesImages, "",
     "leave out sectors all 0xFF from records: the flash must be erased first", "leave out erased sectors"},
    {OptionId::Directory, "--directory", 'd', ValueKind::Directory, kUnpackCommand, "DIR",
     "the directory to write the parts into", "folder"},
    {OptionId::Extract, "--extract", 0, ValueKind::Directory, kInspectorCommand, "DIR",
     "write the image's parts into DIR", "folder"},
    {OptionId::Svg, "--svg", 0, ValueKind::File, kInfoCommand, "FILE", "also draw the image's map as SVG into FILE",
     "map file"},
    {OptionId::Digest, "--digest", 0, ValueKind::None, kInfoCommand | kInspectorCommand, "",
     "print only each image's SHA-256, CRC-32, size and name, a line each; takes several images",
     "digests only"},
    {OptionId::Changed, "--changed", 0, ValueKind::File, kDiffCommand, "OUT",
     "also write the sectors where B differs from A into OUT as Intel HEX or S-records", "changed sectors file"},
    {OptionId::LinkerScript, "--linker-script", 0, ValueKind::File, kLayoutCommand, "OUT",
     "write the linker-script include: a region and symbols for each part", "linker script"},
    {OptionId::Header, "--header", 0, ValueKind::File, kLayoutCommand, "OUT",
     "write the C header: the same numbers as defines", "C header"},
    {OptionId::CMakeFile, "--cmake", 0, ValueKind::File, kLayoutCommand, "OUT",
     "write the same numbers as CMake variables", "CMake file"},
    {OptionId::Grow, "--grow", 0, ValueKind::None, kApplyCommand, "",
     "let records past BASE's end make the image longer (0xFF between)", "let the image grow"},
    {OptionId::DryRun, "--dry-run", 0, ValueKind::None, kPackCommand | kEditCommand | kApplyCommand, "", "do everything but write the image",
     "dry run"},
    {OptionId::Provenance, "--provenance", 0, ValueKind::File, kPackCommand | kEditCommand, "FILE",
     "also write an in-toto statement of the image's SLSA provenance into FILE", "provenance file"},
    {OptionId::CheckOptions, "--check-options", 0, ValueKind::None, kPackCommand, "",
     "check the options alone and stop, opening no file: what a build can refuse before its inputs exist",
     "check the options only"},
    {OptionId::Json, "--json", 0, ValueKind::None, kAnywhere, "", "print the result as one JSON object", "JSON"},
    {OptionId::Help, "--help", 'h', ValueKind::None, kAnywhere | kLayoutCommand, "", "show the help", "help"},
    {OptionId::Version, "--version", 0, ValueKind::None, kAnywhere | kLayoutCommand, "", "show the version", "version"},
};

// This compares counts alone, so the ids must also be distinct: with one id listed twice and
// another left out the count would still fit, and option_row would answer the absent id with the
// first row.
static_assert(sizeof kOptions / sizeof kOptions[0] == kOptionCount, "every option has its row");

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a kind is added.
const char* value_kind_word(ValueKind kind) {
    switch (kind) {
    case ValueKind::None:
        return "none";
    case ValueKind::File:
        return "file";
    case ValueKind::Directory:
        return "directory";
    case ValueKind::Address:
        return "address";
    case ValueKind::Status:
        return "status";
    case ValueKind::Format:
        return "format";
    case ValueKind::OutputFormat:
        return "output-format";
    case ValueKind::ImageFormat:
        return "image-format";
    case ValueKind::Size:
        return "size";
    case ValueKind::Part:
        return "part";
    }
    // Reached only by a kind that has no case above; the empty string keeps the result usable as
    // text.
    return "";
}

// The choices belong to the kind of value, not to the option, so --boot2-format and --app1-format
// give the same list.
const char* option_choices(const OptionRow& row) {
    return value_kind_choices(row.value);
}

// Gives the keywords of a kind as one text with single spaces between, for example "boot2 app1
// app2 third" for ValueKind::Part. The text lives in a static array, so the pointer stays valid
// after the call and must not be freed.
const char* value_kind_choices(ValueKind kind) {
    // Made once from value_choices: the lists never change.
    static const std::array<std::string, 4> lists = [] {
        // The position of a kind here is the index the switch below uses for it, so both must be
        // changed together, along with the size of the arrays.
        const ValueKind kinds[] = {ValueKind::Format, ValueKind::OutputFormat, ValueKind::ImageFormat,
                                   ValueKind::Part};
        std::array<std::string, 4> words;
        // The space goes in front of a keyword only when the text already holds one: "" becomes
        // "boot2", then "boot2 app1", with no space at either end.
        for (size_t i = 0; i < words.size(); ++i)
            for (const ValueChoice& choice : value_choices(kinds[i]))
                words[i] += (words[i].empty() ? "" : " ") + std::string(choice.keyword);
        return words;
    }();
    // Handing out c_str() is sound because the strings are const and static: nothing reallocates
    // them once the lambda has filled them.
    switch (kind) {
    case ValueKind::Format:
        return lists[0].c_str();
    case ValueKind::OutputFormat:
        return lists[1].c_str();
    case ValueKind::ImageFormat:
        return lists[2].c_str();
    case ValueKind::Part:
        return lists[3].c_str();
    // Kinds without a fixed list, such as addresses and sizes, get an empty text rather than null,
    // so a caller can look at the first character without a null check.
    default:
        return "";
    }
}

// Searches by id instead of indexing with it, which is what lets the table's order be chosen for
// the help. The reference is to the static table and stays valid.
const OptionRow& option_row(OptionId id) {
    for (const OptionRow& row : kOptions)
        if (row.id == id) return row;
    return kOptions[0];  // every id has its row
}

// The name must match whole, dashes included: "--app1" does not find --app1-addr, and
// "--app1=FILE" finds nothing, so the caller has to cut off an attached value first. Null means no
// such option in any command; whether a given command takes the row is for the caller to test with
// its mask.
const OptionRow* find_long_option(const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

// Takes the letter without its dash, 'o' for -o.
const OptionRow* find_short_option(char letter) {
    // Most rows carry 0 for "no letter". Without the first test, a search for the character 0
    // would return --boot2, the first such row.
    for (const OptionRow& row : kOptions)
        if (row.letter != 0 && row.letter == letter) return &row;
    return nullptr;
}

// Collects pointers into the static table, in its order. A mask of several bits gives the rows
// that at least one of those commands takes, each once; a mask of 0 gives an empty list.
std::vector<const OptionRow*> options_of(unsigned command) {
    std::vector<const OptionRow*> rows;
    for (const OptionRow& row : kOptions)
        if (row.commands & command) rows.push_back(&row);
    return rows;
}

// Wording::Page picks the field words, any other wording the long name: App1Addr reads "APP1
// address" or "--app1-addr".
std::string option_word(OptionId id, Wording wording) {
    const OptionRow& row = option_row(id);
    return wording == Wording::Page ? row.field : row.name;
}

// Builds one finished help line, newline included. For --output the head is "  -o, --output OUT",
// 18 characters, so 10 spaces follow and the help text starts at column 28.
std::string option_help_line(const OptionRow& row) {
    std::string head = "  ";
    if (row.letter != 0) head += std::string("-") + row.letter + ", ";
    head += row.name;
    // A flag's value name is empty, and skipping it avoids a stray space that would count towards
    // the head's width.
    if (row.value_name[0] != '\0') head += std::string(" ") + row.value_name;
    // The help lines start in one column, which every head leaves room for.
    constexpr size_t kColumn = 28;
    // The test comes before the subtraction because both sizes are unsigned: a head longer than 28
    // would wrap to a huge count of spaces. Such a head gets two spaces instead and its help
    // starts further right. The widest head now, that of --format, has 24 characters and gets 4.
    return head + std::string(head.size() + 2 > kColumn ? 2 : kColumn - head.size(), ' ') + row.help + "\n";
}

// Pairs each subcommand's bit with the word typed for it. kInspectorCommand and kConvertCommand
// have no entry, so a search of this list by either bit finds nothing.
const std::vector<CommandName>& subcommand_names() {
    static const std::vector<CommandName> names = {
        {kPackCommand, "pack"}, {kInfoCommand, "info"},     {kUnpackCommand, "unpack"},
        {kDiffCommand, "diff"}, {kVerifyCommand, "verify"}, {kEditCommand, "edit"},
        {kApplyCommand, "apply"},   {kLayoutCommand, "layout"},
    };
    return names;
}

namespace {

// The word for telling a file's format by its content, the default of every
// format option that has it.
constexpr char kAutoFormat[] = "auto";

// How a menu says a format: its name, but "raw binary" for raw input and
// "binary" for a raw output.
const char* format_label(FileFormat format, bool output) {
    // Only Raw depends on `output`; the other formats have one name in both directions.
    if (format == FileFormat::Raw) return output ? "binary" : "raw binary";
    return file_format_name(format);
}

}  // namespace

// The kinds whose values come from a fixed list. It has to agree with value_choices, which returns
// nothing for a kind refused here, and with the cases of value_kind_choices: a new listed kind
// needs a change in all three.
bool listed_kind(ValueKind kind) {
    return kind == ValueKind::Format || kind == ValueKind::OutputFormat || kind == ValueKind::ImageFormat ||
           kind == ValueKind::Part;
}

// The single source of the lists: value_kind_choices joins these keywords, so a keyword added here
// appears there too. The order of the result is the order in which the choices are shown.
std::vector<ValueChoice> value_choices(ValueKind kind) {
    std::vector<ValueChoice> choices;
    // The parts in the order of pack's inputs.
    if (kind == ValueKind::Part) return {{"boot2", "boot2"}, {"app1", "APP1"}, {"app2", "APP2"}, {"third", "third image"}};
    if (!listed_kind(kind)) return choices;
    // For an input's format "auto" comes first, whereas for an image's it is added last. An
    // output's list has no "auto", as there is no content yet to tell a format by.
    if (kind == ValueKind::Format) choices.push_back({kAutoFormat, "automatic (by content)"});
    for (FileFormat format : file_formats()) {
        // An input's format has a keyword of its own; an output's or an
        // image's is one an output is written in.
        const char* keyword = kind == ValueKind::Format ? file_format_keyword(format) : output_format_keyword(format);
        // An empty keyword means the format is not offered for this kind, so it is left out. An
        // image's format takes the output labels too: Raw reads "binary" there and "raw binary"
        // only for ValueKind::Format.
        if (keyword[0] != '\0') choices.push_back({keyword, format_label(format, kind != ValueKind::Format)});
    }
    if (kind == ValueKind::ImageFormat) choices.push_back({kAutoFormat, "automatic (by content)"});
    return choices;
}

namespace {

// The options that stand with another in a usage line: given without it,
// each is refused, or it is one the command needs anyway.
const struct {
    // An option has at most one entry, because option_owner stops at the first match.
    OptionId option;
    // The owner may itself be owned: ThirdAddr stands with Third, and Third with App2. Each entry
    // names only the nearest one.
    OptionId owner;
} kOwners[] = {
    {OptionId::Boot2Format, OptionId::Boot2}, {OptionId::App1Addr, OptionId::App1},
    {OptionId::App1Status, OptionId::App1},   {OptionId::App1Format, OptionId::App1},
    {OptionId::App2Addr, OptionId::App2},     {OptionId::App2Status, OptionId::App2},
    {OptionId::App2Format, OptionId::App2},   {OptionId::Third, OptionId::App2},
    {OptionId::ThirdAddr, OptionId::Third},   {OptionId::ThirdFormat, OptionId::Third},
    {OptionId::App2Size, OptionId::App2Addr}, {OptionId::ThirdSize, OptionId::ThirdAddr},
    {OptionId::Format, OptionId::Changed},
};

// What a command refuses to run without: pack and edit their output, pack
// its first two inputs (verify the inputs), unpack its directory.
const struct {
    // Only options are listed. Edit needs an output but neither Boot2 nor App1, since the parts it
    // is not given stay as the image has them.
    OptionId option;
    // A mask of the commands that need the option, which can be narrower than the mask of those
    // that take it: convert takes --output and is not named here.
    unsigned commands;
} kRequired[] = {
    {OptionId::Output, kPackCommand | kEditCommand | kApplyCommand},
    {OptionId::Boot2, kPackCommand | kVerifyCommand},
    {OptionId::App1, kPackCommand | kVerifyCommand},
    {OptionId::Directory, kUnpackCommand},
};

}  // namespace

// Returns the option that `id` stands with under `command`, or `id` itself when it stands alone,
// so comparing the result with `id` tells the two apart. `command` must be a single bit, as the
// edit rule compares it for equality. ThirdAddr gives Third for pack, but itself for layout, which
// does not take --third; App2Size gives App2Addr for layout.
OptionId option_owner(OptionId id, unsigned command) {
    for (const auto& owned : kOwners)
        if (owned.option == id) {
            // edit changes a part's address or status without its file, and
            // the third image of an image that holds APP2: only a format
            // stands with its file there.
            const bool describes_file = option_row(id).value == ValueKind::Format;
            // With edit, App1Addr therefore returns itself while App1Format goes on to return
            // App1.
            if (command == kEditCommand && !describes_file) return id;
            // --format stands with diff's --changed, on its own elsewhere.
            if (!(option_row(owned.owner).commands & command)) return id;
            // One step only: a caller that wants the whole chain from ThirdFormat to App2 has to
            // ask again with Third.
            return owned.owner;
        }
    return id;
}

// Answers from the list alone and does not look at what was given. With several bits in `command`
// it is true as soon as one of those commands needs the option.
bool option_required(OptionId id, unsigned command) {
    for (const auto& required : kRequired)
        if (required.option == id && (required.commands & command)) return true;
    return false;
}

}  // namespace vantrel
