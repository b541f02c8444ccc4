// Tests of the inspector's command line reader.
#include "image_info/image_info_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds argument lists to parse_info_options and compares the InfoOptions that comes back with the
// expected fields or error text. The parse helper puts a program name in front, where argv[0]
// would be, so the tables hold just what a user types. It takes the list by value, which leaves
// the table rows unchanged by the insertion.
InfoOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vantrel_image_info");
    // No null pointer follows the last argument, unlike in main's argv, so the count is the one
    // bound the reader has.
    return parse_info_options(static_cast<int>(args.size()), args.data());
}

// After "--" an argument that looks like an option is taken as the image, and a lone "-" is an
// image path too.
TEST(ImageInfoOptions, ReadsOptionsInAnyOrder) {
    const struct {
        std::vector<const char*> args;
        bool json;
        bool extract;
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
        const InfoOptions options = parse(c.args);
        EXPECT_EQ(options.action, InfoAction::Inspect) << options.error;
        EXPECT_EQ(options.json, c.json);
        EXPECT_EQ(options.extract, c.extract);
        EXPECT_EQ(options.extract_dir, c.dir);
        EXPECT_EQ(options.image, c.image);
    }
}

// A near miss such as --jsno gets a suggestion, while --verbose gets none. The message names the
// option without its value: --extrct=parts is reported as --extrct.
TEST(ImageInfoOptions, RefusesWhatItCannotUse) {
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{}, "no image given"},
        {{"--json"}, "no image given"},
        {{"a.bin", "b.bin"}, "more than one image given: a.bin and b.bin"},
        {{"--verbose", "a.bin"}, "unknown option --verbose"},
        {{"--jsno", "a.bin"}, "unknown option --jsno; did you mean --json?"},
        {{"--extrct=parts", "a.bin"}, "unknown option --extrct; did you mean --extract?"},
        {{"--verison", "a.bin"}, "unknown option --verison; did you mean --version?"},
        {{"a.bin", "--extract"}, "--extract needs a directory"},
        {{"--extract=", "a.bin"}, "--extract needs a directory"},
        {{""}, "the image path is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const InfoOptions options = parse(c.args);
        EXPECT_EQ(options.action, InfoAction::UsageError);
        EXPECT_EQ(options.error, c.error);
    }
}

// Help wins over an unknown option before it and over an earlier --version, and neither action
// needs an image.
TEST(ImageInfoOptions, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(parse({"--help"}).action, InfoAction::ShowHelp);
    EXPECT_EQ(parse({"-h"}).action, InfoAction::ShowHelp);
    EXPECT_EQ(parse({"--bogus", "--help"}).action, InfoAction::ShowHelp);
    EXPECT_EQ(parse({"--version"}).action, InfoAction::ShowVersion);
    EXPECT_EQ(parse({"--version", "--help"}).action, InfoAction::ShowHelp);
}

}  // namespace
