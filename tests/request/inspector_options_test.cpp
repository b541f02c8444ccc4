// vantrel_image_info's command line, read by the one option reader as
// vantrel_image reads info's and unpack's.
#include "request/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {

namespace {

// Runs command lines through parse_info_options and checks the ImageOptions it returns. parse puts
// the program's name in front, since the reader gets its words the way main does, with the name at
// argv[0]. The command tells which other fields matter: Info and Unpack come with inspect filled
// in, UsageError with a message in error. There are no subcommands here; giving --extract is what
// makes the command Unpack instead of Info.
ImageOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vantrel_image_info");
    return parse_info_options(static_cast<int>(args.size()), args.data());
}

TEST(ImageInfoOptions, ReadsOptionsInAnyOrder) {
    // After "--" a word is the image even if it looks like an option, so "-- --json" names a file
    // and leaves json false. A lone "-" is taken as the image's name as well.
    const struct {
        std::vector<const char*> args;
        bool json;
        bool extract;
        // Stays empty when --extract is not given.
        const char* dir;
        const char* image;
    } cases[] = {
        {{"flash.bin"}, false, false, "", "flash.bin"},
        {{"--json", "flash.bin"}, true, false, "", "flash.bin"},
        {{"flash.bin", "--json"}, true, false, "", "flash.bin"},
        {{"--extract", "out", "flash.bin"}, false, true, "out", "flash.bin"},
        {{"flash.bin", "--extract=out dir", "--json"}, true, true, "out dir", "flash.bin"},
        {{"--", "--json"}, false, false, "", "--json"},
        {{"-"}, false, false, "", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const ImageOptions options = parse(c.args);
        EXPECT_EQ(options.command, c.extract ? ImageCommand::Unpack : ImageCommand::Info) << options.error;
        EXPECT_EQ(options.inspect.json, c.json);
        EXPECT_EQ(options.inspect.directory, c.dir);
        EXPECT_EQ(options.inspect.image, c.image);
    }
}

TEST(ImageInfoOptions, RefusesWhatItCannotUse) {
    // In "--extract parts" the word parts is used up as the directory, which leaves no image. A
    // --base without 0x is refused instead of being read as decimal or hexadecimal.
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{}, "vantrel_image_info needs the image to read"},
        {{"--json"}, "vantrel_image_info needs the image to read"},
        {{"--extract", "parts"}, "vantrel_image_info needs the image to read"},
        {{"a.bin", "b.bin"}, "more than one image given: 'a.bin' and 'b.bin'"},
        {{"--base", "11000000", "a.bin"}, "--base '11000000' is not hexadecimal"},
        {{"--json", "--json", "a.bin"}, "--json is given twice"},
        {{"-o", "x", "a.bin"}, "unknown option -o"},
        {{"--verbose", "a.bin"}, "unknown option --verbose"},
        {{"--jsno", "a.bin"}, "unknown option --jsno; did you mean --json?"},
        {{"--extrct=parts", "a.bin"}, "unknown option --extrct; did you mean --extract?"},
        {{"--verison", "a.bin"}, "unknown option --verison; did you mean --version?"},
        {{"a.bin", "--extract"}, "--extract needs a directory"},
        {{"--extract=", "a.bin"}, "--extract is given an empty directory name"},
        {{""}, "the image path is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const ImageOptions options = parse(c.args);
        EXPECT_EQ(options.command, ImageCommand::UsageError);
        // Only the start of the message is compared, so an expected text may leave off what
        // follows it. If the message is shorter, substr returns what there is and the comparison
        // fails.
        EXPECT_EQ(options.error.substr(0, std::string(c.error).size()), c.error) << options.error;
    }
}

TEST(ImageInfoOptions, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(parse({"--help"}).command, ImageCommand::ShowHelp);
    EXPECT_EQ(parse({"-h"}).command, ImageCommand::ShowHelp);
    // The unknown option comes first on the line and still does not turn the result into a usage
    // error.
    EXPECT_EQ(parse({"--bogus", "--help"}).command, ImageCommand::ShowHelp);
    EXPECT_EQ(parse({"--version"}).command, ImageCommand::ShowVersion);
    // Between the two, help wins, even when it is the later word.
    EXPECT_EQ(parse({"--version", "--help"}).command, ImageCommand::ShowHelp);
}

}  // namespace

}  // namespace vantrel
