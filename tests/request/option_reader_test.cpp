// vantrel_image's command line: the subcommands, the options of pack read into
// their struct, and a table of mistakes, each a usage error that names its word.
#include "request/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {

namespace {

// Feeds whole command lines to parse_image_options and checks the ImageOptions that come back.
// command says which part was filled in: pack for Pack, inspect for Info and Unpack, diff and
// verify for their own subcommands, error for UsageError, and help_topic for the subcommand that
// help should be about. parse builds an argv as main would receive it, and pack_line supplies a
// valid pack line, so that a case spells out just the words it is about. The reader judges the
// words alone: the files named here are never created.
ImageOptions parse(std::vector<std::string> words) {
    words.insert(words.begin(), "vantrel_image");
    std::vector<const char*> argv;
    // The pointers are collected after the program's name has been inserted, because a later
    // insertion could move the strings and leave argv dangling.
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    // main's argv ends in a null pointer that argc does not count, so the count passed below is
    // taken from words.
    argv.push_back(nullptr);
    return parse_image_options(static_cast<int>(words.size()), argv.data());
}

// A complete one-program pack line, to which a case adds its words.
std::vector<std::string> pack_line(std::vector<std::string> more = {}) {
    std::vector<std::string> words = {"pack",   "-o",    "out.bin",     "--boot2",   "b.bin",
                                      "--app1", "a.bin", "--app1-addr", "0x11003000"};
    // The extra words go last. A case can therefore end the line with an option that lacks its
    // value, but one that repeats an option given above gets the "given twice" error.
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

TEST(ImageOptions, OneProgram) {
    const ImageOptions o = parse(pack_line());
    // A usage error ends the test here with its message, since the fields below are worth
    // comparing only for a line that was accepted.
    ASSERT_EQ(o.command, ImageCommand::Pack) << o.error;
    EXPECT_EQ(o.pack.output, "out.bin");
    EXPECT_EQ(o.pack.boot2.path, "b.bin");
    EXPECT_TRUE(o.pack.app1.given);
    EXPECT_EQ(o.pack.app1.path, "a.bin");
    EXPECT_EQ(o.pack.app1.load_address, 0x11003000u);
    EXPECT_EQ(o.pack.app1.status, 1) << "a status defaults to 1";
    EXPECT_FALSE(o.pack.app2.given) << "one program without --app2";
    EXPECT_FALSE(o.pack.third.given);
    EXPECT_FALSE(o.pack.dry_run);
    EXPECT_FALSE(o.pack.json);
}

TEST(ImageOptions, TwoProgramsWithEveryOptionInBothForms) {
    // The order is mixed on purpose: --app2-status comes before --app2 and --third before --app2,
    // so what an option needs beside it can be judged only once the whole line is read. The prefix
    // 0X counts like 0x.
    const ImageOptions o = parse({"pack", "--app2-status=0x7f", "--third=t.bin", "--output=o.bin", "--app1-status", "0",
                                  "--third-addr", "0x1000", "--boot2=b.bin", "--app2", "c.bin", "--app1=a.bin",
                                  "--app1-addr=0x10000000", "--app2-addr", "0X11010000", "--dry-run", "--json"});
    ASSERT_EQ(o.command, ImageCommand::Pack) << o.error;
    EXPECT_EQ(o.pack.output, "o.bin");
    EXPECT_EQ(o.pack.app1.path, "a.bin");
    EXPECT_EQ(o.pack.app1.load_address, 0x10000000u);
    // A given 0 must replace the default of 1 and not pass for "left out".
    EXPECT_EQ(o.pack.app1.status, 0);
    EXPECT_TRUE(o.pack.app2.given);
    EXPECT_EQ(o.pack.app2.path, "c.bin");
    EXPECT_EQ(o.pack.app2.load_address, 0x11010000u);
    EXPECT_EQ(o.pack.app2.status, 0x7f);
    EXPECT_TRUE(o.pack.third.given);
    EXPECT_EQ(o.pack.third.path, "t.bin");
    // The address 0x1000 from the line, in decimal.
    EXPECT_EQ(o.pack.third.load_address, 4096u);
    EXPECT_TRUE(o.pack.dry_run);
    EXPECT_TRUE(o.pack.json);
}

TEST(ImageOptions, TwoProgramsWithoutThirdAndShortForms) {
    // A bare 0 is accepted as an address although other numbers there need 0x. A status may be
    // decimal, and 255 is the largest that fits.
    const ImageOptions o = parse(pack_line({"--app2", "c.bin", "--app2-addr", "0", "--app2-status", "255"}));
    ASSERT_EQ(o.command, ImageCommand::Pack) << o.error;
    EXPECT_TRUE(o.pack.app2.given);
    EXPECT_EQ(o.pack.app2.status, 255);
    EXPECT_FALSE(o.pack.third.given);
    // The short option takes its value joined on, after "=" or as the next word. With "=", the
    // sign is not part of the value: both lines here give out.bin.
    EXPECT_EQ(parse({"pack", "-oout.bin", "--boot2", "b", "--app1", "a", "--app1-addr", "0x1"}).pack.output, "out.bin");
    EXPECT_EQ(parse({"pack", "-o=out.bin", "--boot2", "b", "--app1", "a", "--app1-addr", "0x1"}).pack.output,
              "out.bin");
}

// A load address may be left out: an ELF or Intel HEX file carries its own,
// and only pack, once it has looked at the file, can tell (a raw file without
// its address is a usage error then).
TEST(ImageOptions, AddressesMayBeLeftToTheFiles) {
    // --app2-status is given while --app2-addr is not: a status needs its program's file, not its
    // address.
    const ImageOptions o = parse({"pack", "-o", "o", "--boot2", "b", "--app1", "a.elf", "--app2", "c.hex", "--third",
                                  "t.elf", "--app2-status", "2"});
    ASSERT_EQ(o.command, ImageCommand::Pack) << o.error;
    EXPECT_FALSE(o.pack.app1.address_given);
    EXPECT_FALSE(o.pack.app2.address_given);
    EXPECT_FALSE(o.pack.third.address_given);
    EXPECT_EQ(o.pack.app2.status, 2);

    // Given, it is marked given, 0 included.
    const ImageOptions given = parse(pack_line({"--app2", "c", "--app2-addr", "0", "--third", "t", "--third-addr=0"}));
    ASSERT_EQ(given.command, ImageCommand::Pack) << given.error;
    EXPECT_TRUE(given.pack.app1.address_given);
    EXPECT_TRUE(given.pack.app2.address_given);
    // The value alone could not tell a given 0 from an option left out, which is why address_given
    // is kept beside it.
    EXPECT_EQ(given.pack.app2.load_address, 0u);
    EXPECT_TRUE(given.pack.third.address_given);
}

TEST(ImageOptions, ValuesThatLookOdd) {
    // A value given after "=" may be anything, an option's name included.
    const ImageOptions o = parse({"pack", "--output=--json", "--boot2=-", "--app1=-x", "--app1-addr=0"});
    ASSERT_EQ(o.command, ImageCommand::Pack) << o.error;
    EXPECT_EQ(o.pack.output, "--json");
    EXPECT_EQ(o.pack.boot2.path, "-");
    EXPECT_EQ(o.pack.app1.path, "-x");
    // The word --json was used up as the value of --output, so it must not switch JSON on as well.
    EXPECT_FALSE(o.pack.json);
    // As the next word, a single-dash name is a file too.
    EXPECT_EQ(parse(pack_line({"--app2", "-weird", "--app2-addr", "0"})).pack.app2.path, "-weird");
}

TEST(ImageOptions, InfoAndUnpack) {
    ImageOptions o = parse({"info", "flash.bin"});
    ASSERT_EQ(o.command, ImageCommand::Info) << o.error;
    EXPECT_EQ(o.inspect.image, "flash.bin");
    EXPECT_FALSE(o.inspect.json);

    // Without "--" the name -image- would be read as an option because of its leading dash.
    // Options before the "--" still count.
    o = parse({"info", "--json", "--", "-image-"});
    ASSERT_EQ(o.command, ImageCommand::Info) << o.error;
    EXPECT_EQ(o.inspect.image, "-image-");
    EXPECT_TRUE(o.inspect.json);

    // The image and -d may come in either order; the next case has the directory first.
    o = parse({"unpack", "flash.bin", "-d", "parts"});
    ASSERT_EQ(o.command, ImageCommand::Unpack) << o.error;
    EXPECT_EQ(o.inspect.image, "flash.bin");
    EXPECT_EQ(o.inspect.directory, "parts");

    o = parse({"unpack", "--directory=out dir", "--json", "flash.bin"});
    ASSERT_EQ(o.command, ImageCommand::Unpack) << o.error;
    EXPECT_EQ(o.inspect.directory, "out dir");
    EXPECT_TRUE(o.inspect.json);
}

TEST(ImageOptions, DiffAndVerify) {
    // An option between the two images does not disturb their order: the first path is A, the
    // second is B.
    ImageOptions o = parse({"diff", "a.bin", "--json", "b.bin"});
    ASSERT_EQ(o.command, ImageCommand::Diff) << o.error;
    EXPECT_EQ(o.diff.image_a, "a.bin");
    EXPECT_EQ(o.diff.image_b, "b.bin");
    EXPECT_TRUE(o.diff.json);

    // verify reads pack's input options into a set of its own, verify.inputs, with the image to
    // check as the one word that belongs to no option. That word may stand between the options, as
    // it does here.
    o = parse({"verify", "--app1", "a.elf", "flash.bin", "--boot2=b.bin", "--app2", "c.hex", "--app2-status", "2",
               "--app2-format", "ihex", "--json"});
    ASSERT_EQ(o.command, ImageCommand::Verify) << o.error;
    EXPECT_EQ(o.verify.image, "flash.bin");
    EXPECT_TRUE(o.verify.json);
    EXPECT_EQ(o.verify.inputs.boot2.path, "b.bin");
    EXPECT_EQ(o.verify.inputs.app1.path, "a.elf");
    EXPECT_FALSE(o.verify.inputs.app1.address_given);
    EXPECT_TRUE(o.verify.inputs.app2.given);
    EXPECT_EQ(o.verify.inputs.app2.status, 2);
    EXPECT_TRUE(o.verify.inputs.app2.format.named);
    // The inputs share pack's type, which has an output path; for verify it stays empty.
    EXPECT_EQ(o.verify.inputs.output, "");
    EXPECT_FALSE(o.pack.app1.given);  // pack's own options are left alone

    // Options are judged per subcommand: --app1 is unknown to diff, and --dry-run, which pack
    // takes, is unknown to verify. The rule that --third needs --app2 holds for verify as it does
    // for pack.
    const struct {
        std::vector<std::string> words;
        const char* error;
    } mistakes[] = {
        {{"diff"}, "diff needs two images, A and B"},
        {{"diff", "a"}, "diff needs two images, A and B"},
        {{"diff", "a", "b", "c"}, "diff compares two images, not also 'c'"},
        {{"diff", "a", ""}, "the image path is empty"},
        {{"diff", "--app1", "x", "a", "b"}, "unknown option --app1 for diff"},
        {{"verify", "--boot2", "b", "--app1", "a"}, "verify needs the image to check"},
        {{"verify", "i", "j", "--boot2", "b", "--app1", "a"}, "more than one image given: 'i' and 'j'"},
        {{"verify", "i", "--app1", "a"}, "verify needs --boot2"},
        {{"verify", "i", "--boot2", "b", "--app1", "a", "--dry-run"}, "unknown option --dry-run for verify"},
        {{"verify", "i", "--boot2", "b", "--app1", "a", "--third", "t"}, "--third needs --app2"},
    };
    for (const auto& m : mistakes) {
        const ImageOptions bad = parse(m.words);
        EXPECT_EQ(bad.command, ImageCommand::UsageError) << m.error;
        // The expected text may stand anywhere in the message, so the table gives just the telling
        // part of each.
        EXPECT_NE(bad.error.find(m.error), std::string::npos) << bad.error;
    }
}

TEST(ImageOptions, HelpAndVersion) {
    const struct {
        std::vector<std::string> words;
        ImageCommand command;
        // The subcommand on the line, whether it stands after help or before --help, and empty
        // when none is named.
        std::string topic;
    } cases[] = {
        {{"--help"}, ImageCommand::ShowHelp, ""},
        {{"-h"}, ImageCommand::ShowHelp, ""},
        {{"help"}, ImageCommand::ShowHelp, ""},
        {{"help", "pack"}, ImageCommand::ShowHelp, "pack"},
        {{"help", "unpack"}, ImageCommand::ShowHelp, "unpack"},
        {{"info", "--help"}, ImageCommand::ShowHelp, "info"},
        {{"pack", "-h"}, ImageCommand::ShowHelp, "pack"},
        // Help wins over every mistake on the line.
        {{"pack", "--app1-addr", "bogus", "--help"}, ImageCommand::ShowHelp, "pack"},
        {{"--version"}, ImageCommand::ShowVersion, ""},
        {{"unpack", "--version"}, ImageCommand::ShowVersion, "unpack"},
    };
    for (const auto& c : cases) {
        const ImageOptions o = parse(c.words);
        EXPECT_EQ(o.command, c.command) << c.words[0] << " " << o.error;
        EXPECT_EQ(o.help_topic, c.topic) << c.words[0];
    }
}

// Each mistake is a usage error whose message names the option and the value
// (or the word) at fault.
TEST(ImageOptions, UsageErrors) {
    // An address without 0x is refused, and the suggestion keeps its digits: 4096 is answered with
    // 0x4096, though 4096 read as decimal would be 0x1000. 0x110030000 has nine digits and needs
    // 33 bits, one too many. A status stops at 255, so 256 and 0x1ff (511) are both refused.
    const struct {
        // Where a line holds two mistakes, the row shows which is reported. "--app1-addr x" added
        // to pack_line is a repeat, not a bad number, and "--boot2=x --app1=" is reported for
        // --boot2, the earlier one. To test a bad value of --app1-addr a row therefore writes its
        // whole line.
        std::vector<std::string> words;
        // Messages use the long name of an option: "-o other" is reported as --output and "-d"
        // without a value as --directory. A value at fault stands in quotes, so even an empty one
        // shows, as ''.
        std::vector<std::string> named;  // each must be in the message
    } cases[] = {
        {{}, {"no subcommand"}},
        {{"pak"}, {"unknown subcommand", "'pak'"}},
        // a typo is offered the name it is near
        {{"pakc"}, {"unknown subcommand 'pakc'; did you mean pack?"}},
        {{"hlep", "pack"}, {"unknown subcommand 'hlep'; did you mean help?"}},
        {{"help", "unpak"}, {"help: unknown subcommand 'unpak'; did you mean unpack?"}},
        {{"--hlep"}, {"unknown option --hlep; did you mean --help?"}},
        {pack_line({"--app-2", "c"}), {"unknown option --app-2 for pack; did you mean --app2?"}},
        {pack_line({"--dryrun"}), {"unknown option --dryrun for pack; did you mean --dry-run?"}},
        {{"unpack", "--directroy", "d", "img"}, {"unknown option --directroy for unpack; did you mean --directory?"}},
        {{"info", "--jsn", "img"}, {"unknown option --jsn for info; did you mean --json?"}},
        {{"--json", "info", "x"}, {"subcommand comes first", "--json"}},
        {{"help", "packs"}, {"unknown subcommand", "'packs'"}},
        {{"help", "pack", "info"}, {"one subcommand", "'info'"}},
        // numbers
        {pack_line({"--app1-addr", "x"}), {"--app1-addr is given twice"}},
        {{"pack", "-o", "o", "--boot2", "b", "--app1", "a", "--app1-addr", "0x1100300g"},
         {"--app1-addr", "'0x1100300g'", "not a hexadecimal number"}},
        {{"pack", "-o", "o", "--boot2", "b", "--app1", "a", "--app1-addr", "0x110030000"},
         {"--app1-addr", "'0x110030000'", "more than 32 bits"}},
        {{"pack", "-o", "o", "--boot2", "b", "--app1", "a", "--app1-addr", "11003000h"},
         {"--app1-addr", "'11003000h'"}},
        {{"pack", "-o", "o", "--boot2", "b", "--app1", "a", "--app1-addr="}, {"--app1-addr", "''", "empty"}},
        {pack_line({"--app1-status", "256"}), {"--app1-status", "'256'", "above 255"}},
        {pack_line({"--app1-status", "-1"}), {"--app1-status", "'-1'"}},
        {pack_line({"--app1-status", "ff"}), {"--app1-status", "'ff'"}},
        {pack_line({"--app2", "c", "--app2-addr", "0x11010000", "--app2-status", "0x1ff"}),
         {"--app2-status", "'0x1ff'", "above 255"}},
        {pack_line({"--app2", "c", "--app2-addr", "off"}), {"--app2-addr", "'off'"}},
        {pack_line({"--app2", "c", "--app2-addr", "0", "--third", "t", "--third-addr", "+5"}),
         {"--third-addr", "'+5'"}},
        {pack_line({"--app2", "c", "--app2-addr", "010"}),
         {"--app2-addr", "'010'", "not hexadecimal", "did you mean 0x010?"}},
        {pack_line({"--app2", "c", "--app2-addr", "11010000"}),
         {"--app2-addr '11010000' is not hexadecimal", "did you mean 0x11010000?"}},
        {{"pack", "-o", "o", "--boot2", "b", "--app1", "a", "--app1-addr", "11003000"},
         {"--app1-addr '11003000' is not hexadecimal", "did you mean 0x11003000?"}},
        {pack_line({"--app2", "c", "--app2-addr", "0", "--third", "t", "--third-addr", "4096"}),
         {"--third-addr '4096' is not hexadecimal", "did you mean 0x4096?"}},
        // options and their values
        {pack_line({"--app3", "x"}), {"unknown option --app3"}},
        {pack_line({"-x"}), {"unknown option -x"}},
        {pack_line({"--third-status", "1"}), {"unknown option --third-status"}},
        {pack_line({"-d", "dir"}), {"unknown option -d", "pack"}},
        {{"info", "-o", "x", "img"}, {"unknown option -o", "info"}},
        {pack_line({"--dry-run=yes"}), {"--dry-run takes no value"}},
        {pack_line({"--json=1"}), {"--json takes no value"}},
        {pack_line({"--json", "--json"}), {"--json is given twice"}},
        {pack_line({"-o", "other"}), {"--output is given twice"}},
        {pack_line({"stray.bin"}), {"unexpected argument", "'stray.bin'"}},
        {pack_line({"--", "--json"}), {"unexpected argument", "'--json'"}},
        {{"pack", "--boot2", "b", "--app1", "--app1-addr", "0x11003000", "-o", "o"},
         {"--app1 needs a file", "--app1-addr"}},
        {pack_line({"--app2"}), {"--app2 needs a file"}},
        {pack_line({"--app2", "c", "--app2-addr"}), {"--app2-addr needs an address"}},
        {pack_line({"--app1-status"}), {"--app1-status needs a status"}},
        {pack_line({"--boot2=x", "--app1="}), {"--boot2 is given twice"}},
        {{"pack", "-o", "", "--boot2", "b", "--app1", "a", "--app1-addr", "0"}, {"--output", "empty"}},
        {{"pack", "-o", "o", "--boot2=", "--app1", "a", "--app1-addr", "0"}, {"--boot2", "empty"}},
        // what an option needs beside it
        {{"pack"}, {"pack needs --output, --boot2 and --app1"}},
        {{"pack", "--boot2", "b", "--app1", "a", "--app1-addr", "0"}, {"pack needs --output"}},
        {{"pack", "-o", "o", "--boot2", "b", "--app1-addr", "0"}, {"pack needs --app1"}},
        {pack_line({"--app2-addr", "0x11010000"}), {"--app2-addr needs --app2"}},
        {pack_line({"--app2-status", "2"}), {"--app2-status needs --app2"}},
        {pack_line({"--third", "t", "--third-addr", "0"}), {"--third needs --app2"}},
        {pack_line({"--app2", "c", "--app2-addr", "0", "--third-addr", "0"}), {"--third-addr needs --third"}},
        {{"info"}, {"info needs the image"}},
        {{"info", "a.img", "b.img"}, {"more than one image", "'a.img'", "'b.img'"}},
        {{"info", ""}, {"image path is empty"}},
        {{"unpack", "img"}, {"unpack needs -d DIR"}},
        {{"unpack", "-d", "parts"}, {"unpack needs the image"}},
        {{"unpack", "-d"}, {"--directory needs a directory"}},
        {{"unpack", "-d", "", "img"}, {"--directory", "empty"}},
    };
    for (const auto& c : cases) {
        // The words joined again, so that a failure shows which command line it came from.
        std::string line;
        for (const std::string& w : c.words)
            line += w + " ";
        const ImageOptions o = parse(c.words);
        EXPECT_EQ(o.command, ImageCommand::UsageError) << line;
        // A message must not contain a newline, not even at its end.
        EXPECT_EQ(o.error.find('\n'), std::string::npos) << "one line: " << o.error;
        // Each part is looked for on its own, so their order in the message does not matter.
        for (const std::string& part : c.named)
            EXPECT_NE(o.error.find(part), std::string::npos) << line << "-> " << o.error;
    }
}

// Each input's format: told by content unless its option names one.
TEST(ImageOptions, FormatOptions) {
    // No format option is given here, so the four choices must come back as not named, including
    // those of the optional files.
    const ImageOptions told = parse(pack_line({"--app2", "c", "--third", "t"}));
    ASSERT_EQ(told.command, ImageCommand::Pack) << told.error;
    for (const FormatChoice& choice :
         {told.pack.boot2.format, told.pack.app1.format, told.pack.app2.format, told.pack.third.format})
        EXPECT_FALSE(choice.named) << "told by content by default";

    // The four inputs get four different answers, so a format stored with the wrong input would
    // show. For auto, named stays false, the same result as leaving the option out.
    const ImageOptions o = parse(pack_line({"--boot2-format", "raw", "--app1-format=ihex", "--app2", "c",
                                            "--app2-format", "elf", "--third", "t", "--third-format=auto"}));
    ASSERT_EQ(o.command, ImageCommand::Pack) << o.error;
    EXPECT_TRUE(o.pack.boot2.format.named);
    EXPECT_EQ(o.pack.boot2.format.format, FileFormat::Raw);
    EXPECT_TRUE(o.pack.app1.format.named);
    EXPECT_EQ(o.pack.app1.format.format, FileFormat::IntelHex);
    EXPECT_TRUE(o.pack.app2.format.named);
    EXPECT_EQ(o.pack.app2.format.format, FileFormat::Elf);
    EXPECT_FALSE(o.pack.third.format.named) << "auto is the default, said aloud";
}

TEST(ImageOptions, FormatOptionMistakes) {
    // Format names are matched by case, so RAW is refused though raw is accepted, and an empty
    // value is quoted as ''. A format needs its file beside it, as addresses and statuses do.
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {pack_line({"--app1-format", "hex"}), "--app1-format 'hex' is not a format: raw, elf, ihex, srec or auto"},
        {pack_line({"--boot2-format", "RAW"}), "--boot2-format 'RAW' is not a format: raw, elf, ihex, srec or auto"},
        {pack_line({"--app1-format="}), "--app1-format '' is not a format: raw, elf, ihex, srec or auto"},
        {pack_line({"--app1-format"}), "--app1-format needs a format"},
        {pack_line({"--app1-format", "raw", "--app1-format", "raw"}), "--app1-format is given twice"},
        {pack_line({"--app2-format", "raw"}), "--app2-format needs --app2, the file it describes"},
        {pack_line({"--app2", "c", "--third-format", "elf"}), "--third-format needs --third, the file it describes"},
        {{"info", "--app1-format", "raw", "x"}, "unknown option --app1-format for info"},
    };
    for (const auto& c : cases) {
        const ImageOptions o = parse(c.words);
        EXPECT_EQ(o.command, ImageCommand::UsageError) << c.error;
        // The whole message is compared here, where UsageErrors looks for parts of one, so any
        // change of wording has to be made in this table too.
        EXPECT_EQ(o.error, c.error);
    }
}

// After a usage error help_topic still holds the subcommand, so the caller can point to the right
// help. A word that is no subcommand leaves it empty.
TEST(ImageOptions, UsageErrorsPointToTheirSubcommand) {
    EXPECT_EQ(parse({"pack"}).help_topic, "pack");
    EXPECT_EQ(parse({"unpack", "x"}).help_topic, "unpack");
    EXPECT_EQ(parse({"frobnicate"}).help_topic, "");
}

}  // namespace

namespace {

TEST(ImageOptions, OutputFormatBaseAndSizes) {
    const ImageOptions o =
        parse(pack_line({"--format", "srec", "--base=0x20000000", "--flash-size", "4M", "--pad-to=0x200000"}));
    ASSERT_EQ(o.command, ImageCommand::Pack) << o.error;
    // pack_line writes to out.bin, whose name alone would give Raw, so SRecord can come only from
    // --format.
    EXPECT_EQ(o.pack.format, FileFormat::SRecord);
    EXPECT_EQ(o.pack.base, 0x20000000u);
    EXPECT_TRUE(o.pack.flash_size_given);
    // The suffix M multiplies by 2^20: 4M is 4194304 bytes.
    EXPECT_EQ(o.pack.flash_size, uint64_t{4} << 20);
    EXPECT_TRUE(o.pack.pad_given);
    // A size may be hexadecimal too: 0x200000 is 2 * 2^20 = 2097152.
    EXPECT_EQ(o.pack.pad_to, uint64_t{2} << 20);

    const ImageOptions plain = parse(pack_line());
    EXPECT_EQ(plain.pack.format, FileFormat::Raw);
    EXPECT_EQ(plain.pack.base, 0x11000000u) << "the XIP window's view of offset 0";
    // Neither size has a default to fall back on; the two flags tell that the options were left
    // out.
    EXPECT_FALSE(plain.pack.flash_size_given);
    EXPECT_FALSE(plain.pack.pad_given);
}

TEST(ImageOptions, TheOutputsNameChoosesItsFormat) {
    // What counts is the last suffix of the last path component, in either case. The dot in
    // dir.hex/flash belongs to the directory, and a backslash separates like a slash.
    // flash.hex.bin ends in .bin and is Raw, hex has no dot and is Raw, while .hex is a suffix
    // with nothing before it and still counts.
    const struct {
        const char* path;
        FileFormat format;
    } cases[] = {
        {"flash.hex", FileFormat::IntelHex},
        {"FLASH.HEX", FileFormat::IntelHex},
        {"a/b.ihex", FileFormat::IntelHex},
        {"x.srec", FileFormat::SRecord},
        {"x.s19", FileFormat::SRecord},
        {"x.S28", FileFormat::SRecord},
        {"x.s37", FileFormat::SRecord},
        {"x.mot", FileFormat::SRecord},
        {"flash.bin", FileFormat::Raw},
        {"flash", FileFormat::Raw},
        {"hex", FileFormat::Raw},
        {"dir.hex/flash", FileFormat::Raw},
        {"dir.srec\\flash", FileFormat::Raw},
        {"flash.hex.bin", FileFormat::Raw},
        {"flash.hexx", FileFormat::Raw},
        {".hex", FileFormat::IntelHex},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_format_of_name(c.path), c.format) << c.path;
        // The same path goes through a full pack line without --format, to show that the reader
        // applies the rule and not just the function called above.
        const ImageOptions o = parse({"pack", "-o", c.path, "--boot2", "b", "--app1", "a"});
        EXPECT_EQ(o.pack.format, c.format) << c.path;
    }
    // --format wins over the name.
    EXPECT_EQ(parse(pack_line({"--format", "ihex"})).pack.format, FileFormat::IntelHex);
    // Here the name says Intel HEX and the option says bin, which stands for Raw; the option has
    // to win in this direction as well.
    EXPECT_EQ(parse({"pack", "-o", "a.hex", "--format", "bin", "--boot2", "b", "--app1", "a"}).pack.format,
              FileFormat::Raw);
}

}  // namespace

}  // namespace vantrel
