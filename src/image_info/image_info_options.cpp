// The inspector's command line: [--json] [--extract DIR] [--base ADDR] IMAGE, --help and
// --version, read into a plain struct; nothing is printed here.
#include "image_info/image_info_options.h"

#include <cstring>

#include "report/image_number.h"
#include "support/nearest_name.h"

namespace {

// Turns the argument list into one InfoOptions in a single pass from left to right. Mistakes do
// not stop the pass: the first is kept in the error field and reading goes on, so that a later
// --help or --version is still seen. The action is chosen only after the last argument.
constexpr char kExtractOption[] = "--extract";
// The forms ending in "=" are matched as prefixes, so the value is whatever follows them, even
// nothing.
constexpr char kExtractWithValue[] = "--extract=";
constexpr char kBaseOption[] = "--base";
constexpr char kBaseWithValue[] = "--base=";

// Keeps the first message; later ones are often consequences of it.
void usage_error(InfoOptions& options, const std::string& message) {
    if (options.error.empty()) options.error = message;
}

// "unknown option --jsno; did you mean --json?": the option as written,
// without a value after "=", and the nearest one the inspector has.
std::string unknown_option(const std::string& arg) {
    // Without "=", find gives npos and substr keeps the whole argument.
    const std::string option = arg.substr(0, arg.find('='));
    const std::string nearest = nearest_name(option, {"--json", kExtractOption, kBaseOption, "--help", "--version"});
    return "unknown option " + option + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
}

}  // namespace

// Argument 0, the program's name, is skipped. An option given twice keeps its last value, while a
// second image is an error.
InfoOptions parse_info_options(int argc, const char* const argv[]) {
    InfoOptions options;
    bool help = false, version = false, options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is too short to be an option and is taken as the image path; after "--" even
        // "--json" is a path.
        const bool is_option = !options_ended && arg.size() > 1 && arg[0] == '-';
        if (!is_option) {
            if (options.image.empty() && !arg.empty())
                options.image = arg;
            else if (arg.empty())
                usage_error(options, "the image path is empty");
            else
                usage_error(options, "more than one image given: " + options.image + " and " + arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == kBaseOption || arg.compare(0, std::strlen(kBaseWithValue), kBaseWithValue) == 0) {
            std::string value;
            if (arg == kBaseOption) {
                // The next argument is taken as the value whatever it looks like, so only the end
                // of the line counts as a missing one.
                if (i + 1 >= argc) {
                    usage_error(options, "--base needs an address");
                    continue;
                }
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen(kBaseWithValue));
            }
            const ParsedNumber base = parse_address(value);
            if (!base.ok) {
                usage_error(options, "--base '" + value + "' " + base.problem);
                continue;
            }
            // Reached only with an address that parsed; has_base tells a given address 0 from
            // none.
            options.has_base = true;
            options.base = base.value;
        } else if (arg == kExtractOption || arg.compare(0, std::strlen(kExtractWithValue), kExtractWithValue) == 0) {
            std::string dir;
            if (arg == kExtractOption) {
                if (i + 1 >= argc) {
                    usage_error(options, "--extract needs a directory");
                    continue;
                }
                dir = argv[++i];
            } else {
                dir = arg.substr(std::strlen(kExtractWithValue));
            }
            if (dir.empty()) usage_error(options, "--extract needs a directory");
            options.extract = true;
            options.extract_dir = dir;
        } else {
            usage_error(options, unknown_option(arg));
        }
    }
    // Checked last so that an earlier, more specific mistake keeps its place as the message shown.
    if (options.image.empty()) usage_error(options, "no image given");

    // Help and version are tested before the error, so "--help" alone works although no image was
    // given.
    if (help)
        options.action = InfoAction::ShowHelp;
    else if (version)
        options.action = InfoAction::ShowVersion;
    else if (!options.error.empty())
        options.action = InfoAction::UsageError;
    return options;
}
