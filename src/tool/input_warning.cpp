// The warning for an input that is a linker's file (an ELF executable, an
// Intel HEX file): the packer stores it byte for byte, and says so on stderr.
#include "tool/input_warning.h"

#include <cstdio>

#include "format/firmware_input.h"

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

}  // namespace

std::string linker_file_warning(const char* path, const uint8_t* data, size_t size) {
    const Recognition seen = recognise_input(data, size);
    if (seen.verdict != InputVerdict::Program || seen.format == InputFormat::Raw) return "";
    const InputFormat format = seen.format;
    const std::string name = path;
    const bool elf = format == InputFormat::Elf;
    return "vantrel_bootloader2_tool: warning: " + name + " is " + (elf ? "an ELF executable" : "an Intel HEX file") +
           "; it is stored byte for byte, not as the program it holds. Pack it with 'vantrel_image pack', which reads " +
           (elf ? "ELF" : "Intel HEX") + " files, or convert it first: 'objcopy " + (elf ? "" : "-I ihex ") +
           "-O binary " + name + " " + binary_name(name) + "'";
}

void warn_if_linker_file(const char* path, const uint8_t* data, size_t size) {
    const std::string warning = linker_file_warning(path, data, size);
    if (warning.empty()) return;
    // The console's lines so far come first where both go to one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", warning.c_str());
}
