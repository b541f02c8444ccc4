// Writes the files that carry the option table outside the programs: the
// completions of bash, zsh, fish and PowerShell and the page's field labels
// and menus, each from a template
// whose placeholders it fills from the table. Run by the build; not
// installed.
//
//   vantrel_option_files TEMPLATE OUTPUT
//   vantrel_option_files --table
//
// The placeholders, each between two '@':
//   OPTIONS:COMMAND   the options COMMAND takes in table order, with the
//                     short form of those that take a value ("-o --output")
//   OPTION_CASES      a bash case arm per subcommand of vantrel_image that
//                     echoes its options
//   SUBCOMMANDS       vantrel_image's subcommands ("pack info ...")
//   VALUES:COMMAND    bash case arms that echo how each option of COMMAND
//                     completes its value: file, dir, none (a number) or
//                     "words W..." (the words it may be)
//   ZSH_ARGUMENTS:COMMAND  zsh _arguments specs of COMMAND's options, one a
//                     line, each with its help line and how its value completes
//   ZSH_CASES         a zsh case arm per subcommand of vantrel_image that sets
//                     the array specs to that subcommand's ZSH_ARGUMENTS
//   FISH_OPTIONS:COMMAND  a fish `complete` line per option of COMMAND; for
//                     vantrel_image each is offered under the subcommands that
//                     take it (the template's __vantrel_image_using tells them)
//   POWERSHELL_OPTIONS:COMMAND  a PowerShell object per option of COMMAND:
//                     Name, Short, Commands, Value (file, dir, none, words or
//                     '' for a flag), Words and Help
//   FIELD:OPTION      the page's label for OPTION ("--app1" -> APP1), as HTML
//   CHOICES:OPTION    the page's <option> elements for OPTION's words, "auto"
//                     the one selected
// COMMAND is a subcommand ("pack"), vantrel_image (all of them) or
// vantrel_image_info. A placeholder alone on its line takes the line's
// indent on each line it fills. --table prints the table, one option a line:
// name, letter, value, commands, the commands that need it, words, field,
// tab-separated, for tests to compare the files with.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "request/options.h"

namespace vantrel {

namespace {

constexpr char kProgram[] = "vantrel_option_files";
constexpr char kInspectorName[] = "vantrel_image_info";
constexpr char kImageName[] = "vantrel_image";

struct Failure {
    std::string message;
};

unsigned all_subcommands() {
    unsigned bits = 0;
    for (const CommandName& sub : subcommand_names()) bits |= sub.command;
    return bits;
}

unsigned command_of(const std::string& name) {
    if (name == kInspectorName) return kInspectorCommand;
    if (name == kImageName) return all_subcommands();
    for (const CommandName& sub : subcommand_names())
        if (name == sub.name) return sub.command;
    throw Failure{"no command is called '" + name + "'"};
}

const OptionRow& option_of(const std::string& name) {
    const OptionRow* row = find_long_option(name);
    if (!row) throw Failure{"no option is called '" + name + "'"};
    return *row;
}

std::string joined(const std::vector<std::string>& words, const char* between = " ") {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

std::vector<std::string> option_words(unsigned command) {
    std::vector<std::string> words;
    for (const OptionRow* row : options_of(command)) {
        // The short form of an option with a value (-o, -d); -h is --help.
        if (row->letter != 0 && row->value != ValueKind::None) words.push_back(std::string("-") + row->letter);
        words.push_back(row->name);
    }
    return words;
}

// How the completion offers an option's value; "" for a flag.
std::string completed_value(ValueKind kind) {
    switch (kind) {
    case ValueKind::File:
        return "file";
    case ValueKind::Directory:
        return "dir";
    case ValueKind::Address:
    case ValueKind::Status:
    case ValueKind::Size:
        return "none";
    case ValueKind::Format:
    case ValueKind::OutputFormat:
    case ValueKind::ImageFormat:
    case ValueKind::Part:
        return std::string("words ") + value_kind_choices(kind);
    case ValueKind::None:
        break;
    }
    return "";
}

// The case arms of `command`'s options, one per way of completing a value,
// in the order the ways first come.
std::vector<std::string> value_cases(unsigned command) {
    std::vector<std::string> ways;
    std::vector<std::vector<std::string>> names;
    for (const OptionRow* row : options_of(command)) {
        const std::string way = completed_value(row->value);
        if (way.empty()) continue;
        size_t i = 0;
        while (i < ways.size() && ways[i] != way) ++i;
        if (i == ways.size()) {
            ways.push_back(way);
            names.emplace_back();
        }
        if (row->letter != 0) names[i].push_back(std::string("-") + row->letter);
        names[i].push_back(row->name);
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < ways.size(); ++i)
        lines.push_back(joined(names[i], " | ") + ") echo \"" + ways[i] + "\" ;;");
    return lines;
}

// Each shell's quoting of `text` in single quotes: zsh and PowerShell close,
// escape and reopen or double the quote; fish escapes it and the backslash.
std::string zsh_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string fish_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string powershell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// An explanation in an _arguments spec: its brackets and colons escaped.
std::string zsh_explanation(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// How zsh completes an option's value: files, directories, one of the words,
// or nothing (a number: the value's name is shown instead).
std::string zsh_action(ValueKind kind) {
    const std::string way = completed_value(kind);
    if (way == "file") return "_files";
    if (way == "dir") return "_files -/";
    if (way == "none") return " ";
    return "(" + way.substr(std::string("words ").size()) + ")";
}

// The _arguments specs of `command`'s options. Each may be given again, as
// the bash completion offers it again; an option with a value takes it as
// the next word or after "=" ("--app1=FILE"; -o and -d the next word only).
std::vector<std::string> zsh_arguments(unsigned command) {
    std::vector<std::string> lines;
    for (const OptionRow* row : options_of(command)) {
        const bool takes_value = row->value != ValueKind::None;
        const std::string name = std::string(row->name) + (takes_value ? "=" : "");
        std::string rest = "[" + zsh_explanation(row->help) + "]";
        if (takes_value) rest += ":" + std::string(row->value_name) + ":" + zsh_action(row->value);
        // The short and long forms together, by brace expansion.
        if (row->letter != 0)
            lines.push_back("'*'{-" + std::string(1, row->letter) + "," + name + "}" + zsh_quoted(rest));
        else
            lines.push_back(zsh_quoted("*" + name + rest));
    }
    return lines;
}

std::vector<std::string> zsh_cases() {
    std::vector<std::string> lines;
    for (const CommandName& sub : subcommand_names()) {
        lines.push_back(std::string(sub.name) + ")");
        lines.push_back("    specs=(");
        for (const std::string& spec : zsh_arguments(sub.command)) lines.push_back("        " + spec);
        lines.push_back("    )");
        lines.push_back("    ;;");
    }
    return lines;
}

// The subcommands of `command_bits` that take `row`, by name.
std::vector<std::string> subcommands_taking(const OptionRow& row, unsigned command_bits) {
    std::vector<std::string> names;
    for (const CommandName& sub : subcommand_names())
        if (row.commands & sub.command & command_bits) names.push_back(sub.name);
    return names;
}

std::vector<std::string> fish_options(const std::string& program) {
    const unsigned command = command_of(program);
    std::vector<std::string> lines;
    for (const OptionRow* row : options_of(command)) {
        std::string line = "complete -c " + program;
        if (program == kImageName)
            line += " -n " + fish_quoted("__vantrel_image_using " + joined(subcommands_taking(*row, command)));
        if (row->letter != 0) line += std::string(" -s ") + row->letter;
        line += std::string(" -l ") + (row->name + 2);
        const std::string way = completed_value(row->value);
        if (way == "file")
            line += " -r -F";
        else if (way == "dir")
            line += " -x -a " + fish_quoted("(__fish_complete_directories (commandline -ct))");
        else if (way == "none")
            line += " -x";
        else if (!way.empty())
            line += " -x -a " + fish_quoted(way.substr(std::string("words ").size()));
        lines.push_back(line + " -d " + fish_quoted(row->help));
    }
    return lines;
}

std::vector<std::string> powershell_options(unsigned command) {
    std::vector<std::string> lines;
    for (const OptionRow* row : options_of(command)) {
        const std::string way = completed_value(row->value);
        const size_t space = way.find(' ');
        lines.push_back("[pscustomobject]@{ Name = " + powershell_quoted(row->name) +
                        "; Short = " + powershell_quoted(row->letter ? std::string("-") + row->letter : "") +
                        "; Commands = " + powershell_quoted(joined(subcommands_taking(*row, command))) +
                        "; Value = " + powershell_quoted(way.substr(0, space)) +
                        "; Words = " + powershell_quoted(value_kind_choices(row->value)) +
                        "; Help = " + powershell_quoted(row->help) + " }");
    }
    return lines;
}

std::vector<std::string> option_cases() {
    std::vector<std::string> lines;
    for (const CommandName& sub : subcommand_names())
        lines.push_back(std::string(sub.name) + ") echo \"" + joined(option_words(sub.command)) + "\" ;;");
    return lines;
}

std::string html(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

std::vector<std::string> menu(const OptionRow& row) {
    const std::vector<ValueChoice> choices = value_choices(row.value);
    if (choices.empty()) throw Failure{std::string(row.name) + " takes no word from a list"};
    std::vector<std::string> lines;
    for (const ValueChoice& choice : choices)
        lines.push_back("<option value=\"" + html(choice.keyword) + "\"" +
                        (std::string(choice.keyword) == "auto" ? " selected" : "") + ">" + html(choice.label) +
                        "</option>");
    return lines;
}

// What placeholder `name` stands for, a line each.
std::vector<std::string> filled(const std::string& name) {
    const size_t colon = name.find(':');
    const std::string head = name.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : name.substr(colon + 1);
    if (head == "OPTIONS") return {joined(option_words(command_of(argument)))};
    if (head == "OPTION_CASES") return option_cases();
    if (head == "VALUES") return value_cases(command_of(argument));
    if (head == "ZSH_ARGUMENTS") return zsh_arguments(command_of(argument));
    if (head == "ZSH_CASES") return zsh_cases();
    if (head == "FISH_OPTIONS") {
        if (argument != kImageName && argument != kInspectorName)
            throw Failure{"FISH_OPTIONS names a program, not '" + argument + "'"};
        return fish_options(argument);
    }
    if (head == "POWERSHELL_OPTIONS") return powershell_options(command_of(argument));
    if (head == "FIELD") return {html(option_of(argument).field)};
    if (head == "CHOICES") return menu(option_of(argument));
    if (head == "SUBCOMMANDS") {
        std::vector<std::string> names;
        for (const CommandName& sub : subcommand_names()) names.push_back(sub.name);
        return {joined(names)};
    }
    throw Failure{"unknown placeholder @" + name + "@"};
}

// Whether `text` (between two '@') is one of this program's placeholders;
// any other (the page's own @VERSION@ and the like, filled later by
// inline_page.cmake) stays as it is.
bool is_placeholder(const std::string& text) {
    const std::string head = text.substr(0, text.find(':'));
    for (const char* known : {"OPTIONS", "OPTION_CASES", "SUBCOMMANDS", "VALUES", "ZSH_ARGUMENTS", "ZSH_CASES",
                             "FISH_OPTIONS", "POWERSHELL_OPTIONS", "FIELD", "CHOICES"})
        if (head == known) return true;
    return false;
}

// One line of the template with its placeholders filled.
std::string fill_line(const std::string& line) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent != std::string::npos && line.size() > indent + 2 && line[indent] == '@' && line.back() == '@') {
        const std::string name = line.substr(indent + 1, line.size() - indent - 2);
        if (name.find('@') == std::string::npos && is_placeholder(name)) {
            std::string text;
            for (const std::string& part : filled(name))
                text += (text.empty() ? "" : "\n") + line.substr(0, indent) + part;
            return text;
        }
    }
    std::string text;
    size_t at = 0;
    while (true) {
        const size_t open = line.find('@', at);
        const size_t close = open == std::string::npos ? open : line.find('@', open + 1);
        if (close == std::string::npos) break;
        const std::string name = line.substr(open + 1, close - open - 1);
        if (!is_placeholder(name)) {
            // The closing '@' may open the next one.
            text += line.substr(at, close - at);
            at = close;
            continue;
        }
        text += line.substr(at, open - at) + joined(filled(name), "\n");
        at = close + 1;
    }
    return text + line.substr(at);
}

std::string table() {
    std::string text;
    for (size_t i = 0; i < kOptionCount; ++i) {
        const OptionRow& row = option_row(static_cast<OptionId>(i));
        std::vector<std::string> commands, needed;
        for (const CommandName& sub : subcommand_names()) {
            if (row.commands & sub.command) commands.push_back(sub.name);
            if (option_required(row.id, sub.command)) needed.push_back(sub.name);
        }
        if (row.commands & kInspectorCommand) commands.push_back(kInspectorName);
        if (option_required(row.id, kInspectorCommand)) needed.push_back(kInspectorName);
        text += std::string(row.name) + "\t" + (row.letter ? std::string("-") + row.letter : "") + "\t" +
                value_kind_word(row.value) + "\t" + joined(commands) + "\t" + joined(needed) + "\t" +
                value_kind_choices(row.value) + "\t" + row.field + "\n";
    }
    return text;
}

int run(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--table") {
        const std::string text = table();
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT | --table\n", kProgram);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw Failure{std::string("cannot read ") + argv[1]};
    std::string text, line;
    while (std::getline(in, line)) text += fill_line(line) + "\n";
    if (in.bad()) throw Failure{std::string("cannot read ") + argv[1]};
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw Failure{std::string("cannot write ") + argv[2]};
    return 0;
}

}  // namespace

}  // namespace vantrel

int main(int argc, char** argv) {
    try {
        return vantrel::run(argc, argv);
    } catch (const vantrel::Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", vantrel::kProgram, failure.message.c_str());
        return 1;
    }
}
