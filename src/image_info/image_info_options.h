// The inspector's command line: [--json] [--extract DIR] [--base ADDR] IMAGE, --help and
// --version, read into a plain struct; nothing is printed here.
#pragma once

#include <cstdint>
#include <string>

enum class InfoAction {
    Inspect,
    ShowHelp,
    ShowVersion,
    UsageError,  // `error` says what is wrong
};

struct InfoOptions {
    InfoAction action = InfoAction::Inspect;
    bool json = false;
    bool extract = false;
    std::string extract_dir;
    bool has_base = false;  // --base ADDR: byte 0 of an image given as Intel HEX or S-records
    uint32_t base = 0;
    std::string image;
    std::string error;
};

// Options and the image may come in any order; "--" ends the options, and
// --extract and --base take their value as the next argument or after "=".
// --help, then --version, win over everything else on the line.
InfoOptions parse_info_options(int argc, const char* const argv[]);
