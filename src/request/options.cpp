// The one table of options: every option of vantrel_image's subcommands and of
// vantrel_image_info, with its value, commands, help line and field words.
#include "request/options.h"

#include "format/file_format.h"

namespace vantrel {

namespace {

constexpr unsigned kEvery = kPackCommand | kInfoCommand | kUnpackCommand | kDiffCommand | kVerifyCommand;
// The inputs of pack, which verify takes too.
constexpr unsigned kPackInputs = kPackCommand | kVerifyCommand;
// What reads a download image.
constexpr unsigned kReadsImages = kInfoCommand | kUnpackCommand | kDiffCommand | kVerifyCommand | kInspectorCommand;
// What every program takes.
constexpr unsigned kAnywhere = kEvery | kInspectorCommand;

const OptionRow kOptions[] = {
    {OptionId::Output, "--output", 'o', ValueKind::File, kPackCommand | kConvertCommand, "OUT",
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
    {OptionId::App2, "--app2", 0, ValueKind::File, kPackInputs, "FILE", "the second program: packs two programs",
     "APP2"},
    {OptionId::App2Addr, "--app2-addr", 0, ValueKind::Address, kPackInputs, "ADDR", "APP2's load address",
     "APP2 address"},
    {OptionId::App2Status, "--app2-status", 0, ValueKind::Status, kPackInputs, "N", "APP2's status (default 1)",
     "APP2 status"},
    {OptionId::App2Format, "--app2-format", 0, ValueKind::Format, kPackInputs, "F", "how to read APP2", "APP2 format"},
    {OptionId::Third, "--third", 0, ValueKind::File, kPackInputs, "FILE", "the third image, after APP2 (needs --app2)",
     "third image"},
    {OptionId::ThirdAddr, "--third-addr", 0, ValueKind::Address, kPackInputs, "ADDR", "the third image's load address",
     "third image address"},
    {OptionId::ThirdFormat, "--third-format", 0, ValueKind::Format, kPackInputs, "F", "how to read the third image",
     "third image format"},
    {OptionId::Format, "--format", 0, ValueKind::OutputFormat, kPackCommand | kConvertCommand, "bin|ihex|srec",
     "the output's format (default: from its name, else bin)", "output format"},
    {OptionId::Base, "--base", 0, ValueKind::Address, kEvery | kInspectorCommand | kConvertCommand, "ADDR",
     "the address of the image's first byte in Intel HEX or S-records", "base address"},
    {OptionId::ImageFormat, "--image-format", 0, ValueKind::ImageFormat, kReadsImages, "F",
     "how to read the image: bin, ihex, srec or auto (by content)", "image format"},
    {OptionId::FlashSize, "--flash-size", 0, ValueKind::Size, kPackCommand, "SIZE",
     "refuse an image larger than the flash", "flash size"},
    {OptionId::PadTo, "--pad-to", 0, ValueKind::Size, kPackCommand, "SIZE", "fill the image with 0xFF up to SIZE",
     "pad to"},
    {OptionId::OmitErased, "--omit-erased", 0, ValueKind::None, kPackCommand | kConvertCommand, "",
     "leave out sectors all 0xFF from records: the flash must be erased first", "leave out erased sectors"},
    {OptionId::Directory, "--directory", 'd', ValueKind::Directory, kUnpackCommand, "DIR",
     "the directory to write the parts into", "folder"},
    {OptionId::Extract, "--extract", 0, ValueKind::Directory, kInspectorCommand, "DIR",
     "write the image's parts into DIR", "folder"},
    {OptionId::Svg, "--svg", 0, ValueKind::File, kInfoCommand, "FILE", "also draw the image's map as SVG into FILE",
     "map file"},
    {OptionId::DryRun, "--dry-run", 0, ValueKind::None, kPackCommand, "", "do everything but write the image",
     "dry run"},
    {OptionId::Json, "--json", 0, ValueKind::None, kAnywhere, "", "print the result as one JSON object", "JSON"},
    {OptionId::Help, "--help", 'h', ValueKind::None, kAnywhere, "", "show the help", "help"},
    {OptionId::Version, "--version", 0, ValueKind::None, kAnywhere, "", "show the version", "version"},
};

static_assert(sizeof kOptions / sizeof kOptions[0] == kOptionCount, "every option has its row");

}  // namespace

const char* option_choices(const OptionRow& row) {
    // Made once, from the formats' keywords: the lists never change.
    static const std::string input = [] {
        std::string words = "auto";
        for (FileFormat format : {FileFormat::Raw, FileFormat::Elf, FileFormat::IntelHex, FileFormat::SRecord})
            words += std::string(" ") + file_format_keyword(format);
        return words;
    }();
    static const std::string output = [] {
        std::string words;
        for (FileFormat format : {FileFormat::Raw, FileFormat::IntelHex, FileFormat::SRecord})
            words += std::string(words.empty() ? "" : " ") + output_format_keyword(format);
        return words;
    }();
    static const std::string image = output + " auto";
    switch (row.value) {
    case ValueKind::Format:
        return input.c_str();
    case ValueKind::OutputFormat:
        return output.c_str();
    case ValueKind::ImageFormat:
        return image.c_str();
    default:
        return "";
    }
}

const OptionRow& option_row(OptionId id) {
    for (const OptionRow& row : kOptions)
        if (row.id == id) return row;
    return kOptions[0];  // every id has its row
}

const OptionRow* find_long_option(const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

const OptionRow* find_short_option(char letter) {
    for (const OptionRow& row : kOptions)
        if (row.letter != 0 && row.letter == letter) return &row;
    return nullptr;
}

std::vector<const OptionRow*> options_of(unsigned command) {
    std::vector<const OptionRow*> rows;
    for (const OptionRow& row : kOptions)
        if (row.commands & command) rows.push_back(&row);
    return rows;
}

std::string option_word(OptionId id, Wording wording) {
    const OptionRow& row = option_row(id);
    return wording == Wording::Page ? row.field : row.name;
}

std::string option_help_line(const OptionRow& row) {
    std::string head = "  ";
    if (row.letter != 0) head += std::string("-") + row.letter + ", ";
    head += row.name;
    if (row.value_name[0] != '\0') head += std::string(" ") + row.value_name;
    // The help lines start in one column, which every head leaves room for.
    constexpr size_t kColumn = 28;
    return head + std::string(head.size() + 2 > kColumn ? 2 : kColumn - head.size(), ' ') + row.help + "\n";
}

}  // namespace vantrel
