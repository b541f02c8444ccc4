// Response files: "@FILE" among vantrel_image's or vantrel_image_info's
// arguments stands for the words FILE holds, split as GCC splits them, so that
// a script can keep a long command line in a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// Splits `text` into words at blanks and line ends. A backslash takes the
// next character as it is; single or double quotes take what they enclose
// (blanks included, '' an empty word); a backslash works inside them too.
std::vector<std::string> split_response_text(const std::string& text);

// Reads the response file `path` into `text`, or says why it cannot in
// `error` (without the path).
using ResponseReader = std::function<bool(const std::string& path, std::string* text, std::string* error)>;

// The deepest nesting of response files naming response files.
constexpr int kResponseNesting = 16;

// `words` with every "@FILE" replaced by the words FILE holds, themselves
// expanded in turn; words after a "--" stay as they are (a file named
// "@x"). False with `error` set for a file that cannot be read (named) or a
// nesting deeper than kResponseNesting.
bool expand_response_files(const std::vector<std::string>& words, const ResponseReader& read,
                           std::vector<std::string>* expanded, std::string* error);

// A program's command line with its response files expanded, as an argv
// again: `argv` points into `words`, argv[0] the program's own.
struct ExpandedCommandLine {
    std::vector<std::string> words;
    std::vector<const char*> argv;
    std::string error;  // why a response file could not be expanded
    int argc() const { return static_cast<int>(argv.size()); }
};
// False with `error` set when a response file cannot be expanded.
bool expand_command_line(int argc, const char* const argv[], ExpandedCommandLine* line);

// The reader the programs use: a regular file of at most 1 MiB, read by the
// rules inputs are read by.
bool read_response_file(const std::string& path, std::string* text, std::string* error);

}  // namespace vantrel
