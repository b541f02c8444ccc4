// What the option table says beyond each row, against the reader that acts
// on it: the words of a format option, the options a command needs, the
// option another stands with; and the usage lines made from it.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "request/option_reader.h"
#include "request/options.h"
#include "request/synopsis.h"

namespace vantrel {

namespace {

// The words stand as they would after the program name, which takes argv[0] here. argv only points
// into the strings of `words`, so those have to stay alive and unchanged until the parse returns.
// The message is copied out after a success as well as a refusal.
ImageCommand parsed(const std::vector<std::string>& words, std::string* error = nullptr) {
    std::vector<const char*> argv = {"vantrel_image"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    const ImageOptions options = parse_image_options(static_cast<int>(argv.size()), argv.data());
    if (error) *error = options.error;
    return options.command;
}

// A command line that each command runs with, its needed options alone.
struct Minimal {
    const char* name;
    // A bit, tested against the `commands` mask of an option row; `image_command` is the same
    // command as the parser reports it.
    unsigned command;
    ImageCommand image_command;
    // The command word comes first, and each option's value is the word straight after it. The
    // test that leaves options out relies on that, since it drops them in pairs.
    std::vector<std::string> words;
};

const Minimal kMinimal[] = {
    {"pack", kPackCommand, ImageCommand::Pack, {"pack", "-o", "out.bin", "--boot2", "b.bin", "--app1", "a.bin"}},
    {"verify", kVerifyCommand, ImageCommand::Verify, {"verify", "img.bin", "--boot2", "b.bin", "--app1", "a.bin"}},
    {"unpack", kUnpackCommand, ImageCommand::Unpack, {"unpack", "-d", "parts", "img.bin"}},
    {"info", kInfoCommand, ImageCommand::Info, {"info", "img.bin"}},
    {"diff", kDiffCommand, ImageCommand::Diff, {"diff", "a.bin", "b.bin"}},
    {"edit", kEditCommand, ImageCommand::Edit, {"edit", "img.bin", "-o", "out.bin"}},
};

// A value the reader takes for an option of `kind`.
std::string good_value(ValueKind kind) {
    // The value has to be one the reader accepts, so that a refusal can only come from the rule
    // under test. For a kind with listed words the first one does. That needs a list that is not
    // empty, which OptionChoices checks for the rows it visits.
    switch (kind) {
    case ValueKind::Address:
        return "0x11010000";
    case ValueKind::Status:
        return "2";
    case ValueKind::Size:
        return "1M";
    case ValueKind::Format:
    case ValueKind::OutputFormat:
    case ValueKind::ImageFormat:
    case ValueKind::Part:
        return value_choices(kind).front().keyword;
    default:
        return "x.bin";
    }
}

TEST(OptionChoices, AreTheWordsTheReaderTakes) {
    for (const Minimal& minimal : kMinimal)
        for (const OptionRow* row : options_of(minimal.command)) {
            const std::vector<ValueChoice> choices = value_choices(row->value);
            // The four kinds are spelled out here, not taken from listed_kind(), so that
            // listed_kind() and value_choices() are both held to an independent answer. A new kind
            // with a word list has to be added here and in good_value().
            const bool listed = row->value == ValueKind::Format || row->value == ValueKind::OutputFormat ||
                                row->value == ValueKind::ImageFormat || row->value == ValueKind::Part;
            EXPECT_EQ(listed_kind(row->value), listed) << row->name;
            EXPECT_EQ(choices.empty(), !listed) << row->name;
            for (const ValueChoice& choice : choices) {
                SCOPED_TRACE(std::string(minimal.name) + " " + row->name + " " + choice.keyword);
                EXPECT_NE(std::string(choice.label), "");
                const GivenOption given{row->name, true, choice.keyword};
                // The option is read by itself, so the command's needed options and operands play
                // no part and a usage error would be about the word.
                EXPECT_NE(read_option_alone(minimal.image_command, Wording::CommandLine, given).command,
                          ImageCommand::UsageError);
            }
            if (listed) {
                // "hex" is also the tail of "ihex", so a reader that accepted part of a listed
                // word would fail here.
                const GivenOption nonsense{row->name, true, "hex"};
                EXPECT_EQ(read_option_alone(minimal.image_command, Wording::CommandLine, nonsense).command,
                          ImageCommand::UsageError)
                    << row->name;
            }
        }
}

TEST(OptionNeeds, RequiredAreThoseACommandRefusesToRunWithout) {
    for (const Minimal& minimal : kMinimal) {
        SCOPED_TRACE(minimal.name);
        // If the full line were refused already, the refusal of a shortened one would prove
        // nothing.
        ASSERT_NE(parsed(minimal.words), ImageCommand::UsageError);
        for (const OptionRow* row : options_of(minimal.command)) {
            if (!option_required(row->id, minimal.command)) continue;
            // The line without the option (given as -L VALUE or --name VALUE).
            std::vector<std::string> without;
            const std::string letter = row->letter ? std::string("-") + row->letter : "";
            // Stepping over the value here and the loop's own step drop two words. For -o of pack,
            // the seven words become five: pack --boot2 b.bin --app1 a.bin.
            for (size_t i = 0; i < minimal.words.size(); ++i) {
                if (minimal.words[i] == row->name || minimal.words[i] == letter)
                    ++i;
                else
                    without.push_back(minimal.words[i]);
            }
            // An option newly marked as required but not added to kMinimal stops here, before the
            // unchanged line is parsed and misread as a missing refusal.
            ASSERT_LT(without.size(), minimal.words.size()) << row->name << " is in no minimal line";
            EXPECT_EQ(parsed(without), ImageCommand::UsageError) << row->name;
        }
    }
}

TEST(OptionNeeds, AnOptionIsRefusedWithoutTheOneItStandsWith) {
    for (const Minimal& minimal : kMinimal)
        for (const OptionRow* row : options_of(minimal.command)) {
            const OptionId owner = option_owner(row->id, minimal.command);
            // An option that stands on its own is its own owner.
            if (owner == row->id) continue;
            SCOPED_TRACE(std::string(minimal.name) + " " + row->name);
            EXPECT_NE(option_row(owner).commands & minimal.command, 0u);
            // A required owner is already in the minimal line, so adding the option there would
            // not leave it without its owner.
            if (option_required(owner, minimal.command)) continue;
            std::vector<std::string> words = minimal.words;
            // The pair goes after the operands. For diff the line becomes diff a.bin b.bin
            // --format and a format word, refused because --changed is absent.
            words.push_back(row->name);
            words.push_back(good_value(row->value));
            std::string error;
            EXPECT_EQ(parsed(words, &error), ImageCommand::UsageError);
            EXPECT_NE(error.find(option_row(owner).name), std::string::npos) << error;
        }
}

TEST(UsageLines, NameEachOptionOnceWrappedUnderTheFirstWord) {
    const std::string lead = "usage: vantrel_image pack";
    const std::string text = usage_lines(lead, kPackCommand);
    ASSERT_EQ(text.rfind(lead + " -o OUT --boot2 FILE [--boot2-format F]\n", 0), 0u) << text;
    // The loop below needs this final newline: every find() then succeeds and `start` ends exactly
    // at text.size(). Without it, end would be npos, end + 1 would wrap to 0 and the loop would
    // start over, so this is an ASSERT.
    ASSERT_EQ(text.back(), '\n');
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        EXPECT_LE(line.size(), 80u) << line;
        if (start > 0) {
            // The lead is 25 characters long, so a continuation line starts at column 26 or later,
            // counting from 0, under the -o of the first line.
            EXPECT_GE(line.find_first_not_of(' '), lead.size() + 1) << line;
        }
        start = end + 1;
    }
    // The words of the synopsis without their brackets.
    std::vector<std::string> words;
    std::string word;
    // Whole words are collected so that --app2 is not counted again inside --app2-addr.
    // "[--boot2-format F]" gives "--boot2-format" and "F".
    for (char c : text + " ") {
        if (c == ' ' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else if (c != '[' && c != ']') {
            word += c;
        }
    }
    for (const OptionRow* row : options_of(kPackCommand)) {
        // An option with a letter is looked for by its letter alone, as in "-o OUT".
        const std::string name = row->letter ? std::string("-") + row->letter : std::string(row->name);
        const bool shown = row->id != OptionId::Help && row->id != OptionId::Version;
        EXPECT_EQ(std::count(words.begin(), words.end(), name), shown ? 1 : 0) << row->name;
    }
    // An option that stands with another follows it inside its brackets.
    EXPECT_NE(text.find("[--app2 FILE [--app2-addr ADDR]"), std::string::npos) << text;
    // The outer bracket is left open in the expected text, so further options of --third may
    // follow. The match also requires both options to be on one line.
    EXPECT_NE(text.find("[--third FILE [--third-addr ADDR]"), std::string::npos) << text;
    EXPECT_EQ(text.find("--help"), std::string::npos);
}

TEST(UsageLines, PutTheOperandsAroundTheOptions) {
    // The first line is 46 wide and the --changed group with its space takes 41, which would make
    // 87, past the limit of 80. [--json] starts a new line even though it would end at column 63,
    // so that break does not come from the width.
    EXPECT_EQ(usage_lines("usage: x diff", kDiffCommand, {}, {"A", "B"}),
              "usage: x diff [--base ADDR] [--image-format F]\n"
              "              [--changed OUT [--format bin|ihex|srec]]\n"
              "              [--json] A B\n");
    // The third argument goes before the options and the fourth after them. The needed -d DIR has
    // no brackets and stays behind the optional ones; it is not moved to the front.
    EXPECT_EQ(usage_lines("usage: x unpack", kUnpackCommand, {"IMAGE"}),
              "usage: x unpack IMAGE [--base ADDR] [--image-format F] -d DIR [--json]\n");
}

}  // namespace

}  // namespace vantrel
