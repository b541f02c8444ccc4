// The warning for an input that is a linker's file (an ELF, Intel HEX or
// S-record file): the packer stores it byte for byte, and says so on stderr.
#include "tool/input_warning.h"

#include <cstdio>

#include "format/firmware_input.h"
#include "tool/binfile.h"

namespace vantrel {

namespace {

// Where the converted bytes could go: the name with its extension replaced
// by ".bin" ("app1.elf" gives "app1.bin"), or ".bin" added where that would
// name the file itself.
std::string binary_name(const std::string& path) {
    const size_t name_start = path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1;
    const size_t dot = path.rfind('.');
    std::string stem = dot != std::string::npos && dot > name_start ? path.substr(0, dot) : path;
    std::string converted = stem + ".bin";
    return converted == path ? path + ".bin" : converted;
}

// What objcopy must be told of the file it reads: it knows ELF by itself, a
// text format only when it is named, by the keyword this tool names it with.
std::string objcopy_input_option(FileFormat format) {
    return is_record_format(format) ? std::string("-I ") + file_format_keyword(format) + " " : std::string();
}

}  // namespace

std::string linker_file_warning(const char* path, const uint8_t* head, size_t size) {
    // A file's first bytes are judged as if they were all of it, as the
    // format library does wherever only the start of a file is at hand.
    const Recognition seen = recognise_input(head, size);
    if (seen.verdict != InputVerdict::Program || seen.format == FileFormat::Raw) return "";
    const std::string format = file_format_name(seen.format);
    const std::string name = path;
    return "vantrel_bootloader2_tool: warning: " + name + " is " + file_format_article(seen.format) +
           "; it is stored byte for byte, not as the program it holds. Pack it with 'vantrel_image pack', "
           "which reads " + format + " files, or convert it first: 'objcopy " + objcopy_input_option(seen.format) +
           "-O binary " + name + " " + binary_name(name) + "'";
}

void warn_if_linker_file(const char* path) {
    uint8_t head[kRecognitionHead];
    const size_t size = read_head(path, head, sizeof head);
    const std::string warning = linker_file_warning(path, head, size);
    if (warning.empty()) return;
    // The console's lines so far come first where both go to one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", warning.c_str());
}

}  // namespace vantrel
