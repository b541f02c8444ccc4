// The option table: names and letters that a reader can tell apart, a help
// line and a field's words for every option, and help lines in one column.
#include "request/options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vantrel {

namespace {

// Each command goes to options_of on its own. A command left out of this list has its rows skipped
// in the first walk below, though the walk by index still reaches them.
const unsigned kCommands[] = {kPackCommand, kInfoCommand,   kUnpackCommand,
                              kDiffCommand, kVerifyCommand, kInspectorCommand};

// Rows are walked twice. The walk by command checks that every lookup leads back to the same row.
// The walk by index looks for duplicates, which the first cannot do because an option shared by
// two commands comes up there twice.
TEST(Options, EveryRowIsWhole) {
    std::set<std::string> names;
    std::set<char> letters;
    for (unsigned command : kCommands)
        for (const OptionRow* row : options_of(command)) {
            SCOPED_TRACE(row->name);
            // With a start position of 0, rfind can match only at the front, so this is a prefix
            // test: "--json" gives 0, while "-json" gives npos.
            EXPECT_EQ(std::string(row->name).rfind("--", 0), 0u);
            // Addresses are compared, not contents, so if two rows shared a name, the lookup could
            // return only one of them and the other would fail here.
            EXPECT_EQ(find_long_option(row->name), row);
            if (row->letter != 0) {
                EXPECT_EQ(find_short_option(row->letter), row);
            }
            EXPECT_NE(std::string(row->help), "");
            EXPECT_NE(std::string(row->field), "");
            // A flag has no value to name; every other option names its value.
            EXPECT_EQ(row->value == ValueKind::None, std::string(row->value_name).empty());
            EXPECT_EQ(&option_row(row->id), row);
        }
    for (size_t i = 0; i < kOptionCount; ++i) {
        // The cast relies on the OptionId values running from 0 to kOptionCount - 1 without a gap.
        const OptionRow& row = option_row(static_cast<OptionId>(i));
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        if (row.letter != 0) {
            EXPECT_TRUE(letters.insert(row.letter).second) << row.letter << " twice";
        }
        EXPECT_NE(row.commands, 0u) << row.name << " belongs to no command";
    }
    EXPECT_EQ(find_long_option("--nothing"), nullptr);
    EXPECT_EQ(find_short_option('z'), nullptr);
}

TEST(Options, TheFieldsOfAPackHaveTheirOwnWords) {
    std::set<std::string> fields;
    for (const OptionRow* row : options_of(kPackCommand))
        EXPECT_TRUE(fields.insert(row->field).second) << row->field << " names two fields";
    EXPECT_EQ(option_word(OptionId::App1Addr, Wording::CommandLine), "--app1-addr");
    EXPECT_EQ(option_word(OptionId::App1Addr, Wording::Page), "APP1 address");
}

TEST(Options, HelpLinesStartInOneColumn) {
    EXPECT_EQ(option_help_line(option_row(OptionId::Json)),
              "  --json                    print the result as one JSON object\n");
    // "  -o, --output OUT" is 18 characters, and 10 spaces bring it to 28, where the help text
    // begins.
    EXPECT_EQ(option_help_line(option_row(OptionId::Output)).substr(0, 28), "  -o, --output OUT          ");
    for (size_t i = 0; i < kOptionCount; ++i) {
        const OptionRow& row = option_row(static_cast<OptionId>(i));
        const std::string line = option_help_line(row);
        // The option part fills 26 columns and two spaces follow. A name and value wider than 26
        // would push the help to the right and fail here.
        EXPECT_EQ(line.substr(26), std::string("  ") + row.help + "\n") << line;
    }
}

}  // namespace

}  // namespace vantrel
