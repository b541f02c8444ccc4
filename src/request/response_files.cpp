// Response files: "@FILE" replaced by the words FILE holds, split as GCC
// splits them; nested files expanded in turn, to a bounded depth.
#include "request/response_files.h"

#include <vector>

#include "support/file_access.h"

namespace vantrel {

namespace {

// The largest response file read: a command line, not an image.
constexpr int64_t kLargestResponseFile = 1 << 20;

// Plain comparisons, so the locale plays no part and a byte above 0x7F, as in a UTF-8 path, is
// never a blank.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Walks the words depth first, appending to the one `expanded` list, so a file's words land where
// its "@FILE" stood. `options_ended` is shared by all levels: a "--" inside a file also stops
// expansion in the words that follow that file outside it. On failure the words already appended
// stay in `expanded`.
bool expand(const std::vector<std::string>& words, const ResponseReader& read, int depth,
            std::vector<std::string>* expanded, std::string* error, bool* options_ended) {
    for (const std::string& word : words) {
        // A lone "@" names no file and is kept as an ordinary word.
        if (*options_ended || word.size() < 2 || word[0] != '@') {
            if (word == "--") *options_ended = true;
            expanded->push_back(word);
            continue;
        }
        const std::string path = word.substr(1);
        // The command line is depth 0, so a chain of 16 files is read and an "@FILE" in the 16th
        // is refused. Testing before the read is what stops a file that names itself.
        if (depth >= kResponseNesting) {
            *error = "response files nest more than " + std::to_string(kResponseNesting) + " deep at '" + word +
                     "': does one name itself?";
            return false;
        }
        std::string text, why;
        if (!read(path, &text, &why)) {
            *error = "cannot read the response file '" + path + "': " + why;
            return false;
        }
        if (!expand(split_response_text(text), read, depth + 1, expanded, error, options_ended)) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> split_response_text(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && blank(text[at])) ++at;
        // Without this, blanks at the end of the text would add an empty word.
        if (at == text.size()) break;
        std::string word;
        bool escaped = false, single = false, dbl = false;
        // Quotes switch state without ending the word: a"b c"d gives the single word ab cd.
        for (; at < text.size(); ++at) {
            const char c = text[at];
            // Tested before quotes and blanks, so an escaped quote, blank or line end joins the
            // word as itself.
            if (escaped) {
                word += c;
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (single) {
                if (c == '\'')
                    single = false;
                else
                    word += c;
            } else if (dbl) {
                if (c == '"')
                    dbl = false;
                else
                    word += c;
            } else if (blank(c)) {
                break;
            } else if (c == '\'') {
                single = true;
            } else if (c == '"') {
                dbl = true;
            } else {
                word += c;
            }
        }
        // Reached at a blank or at the end of the text, where an open quote simply ends and a
        // final lone backslash adds nothing.
        words.push_back(word);
    }
    return words;
}

bool expand_response_files(const std::vector<std::string>& words, const ResponseReader& read,
                           std::vector<std::string>* expanded, std::string* error) {
    bool options_ended = false;
    return expand(words, read, 0, expanded, error, &options_ended);
}

bool expand_command_line(int argc, const char* const argv[], ExpandedCommandLine* line) {
    // With argc 0 both ends are `argv`, which gives no words.
    const std::vector<std::string> given(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!expand_response_files(given, read_response_file, &line->words, &line->error)) return false;
    line->argv.push_back(argc > 0 ? argv[0] : "");
    // Pointers are taken only once `words` is complete, as growth could move the strings; changing
    // `words` later would leave them dangling. No null pointer closes the list.
    for (const std::string& word : line->words) line->argv.push_back(word.c_str());
    return true;
}

bool read_response_file(const std::string& path, std::string* text, std::string* error) {
    const InputFile file = examine_input(path.c_str());
    switch (file.kind) {
    case InputKind::Readable:
        break;
    case InputKind::Unopenable:
        *error = file.missing ? "No such file or directory" : "it cannot be opened";
        return false;
    case InputKind::NotRegular:
        *error = "it is not a regular file";
        return false;
    case InputKind::Unsizable:
    case InputKind::TooLarge:
        *error = "its size cannot be read";
        return false;
    }
    // Exactly 1048576 bytes still pass; the check comes before the buffer is allocated.
    if (file.size > kLargestResponseFile) {
        *error = "it has more than " + std::to_string(kLargestResponseFile) + " bytes, more than a command line";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file.size));
    const ReadResult read = read_input(path.c_str(), file, bytes.data(), bytes.size());
    if (read.outcome != ReadOutcome::Read) {
        *error = read.outcome == ReadOutcome::CannotOpen ? read.reason : "it changed while it was read";
        return false;
    }
    // `text` is touched only on success; an empty file leaves it empty, which splits into no
    // words.
    text->assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace vantrel
