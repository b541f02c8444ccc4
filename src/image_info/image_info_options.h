// The inspector's command line: [--json] [--extract DIR] IMAGE, --help and
// --version, read into a plain struct; nothing is printed here.
#pragma once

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
    std::string image;
    std::string error;
};

// Options and the image may come in any order; "--" ends the options, and
// --extract takes its directory as the next argument or after "=".
// --help, then --version, win over everything else on the line.
InfoOptions parse_info_options(int argc, const char* const argv[]);
