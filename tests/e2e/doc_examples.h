// The examples that the README, the documents in docs/, the man pages and the
// programs' help show, read out of their text so that a test can run each one
// as it is written.
//
// What counts as an example, the same in every document:
// - A block of literal text: an indented (4 spaces or more) or fenced block
//   in Markdown, an .EX/.EE block in a man page, the lines under "Example:"
//   or "Examples:" (and an "example: " line) in a help text.
// - A session: a block with lines that start with "$ ". Each "$ " line is a
//   command (continued on the next line after a trailing backslash); the lines
//   up to the next "$ " line are its output, standard output and standard
//   error as a terminal shows them, exactly. A command must end with status 0
//   unless the next command is "echo $?", whose output then shows the status.
// - A command block: a block whose every command line starts with a program's
//   name (vantrel_bootloader2_tool, vantrel_image, vantrel_image_info); no
//   output is shown, so each command must end with status 0 and print nothing
//   on standard error. A command with "...", a "[", a "| -" (alternatives) or
//   an UPPERCASE placeholder word (OUT, FILE, DIR) is a synopsis and is not run; a block with any
//   other command (cmake, sudo, scripts/...) is a recipe and is not run.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

struct DocCommand {
    int line = 0;          // where the command starts in its document
    std::string text;      // the shell text, continuation lines included
    bool session = false;  // written as "$ command", with its output shown
    std::string output;    // the output shown (sessions), every line ending in '\n'
};

// The commands of one block, run in order in one fresh directory.
struct DocExample {
    std::string document;
    int line = 0;
    std::vector<DocCommand> commands;
};

// The names of the programs whose command lines are examples.
bool starts_with_program(const std::string& command);
// True for a usage line or pattern ("vantrel_image info [--json] IMAGE").
bool is_synopsis(const std::string& command);

// The examples of one block of literal text, `first_line` being the
// document's line number of lines[0].
std::vector<DocExample> examples_in_block(const std::vector<std::string>& lines, int first_line,
                                          const std::string& document);

std::vector<DocExample> markdown_examples(const std::string& text, const std::string& document);
// An escape or request this reader does not know is reported in `error`
// (with its line), and no example is returned from that block.
std::vector<DocExample> man_page_examples(const std::string& text, const std::string& document,
                                          std::string* error);
std::vector<DocExample> help_examples(const std::string& text, const std::string& document);

}  // namespace vantrel
