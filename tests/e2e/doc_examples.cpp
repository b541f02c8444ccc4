// The examples that the README, the documents in docs/, the man pages and the
// programs' help show, read out of their text so that a test can run each one
// as it is written.
#include "e2e/doc_examples.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vantrel {

namespace {

// Turns documentation text into commands that can be run. Three readers, for Markdown, man pages
// and help texts, split a text into lines and cut out its literal blocks. Each block goes, with
// the document's line number of its first line, to examples_in_block, which removes the common
// indentation and decides between a session, a command block and nothing. No state outlives a
// call, and man_page_examples alone reports trouble, through its error string. The names below are
// what a line of a command block has to start with.
const char* const kPrograms[] = {"vantrel_bootloader2_tool", "vantrel_image", "vantrel_image_info"};

// A final newline adds no empty line at the end, and index i holds line i + 1 of the document; the
// line numbers of all three readers rest on that.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Counts spaces only, so a line that starts with a tab has indentation 0.
size_t indentation(const std::string& line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

// True for an empty line as well, where both sides are 0.
bool blank(const std::string& line) { return indentation(line) == line.size(); }

// The backslash must be the very last character; a space after it ends the command, as it does in
// a shell.
bool continues(const std::string& command) { return !command.empty() && command.back() == '\\'; }

std::string first_word(const std::string& command) {
    const size_t start = indentation(command);
    size_t end = start;
    while (end < command.size() && !std::isspace(static_cast<unsigned char>(command[end]))) ++end;
    return command.substr(start, end - start);
}

// A word of two or more capitals, digits and underscores that is not a number.
bool placeholder_word(const std::string& word) {
    // The first character must be a capital letter: "APP1" passes, while "0x11003000" fails here
    // and "O" is too short. The casts matter because the character tests are undefined for
    // negative char values.
    if (word.size() < 2 || !std::isupper(static_cast<unsigned char>(word[0]))) return false;
    for (char c : word)
        if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// Removes `n` leading spaces, or as many as the line has.
std::string dedent(const std::string& line, size_t n) { return line.substr(std::min(n, indentation(line))); }

}  // namespace

// Compares the whole first word, so "vantrel_image_info" is never matched through its prefix
// "vantrel_image".
bool starts_with_program(const std::string& command) {
    const std::string word = first_word(command);
    for (const char* program : kPrograms)
        if (word == program) return true;
    return false;
}

// The pipe counts only when a dash follows it: "| jq .size" can be run, "| -" lists alternatives.
bool is_synopsis(const std::string& command) {
    if (command.find("...") != std::string::npos || command.find('[') != std::string::npos ||
        command.find("| -") != std::string::npos)
        return true;
    std::string word;
    // Goes one step past the end with a made-up space, so that a word ending the command is tested
    // too: in "-o OUT" the word OUT is closed only at i == size().
    for (size_t i = 0; i <= command.size(); ++i) {
        const char c = i < command.size() ? command[i] : ' ';
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
            continue;
        }
        if (placeholder_word(word)) return true;
        word.clear();
    }
    return false;
}

// Returns one example or none; the vector lets callers append either result with the same loop.
std::vector<DocExample> examples_in_block(const std::vector<std::string>& raw, int first_line,
                                          const std::string& document) {
    // The largest size_t stands for "no line with text yet" and gives way to the first real
    // indentation in min; if it is still there after the loop, the block is blank.
    size_t indent = std::string::npos;
    for (const std::string& line : raw)
        if (!blank(line)) indent = std::min(indent, indentation(line));
    if (indent == std::string::npos) return {};
    std::vector<std::string> lines;
    // Blank lines become empty, so the code below can test empty() alone. Indentation beyond the
    // common part stays: with indent 4, a line with six leading spaces keeps two.
    for (const std::string& line : raw) lines.push_back(blank(line) ? std::string() : dedent(line, indent));

    DocExample example{document, first_line, {}};
    bool session = false;
    // One prompt anywhere makes the whole block a session, but it must stand at the start of the
    // line once the common indentation is gone.
    for (const std::string& line : lines) session = session || line.rfind("$ ", 0) == 0;

    // Reads the command that starts at lines[i], continuation lines included.
    auto read_command = [&](size_t& i, size_t skip) {
        // Only the first line loses `skip` characters. Continuation lines are joined with their
        // backslash and newline kept, for the shell to interpret, and i is left on the line after
        // the command.
        DocCommand command;
        command.line = first_line + static_cast<int>(i);
        command.text = lines[i].substr(skip);
        while (continues(command.text) && i + 1 < lines.size()) command.text += "\n" + lines[++i];
        ++i;
        return command;
    };

    size_t i = 0;
    if (session) {
        while (i < lines.size() && lines[i].rfind("$ ", 0) != 0) ++i;
        // Lines before the first prompt have been passed over, so each round starts on a "$ "
        // line. Sessions take any command and are not checked for synopses.
        while (i < lines.size()) {
            DocCommand command = read_command(i, 2);
            command.session = true;
            // Output runs to the next prompt or the end of the block. Its trailing blank lines are
            // dropped, being mere spacing in the document, while those between output lines stay.
            std::vector<std::string> shown;
            for (; i < lines.size() && lines[i].rfind("$ ", 0) != 0; ++i) shown.push_back(lines[i]);
            while (!shown.empty() && shown.back().empty()) shown.pop_back();
            for (const std::string& line : shown) command.output += line + "\n";
            example.commands.push_back(command);
        }
        return {example};
    }

    while (i < lines.size()) {
        if (lines[i].empty()) {
            ++i;
            continue;
        }
        // One foreign line discards the commands already collected as well, since a recipe cannot
        // be run in part.
        if (!starts_with_program(lines[i])) return {};  // a recipe or a text, not an example
        DocCommand command = read_command(i, 0);
        // A synopsis is left out by itself; the other commands of its block still run.
        if (!is_synopsis(command.text)) example.commands.push_back(command);
    }
    if (example.commands.empty()) return {};
    return {example};
}

std::vector<DocExample> markdown_examples(const std::string& text, const std::string& document) {
    const std::vector<std::string> lines = split_lines(text);
    std::vector<DocExample> examples;
    // `first` is the zero-based index of the block's first content line, and the added 1 makes it
    // a line number.
    auto add = [&](const std::vector<std::string>& block, size_t first) {
        for (DocExample& example : examples_in_block(block, static_cast<int>(first) + 1, document))
            examples.push_back(example);
    };
    size_t i = 0;
    while (i < lines.size()) {
        const std::string& line = lines[i];
        // rfind looks no further than the given position, so equality means that the fence comes
        // right after the indentation. With four or more spaces the line is literal text instead.
        if (line.rfind("```", indentation(line)) == indentation(line) && indentation(line) < 4) {
            const size_t first = i + 1;
            std::vector<std::string> block;
            // Any line that holds a fence closes the block, and an unclosed one runs to the end of
            // the text.
            for (++i; i < lines.size() && lines[i].find("```") == std::string::npos; ++i) block.push_back(lines[i]);
            ++i;
            add(block, first);
            continue;
        }
        if (indentation(line) >= 4 && !blank(line)) {
            const size_t first = i;
            std::vector<std::string> block;
            // Blank lines belong to the block when more of it follows.
            while (i < lines.size() && (indentation(lines[i]) >= 4 || blank(lines[i]))) block.push_back(lines[i++]);
            add(block, first);
            continue;
        }
        ++i;
    }
    return examples;
}

std::vector<DocExample> man_page_examples(const std::string& text, const std::string& document,
                                          std::string* error) {
    const std::vector<std::string> lines = split_lines(text);
    std::vector<DocExample> examples;
    // The roff escapes that a literal block may hold, and what they print.
    const std::pair<const char*, const char*> kEscapes[] = {
        {"\\-", "-"},  {"\\e", "\\"},   {"\\\\", "\\"}, {"\\&", ""},    {"\\%", ""},
        {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(ti", "~"}, {"\\(ha", "^"}, {"\\(ga", "`"},
        {"\\fB", ""},  {"\\fI", ""},    {"\\fR", ""},   {"\\fP", ""},   {"\\ ", " "},
    };
    size_t i = 0;
    while (i < lines.size()) {
        if (lines[i] != ".EX") {
            ++i;
            continue;
        }
        // Index of the line after .EX, the first one that can hold a command.
        const size_t first = i + 1;
        std::vector<std::string> block;
        // Once false, the block is dropped, but its remaining lines are still read so that their
        // problems are reported in the same run.
        bool known = true;
        for (++i; i < lines.size() && lines[i] != ".EE"; ++i) {
            const std::string& line = lines[i];
            // roff takes a line starting with either of these characters as a request, not as text
            // to print.
            if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
                *error += document + ":" + std::to_string(i + 1) + ": a request inside .EX: " + line + "\n";
                known = false;
                continue;
            }
            std::string plain;
            // Escapes are replaced before the block is parsed, so a line ending in "\e" gets a
            // real trailing backslash and continues on the next line.
            for (size_t k = 0; k < line.size();) {
                if (line[k] != '\\') {
                    plain += line[k++];
                    continue;
                }
                bool matched = false;
                for (const auto& escape : kEscapes) {
                    const std::string written = escape.first;
                    // No table entry is a prefix of another, so their order does not matter. The
                    // whole escape is consumed, which keeps the second half of a double backslash
                    // from starting a new one.
                    if (line.compare(k, written.size(), written) == 0) {
                        plain += escape.second;
                        k += written.size();
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    *error += document + ":" + std::to_string(i + 1) + ": an escape the test does not know: " +
                              line.substr(k, 4) + "\n";
                    known = false;
                    break;
                }
            }
            block.push_back(plain);
        }
        ++i;
        if (!known) continue;
        for (DocExample& example : examples_in_block(block, static_cast<int>(first) + 1, document))
            examples.push_back(example);
    }
    return examples;
}

std::vector<DocExample> help_examples(const std::string& text, const std::string& document) {
    const std::vector<std::string> lines = split_lines(text);
    std::vector<DocExample> examples;
    const std::string kExampleLine = "example: ";
    size_t i = 0;
    while (i < lines.size()) {
        // The rest of the line is a block of its own, so such an example cannot continue on the
        // next line.
        if (lines[i].rfind(kExampleLine, 0) == 0) {
            for (DocExample& example :
                 examples_in_block({lines[i].substr(kExampleLine.size())}, static_cast<int>(i) + 1, document))
                examples.push_back(example);
            ++i;
            continue;
        }
        if (lines[i] != "Example:" && lines[i] != "Examples:") {
            ++i;
            continue;
        }
        // Here a blank or unindented line ends the block. That line is not consumed, so the outer
        // loop still sees it if it opens another example.
        const size_t first = ++i;
        std::vector<std::string> block;
        while (i < lines.size() && !blank(lines[i]) && indentation(lines[i]) > 0) block.push_back(lines[i++]);
        for (DocExample& example : examples_in_block(block, static_cast<int>(first) + 1, document))
            examples.push_back(example);
    }
    return examples;
}

}  // namespace vantrel
