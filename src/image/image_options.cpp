// vantrel_image's command line: the subcommand and its options read into a
// plain struct; every mistake becomes one usage error. Nothing is printed here.
#include "image/image_options.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "format/layout.h"
#include "report/image_number.h"
#include "support/nearest_name.h"

namespace {

// The format option's word for telling the format by content, the default.
constexpr char kAutoFormat[] = "auto";

// ---- The options, one row each -------------------------------------------

enum class OptionId {
    // The values count up from 0 and index the reader's seen_ array, so none may be given a number
    // by hand. Their order need not follow kOptions, which is searched by id.
    Output,
    Boot2,
    App1,
    App1Addr,
    App1Status,
    App1Format,
    App2,
    App2Addr,
    App2Status,
    App2Format,
    Third,
    ThirdAddr,
    ThirdFormat,
    Boot2Format,
    Format,
    Base,
    FlashSize,
    PadTo,
    Directory,
    Svg,
    DryRun,
    Json,
    Help,
    // Has to stay last, because kOptionCount is worked out from it; an option placed after it
    // would index past the end of seen_.
    Version,
};
// Version has the value 23, so this gives 24, one slot for each id from 0 to 23.
constexpr size_t kOptionCount = static_cast<size_t>(OptionId::Version) + 1;

// Decides how store reads a value and which noun what_value puts into a message. None marks a
// flag, which goes to flag instead of store. Format is an input file's format and accepts "auto";
// OutputFormat is the format pack writes and does not.
enum class ValueKind { None, File, Directory, Address, Status, Format, OutputFormat, Size };

// The subcommands an option belongs to, as bits.
constexpr unsigned kPack = 1, kInfo = 2, kUnpack = 4, kDiff = 8, kVerify = 16;
// The five bits add up to 31. A new subcommand needs a bit of its own and a place here, or --json,
// --help and --version would be unknown to it.
constexpr unsigned kEvery = kPack | kInfo | kUnpack | kDiff | kVerify;
// The inputs of pack, which verify takes too.
constexpr unsigned kPackInputs = kPack | kVerify;

// Ties an option's spellings to the kind of value it takes and the subcommands that accept it.
// CommandReader works from these rows, so a plain flag is accepted once it has one, while an
// option with a value also needs a case where the value is stored.
struct OptionSpec {
    OptionId id;
    const char* name;  // the long form, "--output"
    char letter;       // the short form's letter ('o' for -o), or 0
    ValueKind value;
    // A mask of the bits above. An option is accepted when it shares a bit with the subcommand:
    // --svg has 2, so info (2) takes it and pack (1) does not, as 2 & 1 is 0.
    unsigned commands;
};

// Holds one row per OptionId; spec_of relies on that. The order of the rows matters to
// near_option, which offers the names in this order.
const OptionSpec kOptions[] = {
    {OptionId::Output, "--output", 'o', ValueKind::File, kPack},
    {OptionId::Boot2, "--boot2", 0, ValueKind::File, kPackInputs},
    {OptionId::Boot2Format, "--boot2-format", 0, ValueKind::Format, kPackInputs},
    {OptionId::App1, "--app1", 0, ValueKind::File, kPackInputs},
    {OptionId::App1Addr, "--app1-addr", 0, ValueKind::Address, kPackInputs},
    {OptionId::App1Status, "--app1-status", 0, ValueKind::Status, kPackInputs},
    {OptionId::App1Format, "--app1-format", 0, ValueKind::Format, kPackInputs},
    {OptionId::App2, "--app2", 0, ValueKind::File, kPackInputs},
    {OptionId::App2Addr, "--app2-addr", 0, ValueKind::Address, kPackInputs},
    {OptionId::App2Status, "--app2-status", 0, ValueKind::Status, kPackInputs},
    {OptionId::App2Format, "--app2-format", 0, ValueKind::Format, kPackInputs},
    {OptionId::Third, "--third", 0, ValueKind::File, kPackInputs},
    {OptionId::ThirdAddr, "--third-addr", 0, ValueKind::Address, kPackInputs},
    {OptionId::ThirdFormat, "--third-format", 0, ValueKind::Format, kPackInputs},
    {OptionId::Format, "--format", 0, ValueKind::OutputFormat, kPack},
    {OptionId::Base, "--base", 0, ValueKind::Address, kPack | kInfo | kUnpack},
    {OptionId::FlashSize, "--flash-size", 0, ValueKind::Size, kPack},
    {OptionId::PadTo, "--pad-to", 0, ValueKind::Size, kPack},
    {OptionId::Directory, "--directory", 'd', ValueKind::Directory, kUnpack},
    {OptionId::Svg, "--svg", 0, ValueKind::File, kInfo},
    {OptionId::DryRun, "--dry-run", 0, ValueKind::None, kPack},
    {OptionId::Json, "--json", 0, ValueKind::None, kEvery},
    {OptionId::Help, "--help", 'h', ValueKind::None, kEvery},
    {OptionId::Version, "--version", 0, ValueKind::None, kEvery},
};

// Searches instead of indexing, since the rows are not in the order of the ids: Boot2Format is the
// third row but has the value 13.
const OptionSpec& spec_of(OptionId id) {
    for (const OptionSpec& spec : kOptions)
        if (spec.id == id) return spec;
    return kOptions[0];  // every id has its row
}

// Takes the name with its dashes and without any "=value". Abbreviations do not match, so "--out"
// is not "--output". Rows of all subcommands are searched, and the caller has to test the commands
// mask itself.
const OptionSpec* find_long(const std::string& name) {
    for (const OptionSpec& spec : kOptions)
        if (name == spec.name) return &spec;
    return nullptr;
}

// Rows without a short form hold 0 as their letter; the test for 0 keeps them from ever matching.
const OptionSpec* find_short(char letter) {
    for (const OptionSpec& spec : kOptions)
        if (spec.letter != 0 && spec.letter == letter) return &spec;
    return nullptr;
}

// A padded image ends on a sector, as every image does.
constexpr uint64_t kPaddingUnit = kSectorSize;

// ---- Reading the words ---------------------------------------------------

struct Subcommand {
    const char* name;
    // Becomes the command of the parsed options when the words hold no mistake.
    ImageCommand command;
    // Tested against OptionSpec::commands to tell whether an option belongs to this subcommand.
    unsigned bit;
};

// "help" has no row, because parse_image_options deals with it before this table is searched.
const Subcommand kSubcommands[] = {
    {"pack", ImageCommand::Pack, kPack},
    {"info", ImageCommand::Info, kInfo},
    {"unpack", ImageCommand::Unpack, kUnpack},
    {"diff", ImageCommand::Diff, kDiff},
    {"verify", ImageCommand::Verify, kVerify},
};

// Exact and case-sensitive; null means that the word is no subcommand, and the caller words the
// error.
const Subcommand* find_subcommand(const std::string& name) {
    for (const Subcommand& sub : kSubcommands)
        if (name == sub.name) return &sub;
    return nullptr;
}

// "; did you mean NAME?" when `word` looks like a typo of one of `names`.
std::string suggestion(const std::string& word, const std::vector<std::string>& names) {
    // An empty result stands for "nothing close enough", and the message then ends without a
    // suggestion.
    const std::string nearest = nearest_name(word, names);
    return nearest.empty() ? "" : "; did you mean " + nearest + "?";
}

std::string unknown_subcommand(const std::string& word) {
    // Added by hand because kSubcommands has no row for it; without this, a mistyped "help" could
    // not be suggested.
    std::vector<std::string> names = {"help"};
    for (const Subcommand& sub : kSubcommands) names.push_back(sub.name);
    return "unknown subcommand '" + word + "'" + suggestion(word, names);
}

std::string hex_text(uint32_t value) {
    // "0x", eight digits and the terminating null need 11 bytes, so any 32-bit value fits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

bool starts_with(const std::string& text, const char* head) {
    // A text shorter than the head compares as different, so it needs no length check of its own.
    return text.compare(0, std::strlen(head), head) == 0;
}

// One subcommand's words, read in order; the first mistake is the one told.
class CommandReader {
public:
    // Keeps references to both arguments, so they have to outlive the reader. Call read once, then
    // finish once; the options are not complete before finish has set the command.
    CommandReader(const Subcommand& sub, ImageOptions& options) : sub_(sub), options_(options) {}

    // Starts at `first`, the word after the subcommand. A mistake does not stop the loop: later
    // words are still read, so that a --help further on is noticed.
    void read(int argc, const char* const argv[], int first) {
        bool options_ended = false;
        for (int i = first; i < argc; ++i) {
            const std::string word = argv[i];
            // A lone "-" counts as a path, not as an option. An empty word does too, and
            // positional then refuses it with a message of its own. After "--" even a word such as
            // "-odd.bin" is a path.
            if (options_ended || word == "-" || word.empty() || word[0] != '-') {
                positional(word);
            } else if (word == "--") {
                // The "--" itself is dropped, but a second one is taken as a path.
                options_ended = true;
            } else {
                // option returns the last word it used, and the loop's ++i steps past it: "--app1"
                // at 4 with its value at 5 returns 5, and reading goes on at 6.
                i = option(argc, argv, i);
            }
        }
    }

    void finish() {
        // Help comes before version, and both come before any mistake: "pack --bogus --help" shows
        // pack's help, and the recorded error is not passed on.
        if (seen(OptionId::Help)) {
            options_.command = ImageCommand::ShowHelp;
        } else if (seen(OptionId::Version)) {
            options_.command = ImageCommand::ShowVersion;
        } else {
            // Completeness is checked after a clean read alone; with a mistake already recorded, a
            // missing option may just be its consequence.
            if (error_.empty()) check_complete();
            // On a usage error the fields stored so far stay filled in, so callers have to look at
            // the command before they use them.
            options_.command = error_.empty() ? sub_.command : ImageCommand::UsageError;
            options_.error = error_;
        }
        // Set in every case, so that help and a usage error can both show this subcommand's text.
        options_.help_topic = sub_.name;
    }

private:
    // Keeps the first message and ignores later ones. It does not leave the calling function, so
    // code after a call still runs unless it returns by itself.
    void fail(const std::string& message) {
        if (error_.empty()) error_ = message;
    }
    bool seen(OptionId id) const { return seen_[static_cast<size_t>(id)]; }

    // Places a word that is no option by subcommand: refused for pack, the two images in order for
    // diff, the single image for the others. An empty path field means "not given yet", which is
    // why empty words are refused before anything is stored.
    void positional(const std::string& word) {
        if (sub_.command == ImageCommand::Pack) {
            fail("unexpected argument '" + word + "': every file of pack follows its option");
        } else if (word.empty()) {
            fail("the image path is empty");
        } else if (sub_.command == ImageCommand::Diff) {
            DiffOptions& diff = options_.diff;
            if (diff.image_a.empty())
                diff.image_a = word;
            else if (diff.image_b.empty())
                diff.image_b = word;
            else
                fail("diff compares two images, not also '" + word + "'");
        } else if (sub_.command == ImageCommand::Verify) {
            if (!options_.verify.image.empty())
                fail("more than one image given: '" + options_.verify.image + "' and '" + word + "'");
            // A second image still replaces the first here, but the error recorded just before
            // makes finish return a usage error.
            options_.verify.image = word;
        } else if (!options_.inspect.image.empty()) {
            fail("more than one image given: '" + options_.inspect.image + "' and '" + word + "'");
        } else {
            options_.inspect.image = word;
        }
    }

    // Reads the option at argv[i] and its value; returns the index of the
    // last word it used.
    int option(int argc, const char* const argv[], int i) {
        const std::string word = argv[i];
        const OptionSpec* spec;
        std::string shown;  // the option as written, for messages
        // Tells "--app1=" (a value that is empty) from "--app1" (no value yet); the text in
        // `value` is empty in both cases.
        bool attached = false;
        std::string value;
        if (starts_with(word, "--")) {
            const size_t equals = word.find('=');
            // Without a '=' the position is npos, and substr then takes the whole word. The first
            // '=' is the one that splits, so "--app1=a=b.bin" gives the path "a=b.bin".
            shown = word.substr(0, equals);
            spec = find_long(shown);
            if (equals != std::string::npos) {
                attached = true;
                value = word.substr(equals + 1);
            }
        } else {
            shown = word.substr(0, 2);
            // word[1] exists, because read sends on neither an empty word nor a lone "-".
            spec = find_short(word[1]);
            if (word.size() > 2) {
                attached = true;
                // "-oflash.bin" and "-o=flash.bin" give the same value: the text starts at 2, or
                // at 3 when a '=' stands there.
                value = word.substr(word[2] == '=' ? 3 : 2);
            }
        }
        // An option of another subcommand is unknown here too, but gets no suggestion, since its
        // spelling was right. The null test has to come first.
        if (!spec || !(spec->commands & sub_.bit)) {
            fail(std::string("unknown option ") + shown + " for " + sub_.name + (spec ? "" : near_option(shown)));
            // Whatever follows the unknown option is not skipped and is read as a word of its own;
            // the error recorded here stays the one told.
            return i;
        }
        // Counted by id, so "-o a.bin --output b.bin" is also a repeat.
        if (seen(spec->id)) fail(std::string(spec->name) + " is given twice");
        // Marked before the value is looked at: finish and check_complete ask whether the option
        // was written, not whether its value was good.
        seen_[static_cast<size_t>(spec->id)] = true;

        if (spec->value == ValueKind::None) {
            if (attached) fail(std::string(spec->name) + " takes no value");
            flag(spec->id);
            return i;
        }
        if (!attached) {
            // The next word is the value, unless there is none or it is an
            // option: a forgotten value must not swallow the next option.
            if (i + 1 >= argc || starts_with(argv[i + 1], "--")) {
                // Reads, for example, "--app1 needs a file before --json"; at the end of the line
                // the part from "before" on is left out.
                fail(std::string(spec->name) + " needs " + what_value(spec->value) +
                     (i + 1 < argc ? std::string(" before ") + argv[i + 1] : std::string()));
                // The next word is left unread, so the option found there is handled in its turn.
                return i;
            }
            // A word with a single dash is accepted as a value here. One that starts with "--" can
            // be given in the attached form, as in "--app1=--odd.bin".
            value = argv[++i];
        }
        store(*spec, value);
        return i;
    }

    // The suggestion for an option that no subcommand has: the nearest of
    // this subcommand's long options.
    std::string near_option(const std::string& shown) const {
        // Only names this subcommand accepts are offered, so that following the suggestion does
        // not lead to another unknown option.
        std::vector<std::string> names;
        for (const OptionSpec& spec : kOptions)
            if (spec.commands & sub_.bit) names.push_back(spec.name);
        return suggestion(shown, names);
    }

    // Gives the noun for "needs ...", article included. With no default label, a compiler can warn
    // about a kind added to ValueKind but forgotten here.
    static const char* what_value(ValueKind kind) {
        switch (kind) {
        case ValueKind::File:
            return "a file";
        case ValueKind::Directory:
            return "a directory";
        case ValueKind::Address:
            return "an address";
        case ValueKind::Status:
            return "a status";
        case ValueKind::Format:
            return "a format";
        case ValueKind::OutputFormat:
            return "a format (bin, ihex or srec)";
        case ValueKind::Size:
            return "a size";
        case ValueKind::None:
            break;
        }
        return "a value";
    }

    // Help and Version need no action here, because finish finds them through seen_.
    void flag(OptionId id) {
        if (id == OptionId::DryRun) options_.pack.dry_run = true;
        if (id == OptionId::Json) {
            // Set in the options of all the subcommands, which spares a test of which one is being
            // read; info and unpack share `inspect`.
            options_.pack.json = true;
            options_.inspect.json = true;
            options_.diff.json = true;
            options_.verify.json = true;
        }
    }

    // Sorts by the kind of value first and by id second. A value that cannot be read is reported
    // through fail under the option's long name, even if the short form was written.
    void store(const OptionSpec& spec, const std::string& value) {
        PackOptions& pack = given_inputs();
        if (spec.value == ValueKind::File || spec.value == ValueKind::Directory) {
            // An empty name is recorded as a mistake but still stored below; the error keeps the
            // command from being run.
            if (value.empty())
                fail(std::string(spec.name) + " is given an empty " +
                     (spec.value == ValueKind::File ? "file name" : "directory name"));
            switch (spec.id) {
            case OptionId::Output:
                pack.output = value;
                break;
            case OptionId::Boot2:
                pack.boot2 = value;
                break;
            case OptionId::App1:
                take_file(pack.app1, value);
                break;
            case OptionId::App2:
                take_file(pack.app2, value);
                break;
            case OptionId::Third:
                take_file(pack.third, value);
                break;
            case OptionId::Directory:
                options_.inspect.directory = value;
                break;
            case OptionId::Svg:
                options_.inspect.svg = value;
                break;
            default:
                break;
            }
            return;
        }
        if (spec.value == ValueKind::Format) {
            take_format(spec, value);
            return;
        }
        if (spec.value == ValueKind::OutputFormat) {
            // The value is written straight into the options, which works because
            // output_format_named leaves its target alone when it returns false.
            if (!output_format_named(value, &pack.format))
                fail(std::string(spec.name) + " '" + value + "' is not a format; write bin, ihex or srec");
            return;
        }
        if (spec.value == ValueKind::Size) {
            const ParsedSize size = parse_size(value);
            if (!size.ok) {
                fail(std::string(spec.name) + " '" + value + "' " + size.problem);
            } else if (spec.id == OptionId::FlashSize) {
                // The flag tells a size of 0 that was written from no size at all.
                pack.flash_size_given = true;
                pack.flash_size = size.value;
            } else {
                // Reached for --pad-to, the one other option of this kind; a third size option
                // would need a test of its own, or it would end up here.
                pack.pad_given = true;
                pack.pad_to = size.value;
            }
            return;
        }
        // Addresses and statuses are left. The limit passed for a status is what the casts to
        // uint8_t below rely on to lose nothing.
        const ParsedNumber number =
            spec.value == ValueKind::Address ? parse_address(value) : parse_number(value, kLargestStatus);
        if (!number.ok) {
            fail(std::string(spec.name) + " '" + value + "' " + number.problem);
            return;
        }
        switch (spec.id) {
        case OptionId::App1Addr:
            take_address(pack.app1, number.value);
            break;
        case OptionId::App1Status:
            pack.app1.status = static_cast<uint8_t>(number.value);
            break;
        case OptionId::App2Addr:
            take_address(pack.app2, number.value);
            break;
        case OptionId::App2Status:
            pack.app2.status = static_cast<uint8_t>(number.value);
            break;
        case OptionId::ThirdAddr:
            take_address(pack.third, number.value);
            break;
        case OptionId::Base:
            // The one option here whose place depends on the subcommand. Pack keeps no flag beside
            // the value, as check_output_format asks seen instead; info and unpack need has_base
            // to tell base 0 from none.
            if (sub_.command == ImageCommand::Pack) {
                pack.base = number.value;
            } else {
                options_.inspect.has_base = true;
                options_.inspect.base = number.value;
            }
            break;
        default:
            break;
        }
    }

    // "auto", or a format's keyword.
    void take_format(const OptionSpec& spec, const std::string& value) {
        // For "auto" the choice stays as constructed, the same as when the option is left out. It
        // still counts as seen, so "--app2-format auto" without --app2 is refused.
        FormatChoice choice;
        if (value != kAutoFormat) {
            if (!input_format_from_keyword(value, &choice.format)) {
                fail(std::string(spec.name) + " '" + value + "' is not a format: " + input_format_keywords() +
                     " or " + kAutoFormat);
                return;
            }
            choice.named = true;
        }
        PackOptions& pack = given_inputs();
        switch (spec.id) {
        case OptionId::Boot2Format:
            pack.boot2_format = choice;
            break;
        case OptionId::App1Format:
            pack.app1.format = choice;
            break;
        case OptionId::App2Format:
            pack.app2.format = choice;
            break;
        case OptionId::ThirdFormat:
            pack.third.format = choice;
            break;
        default:
            break;
        }
    }

    // Marks the input as given along with its path, so the two cannot get out of step.
    static void take_file(PackedInput& input, const std::string& path) {
        input.given = true;
        input.path = path;
    }

    // The flag is needed because 0 is itself an address that can be written.
    static void take_address(PackedInput& input, uint32_t address) {
        input.address_given = true;
        input.load_address = address;
    }

    // What an option needs beside it, once every word has been read. A load
    // address may be left out here: only the file tells whether it carries
    // one (ELF, Intel HEX) or not (raw), and pack asks when it has looked.
    void check_complete() {
        if (sub_.command == ImageCommand::Diff) {
            // Testing B is enough: positional fills A first, so a missing A means a missing B.
            if (options_.diff.image_b.empty()) fail("diff needs two images, A and B");
            return;
        }
        if (sub_.command == ImageCommand::Verify && options_.verify.image.empty()) {
            fail("verify needs the image to check");
            return;
        }
        // Info and unpack end here. For unpack a missing directory is told before a missing image.
        if (sub_.command != ImageCommand::Pack && sub_.command != ImageCommand::Verify) {
            if (sub_.command == ImageCommand::Unpack && !seen(OptionId::Directory))
                fail("unpack needs -d DIR, the directory to write the parts into");
            else if (options_.inspect.image.empty())
                fail(std::string(sub_.name) + " needs the image to read");
            return;
        }
        // Collects the missing options, so one message names them together.
        std::vector<OptionId> missing;
        // The mask drops what the subcommand does not take: --output has kPack (1) and verify is
        // 16, so verify is not asked for an output.
        for (OptionId id : {OptionId::Output, OptionId::Boot2, OptionId::App1})
            if (!seen(id) && (spec_of(id).commands & sub_.bit)) missing.push_back(id);
        if (!missing.empty()) {
            std::string list;
            for (size_t i = 0; i < missing.size(); ++i) {
                // With three missing, the second is joined by ", " and the third by " and ":
                // "--output, --boot2 and --app1".
                if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
                list += spec_of(missing[i]).name;
            }
            fail(std::string(sub_.name) + " needs " + list);
            return;
        }
        // Run after the whole line has been read, so the order of the words is free: --app2-addr
        // may stand before --app2.
        needs(OptionId::App2Addr, OptionId::App2, "the program to load there");
        needs(OptionId::App2Status, OptionId::App2, "the program it describes");
        needs(OptionId::App2Format, OptionId::App2, "the file it describes");
        if (seen(OptionId::Third) && !seen(OptionId::App2))
            fail("--third needs --app2: the third image is packed only with two programs");
        needs(OptionId::ThirdAddr, OptionId::Third, "the image to load there");
        needs(OptionId::ThirdFormat, OptionId::Third, "the file it describes");
        // Also reached for verify, where it finds nothing to refuse, since the options it checks
        // are accepted by pack alone.
        check_output_format();
    }

    // The output's format from its name unless --format says it, and the
    // options that only some formats and sizes allow.
    void check_output_format() {
        PackOptions& pack = options_.pack;
        // Has to come before the tests below, which depend on the format. An explicit --format
        // wins over the name: "-o flash.hex --format bin" writes a binary image.
        if (!seen(OptionId::Format)) pack.format = output_format_of_name(pack.output);
        if (seen(OptionId::Base) && pack.format == OutputFormat::Binary)
            fail("--base needs an Intel HEX or S-record output (--format ihex or srec, or a name such as "
                 "flash.hex): a binary image carries no address");
        // Equal sizes pass: an image padded to exactly the flash size still fits. Both flags are
        // tested, since without them there is nothing to compare.
        if (pack.flash_size_given && pack.pad_given && pack.pad_to > pack.flash_size)
            fail("--pad-to " + std::to_string(pack.pad_to) + " is more than --flash-size " +
                 std::to_string(pack.flash_size) + ": the padded image would not fit the flash");
        // With 4096-byte sectors 1M passes as 256 sectors, while 5000 leaves a remainder of 904
        // and is refused.
        if (pack.pad_given && pack.pad_to % kPaddingUnit != 0)
            fail("--pad-to " + std::to_string(pack.pad_to) + " is not a whole number of " +
                 std::to_string(kPaddingUnit) + "-byte sectors; an image ends on a sector");
        // The sum is the address just past the last padded byte, so reaching the limit exactly is
        // still allowed. Binary output is left out because it carries no addresses.
        if (pack.pad_given && pack.format != OutputFormat::Binary && pack.base + pack.pad_to > kLargestSize)
            fail("--pad-to " + std::to_string(pack.pad_to) + " from --base " + hex_text(pack.base) +
                 " runs past 0xFFFFFFFF, the end of the address space");
    }

    // Where pack's input options go: pack's own, or those verify packs.
    PackOptions& given_inputs() {
        // Returns a reference into the options, so what store and take_format write through it
        // lands in the result.
        return sub_.command == ImageCommand::Verify ? options_.verify.inputs : options_.pack;
    }

    // Requires one option beside another; `what` ends the message, as in "--app2-addr needs
    // --app2, the program to load there".
    void needs(OptionId given, OptionId required, const char* what) {
        if (seen(given) && !seen(required))
            fail(std::string(spec_of(given).name) + " needs " + spec_of(required).name + ", " + what);
    }

    const Subcommand& sub_;
    ImageOptions& options_;
    // Indexed by OptionId and false at the start; marks options that were written, even with a bad
    // value.
    bool seen_[kOptionCount] = {};
    // The first mistake. Empty means that there is none, so fail must not be called with an empty
    // message.
    std::string error_;
};

// For mistakes found outside a subcommand's own words. With the topic left empty, usage_text gives
// the whole program's usage.
ImageOptions usage_error(const std::string& message, const std::string& topic = "") {
    ImageOptions options;
    options.command = ImageCommand::UsageError;
    options.error = message;
    options.help_topic = topic;
    return options;
}

// `help` alone, or `help SUBCOMMAND`.
ImageOptions help_request(int argc, const char* const argv[]) {
    ImageOptions options;
    options.command = ImageCommand::ShowHelp;
    // The topic stays empty here, which selects the whole program's help. Past this line argv[2]
    // exists.
    if (argc == 2) return options;
    const Subcommand* sub = find_subcommand(argv[2]);
    // An unknown name is told before surplus words are: "help pakc info" complains about "pakc".
    if (!sub) return usage_error("help: " + unknown_subcommand(argv[2]));
    if (argc > 3) return usage_error(std::string("help takes one subcommand, not also '") + argv[3] + "'");
    options.help_topic = sub->name;
    return options;
}

}  // namespace

// Accepts the three keywords in lower case alone, and leaves *format as it was when it returns
// false.
bool output_format_named(const std::string& name, OutputFormat* format) {
    if (name == "bin") {
        *format = OutputFormat::Binary;
    } else if (name == "ihex") {
        *format = OutputFormat::IntelHex;
    } else if (name == "srec") {
        *format = OutputFormat::SRecord;
    } else {
        return false;
    }
    return true;
}

OutputFormat output_format_of_name(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: in "out.d/flash" the dot is at 3 and
    // the separator at 5, so the name has no extension. Both slashes count as separators on every
    // platform.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return OutputFormat::Binary;
    std::string extension = path.substr(dot + 1);
    // Lowers ASCII letters by hand, so the result does not depend on the locale; "FLASH.HEX"
    // counts as Intel HEX.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* hex : {"hex", "ihex"})
        if (extension == hex) return OutputFormat::IntelHex;
    for (const char* srec : {"srec", "s19", "s28", "s37", "mot"})
        if (extension == srec) return OutputFormat::SRecord;
    // Any other extension means binary, as does the empty one of a name that ends in a dot.
    return OutputFormat::Binary;
}

// Deals with the words that may stand in place of a subcommand, then hands the rest to a
// CommandReader. Mistakes come back as a UsageError command with its message, so the caller has to
// branch on the command first.
ImageOptions parse_image_options(int argc, const char* const argv[]) {
    if (argc < 2) return usage_error("no subcommand given");
    const std::string first = argv[1];
    if (first == "help") return help_request(argc, argv);
    // Words after a leading --help are ignored: "--help pack" shows the whole program's help,
    // unlike "help pack" or "pack --help".
    if (first == "--help" || first == "-h") {
        ImageOptions options;
        options.command = ImageCommand::ShowHelp;
        return options;
    }
    if (first == "--version") {
        ImageOptions options;
        options.command = ImageCommand::ShowVersion;
        return options;
    }
    const Subcommand* sub = find_subcommand(first);
    if (!sub) {
        if (!first.empty() && first[0] == '-') {
            // Just the two options allowed in this place are offered; any other option in front
            // gets the reminder that the subcommand comes first.
            const std::string near = suggestion(first, {"--help", "--version"});
            if (!near.empty()) return usage_error("unknown option " + first + near);
            return usage_error("the subcommand comes first: pack, info, unpack, diff or verify, not " + first);
        }
        return usage_error(unknown_subcommand(first));
    }
    ImageOptions options;
    CommandReader reader(*sub, options);
    // Reading starts at 2, past the program's name and the subcommand. finish has to follow, since
    // it is what sets the command, the error and the help topic.
    reader.read(argc, argv, 2);
    reader.finish();
    return options;
}
