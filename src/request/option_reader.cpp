// The one reader of option values: options and their values, as a command
// line or a page gives them, read into the request; every mistake becomes one
// usage error in the front end's words. Nothing is printed here.
#include "request/option_reader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "format/image_packing.h"
#include "format/layout.h"
#include "request/option_values.h"
#include "support/hex_text.h"
#include "support/nearest_name.h"

namespace vantrel {

namespace {

// The format option's word for telling the format by content, the default.
constexpr char kAutoFormat[] = "auto";

// A padded image ends on a sector, as every image does.
constexpr uint64_t kPaddingUnit = kSectorSize;

// Ties the word typed on a command line to its ImageCommand and to the bit that stands for it in
// an option row's `commands` mask. An option belongs to a command when that mask has the command's
// bit.
struct Subcommand {
    const char* name;
    ImageCommand command;
    unsigned bit;
};

// Lookups by name and by command both scan this table, and typo suggestions draw their names from
// it. convert is kept apart in kConvert, so that a command line cannot reach it while
// subcommand_of still finds its name and bit.
const Subcommand kSubcommands[] = {
    {"pack", ImageCommand::Pack, kPackCommand},       {"info", ImageCommand::Info, kInfoCommand},
    {"unpack", ImageCommand::Unpack, kUnpackCommand}, {"diff", ImageCommand::Diff, kDiffCommand},
    {"verify", ImageCommand::Verify, kVerifyCommand}, {"edit", ImageCommand::Edit, kEditCommand},
    {"apply", ImageCommand::Apply, kApplyCommand},    {"layout", ImageCommand::Layout, kLayoutCommand},
};

// Matches the whole word only, with no abbreviations; null means that the word is no subcommand,
// and the caller words the error.
const Subcommand* find_subcommand(const std::string& name) {
    for (const Subcommand& sub : kSubcommands)
        if (name == sub.name) return &sub;
    return nullptr;
}

// The library's convert, which no command line has.
const Subcommand kConvert = {"convert", ImageCommand::Convert, kConvertCommand};

// The command's row among the subcommands and convert; null for none.
const Subcommand* subcommand_of(ImageCommand command) {
    for (const Subcommand& sub : kSubcommands)
        if (sub.command == command) return &sub;
    return command == ImageCommand::Convert ? &kConvert : nullptr;
}

// How messages name the command: "pack", "convert"; "" for none.
const char* subcommand_name(ImageCommand command) {
    const Subcommand* sub = subcommand_of(command);
    return sub ? sub->name : "";
}

// "; did you mean NAME?" when `word` looks like a typo of one of `names`.
std::string suggestion(const std::string& word, const std::vector<std::string>& names) {
    // nearest_name gives an empty string when nothing is close enough, and then nothing is added
    // to the message.
    const std::string nearest = nearest_name(word, names);
    return nearest.empty() ? "" : "; did you mean " + nearest + "?";
}

std::string unknown_subcommand(const std::string& word) {
    // "help" is handled before the table is searched and so has no row there; it is added here so
    // that a typo of it still gets a suggestion.
    std::vector<std::string> names = {"help"};
    for (const Subcommand& sub : kSubcommands)
        names.push_back(sub.name);
    return "unknown subcommand '" + word + "'" + suggestion(word, names);
}

bool starts_with(const std::string& text, const char* head) {
    // compare() cuts the length to what `text` holds, so a text shorter than `head` simply does
    // not match.
    return text.compare(0, std::strlen(head), head) == 0;
}

// Completes "OPTION needs ..." when the value is missing. The kinds with a short fixed list of
// keywords name them, which saves the user a look at the help.
const char* what_value(ValueKind kind) {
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
    case ValueKind::ImageFormat:
        return "a format (bin, ihex, srec or auto)";
    case ValueKind::Size:
        return "a size";
    case ValueKind::Part:
        return "a part (boot2, app1, app2 or third)";
    case ValueKind::None:
        break;
    }
    return "a value";
}

}  // namespace

namespace {

// A name that promises a form this tool does not write is refused unless
// --format says what to write: its bytes would not be what the name says.
std::string unwritten_form(const PackOptions& pack, Wording wording, const OptionRow** at) {
    // unwritten_format_of_name returns null for a name that promises nothing out of reach. An
    // explicit --format skips the question, since the form then no longer depends on the name.
    const char* promised = pack.format_given ? nullptr : unwritten_format_of_name(pack.output);
    if (!promised) return std::string();
    if (at) *at = &option_row(OptionId::Output);
    return "'" + pack.output + "' names " + promised +
           ", which is not written here: name the output *.bin, *.hex or *.srec (*.s19, *.s28, *.s37, *.mot), or "
           "give " + option_word(OptionId::Format, wording) + " bin, ihex or srec";
}

}  // namespace

// Returns an empty string on success, else the message, with `at` pointing to the option at fault
// when the caller passed one. The format is settled before check_output_options runs, because its
// rules on base, parts and padding depend on it.
std::string settle_output_form(PackOptions& pack, Wording wording, const OptionRow** at) {
    const std::string unwritten = unwritten_form(pack, wording, at);
    if (!unwritten.empty()) return unwritten;
    // An explicit --format stands; otherwise the name decides. The S-record address width on the
    // next line is taken from the name in either case.
    if (!pack.format_given) pack.format = output_format_of_name(pack.output);
    pack.srecord_address_bytes = srecord_address_bytes_of_name(pack.output);
    return check_output_options(pack, wording, at);
}

// The edit counterpart of settle_output_form, which needs the form of the image being edited and
// so can run only once that image has been read. What neither the options nor the output's name
// say is taken over from the image.
std::string settle_edit_output_form(PackOptions& pack, const ImageFileForm& image, Wording wording,
                                    const OptionRow** at) {
    const std::string unwritten = unwritten_form(pack, wording, at);
    if (!unwritten.empty()) return unwritten;
    FileFormat named = FileFormat::Raw;
    const bool name_says = output_form_named_by(pack.output, &named);
    // The order is --format, then the output's name, then the form of the image, then raw. An
    // Intel HEX image written to a name that says nothing thus stays Intel HEX.
    if (!pack.format_given) pack.format = name_says ? named : image.records ? image.format : FileFormat::Raw;
    const bool same_records = image.records && image.format == pack.format;
    // The image's own address width is kept only when S-records are written back as S-records and
    // the name states no record type. In the other cases the name decides the width, as it does
    // for pack.
    if (pack.format == FileFormat::SRecord)
        pack.srecord_address_bytes = srecord_type_named_by(pack.output) || !same_records
                                         ? srecord_address_bytes_of_name(pack.output)
                                         : image.address_bytes;
    // Records written from records keep their base unless --base was given. This must come before
    // the check below, which adds the base to the padded size. Raw output is left out because it
    // carries no address.
    if (!pack.base_given && image.records && pack.format != FileFormat::Raw) pack.base = image.base;
    return check_output_options(pack, wording, at);
}

// Checks only combinations, each value having been parsed before, and returns the first conflict
// found or an empty string. It changes nothing in `pack`, so it can follow either way of settling
// the form.
std::string check_output_options(const PackOptions& pack, Wording wording, const OptionRow** at) {
    const auto word = [wording](OptionId id) { return option_word(id, wording); };
    // Records the option to blame together with the message, so a caller that passes `at` can
    // point to that option; passing null is allowed.
    const auto refuse = [at](OptionId id, const std::string& why) {
        if (at) *at = &option_row(id);
        return why;
    };
    if (pack.base_given && pack.format == FileFormat::Raw)
        return refuse(OptionId::Base, word(OptionId::Base) + " needs an Intel HEX or S-record output (" +
                                          word(OptionId::Format) +
                                          " ihex or srec, or a name such as flash.hex): a binary image carries no address");
    if (pack.only != 0 && pack.format == FileFormat::Raw)
        return refuse(OptionId::Only, word(OptionId::Only) +
                                          " needs an Intel HEX or S-record output (" + word(OptionId::Format) +
                                          " ihex or srec, or a name such as update.hex): a partial image has gaps, "
                                          "which a binary image cannot");
    if (pack.omit_erased && pack.format == FileFormat::Raw)
        return refuse(OptionId::OmitErased, word(OptionId::OmitErased) +
                                                " needs an Intel HEX or S-record output: a binary image has every byte");
    const std::string pad = word(OptionId::PadTo) + " " + std::to_string(pack.pad_to);
    // Compared only when both sizes were given. Padding to exactly the flash size is accepted.
    if (pack.flash_size_given && pack.pad_given && pack.pad_to > pack.flash_size)
        return refuse(OptionId::PadTo, pad + " is more than " + word(OptionId::FlashSize) + " " +
                                           std::to_string(pack.flash_size) + ": the padded image would not fit the flash");
    if (pack.pad_given && pack.pad_to % kPaddingUnit != 0)
        return refuse(OptionId::PadTo, pad + " is not a whole number of " + std::to_string(kPaddingUnit) +
                                           "-byte sectors; an image ends on a sector");
    // Only records carry addresses, so a raw output skips this check. The sum is the address just
    // past the padded image, and one equal to kLargestSize still passes.
    if (pack.pad_given && pack.format != FileFormat::Raw && pack.base + pack.pad_to > kLargestSize)
        return refuse(OptionId::PadTo, pad + " from " + word(OptionId::Base) + " " + hex32(pack.base) +
                                           " runs past 0xffffffff, the end of the address space");
    return std::string();
}

// 0 stands for a command without a row, such as ShowHelp or UsageError. read_request and
// read_option_alone refuse such a command before they build a reader.
unsigned command_bit(ImageCommand command) {
    const Subcommand* sub = subcommand_of(command);
    return sub ? sub->bit : 0;
}

// ---- The reader --------------------------------------------------------------

RequestReader::RequestReader(ImageCommand command, Wording wording, ImageOptions& options, const char* name)
    : command_(command), wording_(wording), name_(name), options_(options) {}

// A name passed to the constructor goes first; parse_info_options uses that for its stand-alone
// program. Page wording names the view instead of the subcommand, and commands without a view of
// their own fall to "Pack".
const char* RequestReader::command_name() const {
    if (name_) return name_;
    // The page's views: Pack, Edit, Verify and Compare.
    if (wording_ == Wording::Page) {
        if (command_ == ImageCommand::Edit) return "Edit";
        if (command_ == ImageCommand::Verify) return "Verify";
        if (command_ == ImageCommand::Diff) return "Compare";
        return "Pack";
    }
    return subcommand_name(command_);
}

// The first error stays and later ones are dropped. That lets the reader go on after a mistake
// without the message changing to a follow-on problem.
void RequestReader::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
}

void RequestReader::fail_at(OptionId id, const std::string& message) {
    // Must come before fail(), which fills error_: the option is recorded only while no error
    // stands, so that message and option always belong to the same mistake.
    if (error_.empty()) error_option_ = &option_row(id);
    fail(message);
}

// Gives a word that belongs to no option to the command's next free image field. Commands whose
// files all follow options refuse it first, and an empty word is refused for the others, since an
// empty field is what marks an image as not given yet.
void RequestReader::positional(const std::string& word) {
    if (command_ == ImageCommand::Pack || command_ == ImageCommand::Layout) {
        fail("unexpected argument '" + word + "': every file of " + command_name() + " follows its option");
    } else if (word.empty()) {
        fail("the image path is empty");
    } else if (command_ == ImageCommand::Diff) {
        // The first word is A and the second B; a third is an error. Filling them in this order
        // lets check_complete test image_b alone.
        DiffOptions& diff = options_.diff;
        if (diff.image_a.empty())
            diff.image_a = word;
        else if (diff.image_b.empty())
            diff.image_b = word;
        else
            fail("diff compares two images, not also '" + word + "'");
    } else if (command_ == ImageCommand::Convert) {
        // The message is built before the field is overwritten, so it can quote both images.
        if (!options_.convert.image.empty())
            fail("more than one image given: '" + options_.convert.image + "' and '" + word + "'");
        options_.convert.image = word;
    } else if (command_ == ImageCommand::Apply) {
        ApplyOptions& apply = options_.apply;
        if (apply.base_image.empty())
            apply.base_image = word;
        else if (apply.changes.empty())
            apply.changes = word;
        else
            fail("apply lays one file of records over one image, not also '" + word + "'");
    } else if (command_ == ImageCommand::Edit) {
        if (!options_.edit.image.empty())
            fail("more than one image given: '" + options_.edit.image + "' and '" + word + "'");
        options_.edit.image = word;
        // The image is part of edit's request, so it is noted among the arguments, in its place
        // between the options.
        given_inputs().arguments.push_back(word);
    } else if (command_ == ImageCommand::Verify) {
        if (!options_.verify.image.empty())
            fail("more than one image given: '" + options_.verify.image + "' and '" + word + "'");
        options_.verify.image = word;
    } else if (!options_.inspect.image.empty()) {
        // Accepted for now because --digest may still follow; check_complete refuses extra images
        // once all words are read and it did not.
        options_.inspect.more_images.push_back(word);  // --digest takes them; nothing else does
    } else {
        options_.inspect.image = word;
    }
}

// Takes one option with its value, or null when none came. `instead` is the word that stood where
// the value was expected and only serves the message, as in "needs a file before --json".
void RequestReader::option(const OptionRow& row, const std::string* value, const char* instead) {
    std::vector<std::string>& words = given_inputs().arguments;
    // Noted under the row's name with the value as a word of its own, so an attached value and a
    // separate one leave the same arguments.
    words.push_back(row.name);
    if (value) words.push_back(*value);
    // --only names one part each time it is given.
    if (seen(row.id) && row.id != OptionId::Only) fail_at(row.id, word(row.id) + " is given twice");
    // Set before the value is looked at, so seen() means that the option was written, not that its
    // value was good.
    seen_[static_cast<size_t>(row.id)] = true;
    // A flag written with a value is an error, but the flag is still set; the error already
    // decides the outcome in finish(), except beside help or version.
    if (row.value == ValueKind::None) {
        if (value) fail_at(row.id, word(row.id) + " takes no value");
        flag(row.id);
        return;
    }
    if (!value) {
        fail_at(row.id, word(row.id) + " needs " + what_value(row.value) + (instead ? std::string(" before ") + instead : ""));
        return;
    }
    store(row, *value);
}

void RequestReader::flag(OptionId id) {
    // These three go through given_inputs(), so they land in the options of the running command.
    if (id == OptionId::DryRun) given_inputs().dry_run = true;
    if (id == OptionId::CheckOptions) given_inputs().check_options = true;
    if (id == OptionId::OmitErased) given_inputs().omit_erased = true;
    if (id == OptionId::NoApp2) options_.edit.no_app2 = true;
    if (id == OptionId::Grow) options_.apply.grow = true;
    if (id == OptionId::Digest) options_.inspect.digest = true;
    // The json switch is set in several option groups at once, so no test of the command is needed
    // here.
    if (id == OptionId::Json) {
        options_.pack.json = true;
        options_.edit.changes.json = true;
        options_.apply.output.json = true;
        options_.inspect.json = true;
        options_.diff.json = true;
        options_.verify.json = true;
    }
}

// Sorts by the kind of value first, then by option. The branches for files, formats, parts and
// sizes each return; what falls through to the end is an address or a status, both parsed as
// numbers.
void RequestReader::store(const OptionRow& row, const std::string& value) {
    PackOptions& pack = given_inputs();
    if (row.value == ValueKind::File || row.value == ValueKind::Directory) {
        // The empty name is still stored below, which does no harm: the error now recorded turns
        // the request into a usage error.
        if (value.empty())
            fail_at(row.id, word(row.id) + " is given an empty " +
                 (row.value == ValueKind::File ? "file name" : "directory name"));
        switch (row.id) {
        case OptionId::Output:
            pack.output = value;
            break;
        case OptionId::Boot2:
            pack.boot2.given = true;
            pack.boot2.path = value;
            break;
        case OptionId::App1:
            pack.app1.given = true;
            pack.app1.path = value;
            break;
        case OptionId::App2:
            pack.app2.given = true;
            pack.app2.path = value;
            break;
        case OptionId::Third:
            pack.third.given = true;
            pack.third.path = value;
            break;
        case OptionId::Provenance:
            pack.provenance = value;
            break;
        case OptionId::Directory:
        case OptionId::Extract:
            options_.inspect.directory = value;
            break;
        case OptionId::Svg:
            options_.inspect.svg = value;
            break;
        case OptionId::Changed:
            // For diff, given_inputs() is options_.diff.changed, so the path becomes the output of
            // that group and the shared output rules can be applied to it later.
            pack.output = value;
            options_.diff.changed_given = true;
            break;
        case OptionId::LinkerScript:
            options_.layout.linker_script = value;
            break;
        case OptionId::Header:
            options_.layout.header = value;
            break;
        case OptionId::CMakeFile:
            options_.layout.cmake = value;
            break;
        default:
            break;
        }
        return;
    }
    if (row.value == ValueKind::Format) {
        take_format(row, value);
        return;
    }
    if (row.value == ValueKind::Part) {
        const std::vector<ValueChoice> parts = value_choices(ValueKind::Part);
        for (size_t i = 0; i < parts.size(); ++i)
            if (value == parts[i].keyword) {
                // The bit is the keyword's position in value_choices, and check_complete tests it
                // as 1u << kApp2Input, so that list must follow InputSlot. Repeated options add
                // up: positions 2 and 3 give 4 | 8 = 12. A mask of 0 means that --only was not
                // used.
                pack.only |= 1u << i;
                return;
            }
        fail_at(row.id, word(row.id) + " '" + value + "' is not a part: write " + value_kind_choices(ValueKind::Part));
        return;
    }
    if (row.value == ValueKind::ImageFormat) {
        ImageReading& reading = image_reading();
        // "auto" leaves the format unnamed, to be told by content, and so is not looked up as a
        // keyword.
        reading.format_named = value != kAutoFormat;
        if (reading.format_named && !output_format_from_keyword(value, &reading.format))
            fail_at(row.id, word(row.id) + " '" + value + "' is not a format; write bin, ihex, srec or " + kAutoFormat);
        return;
    }
    if (row.value == ValueKind::OutputFormat) {
        if (!output_format_from_keyword(value, &pack.format))
            fail_at(row.id, word(row.id) + " '" + value + "' is not a format; write bin, ihex or srec");
        // Keeps the output's name from deciding the format later, in settle_output_form or
        // settle_edit_output_form.
        pack.format_given = true;
        return;
    }
    if (row.value == ValueKind::Size) {
        const ParsedSize size = parse_size(value);
        FlashLayoutInput& places = options_.layout.places;
        if (!size.ok) {
            // A layout's sizes describe regions and go to `places`. For other commands a size is
            // either the flash's, kept as a limit to check against, or the length to pad to.
            fail_at(row.id, word(row.id) + " '" + value + "' " + size.problem);
        } else if (command_ == ImageCommand::Layout) {
            take_region_size(row.id, size.value, places);
        } else if (row.id == OptionId::FlashSize) {
            pack.flash_size_given = true;
            pack.flash_size = size.value;
        } else {
            pack.pad_given = true;
            pack.pad_to = size.value;
        }
        return;
    }
    // A status is parsed with kLargestStatus as its bound, and the casts to uint8_t below rely on
    // that bound.
    const ParsedNumber number =
        row.value == ValueKind::Address ? parse_address(value) : parse_number(value, kLargestStatus);
    if (!number.ok) {
        fail_at(row.id, word(row.id) + " '" + value + "' " + number.problem);
        return;
    }
    // The three load addresses are stored the same way, so the switch only picks the input and the
    // assignment follows once, after it.
    PackedInput* addressed = nullptr;
    switch (row.id) {
    case OptionId::App1Addr:
        addressed = &pack.app1;
        break;
    case OptionId::App1Status:
        pack.app1.status = static_cast<uint8_t>(number.value);
        pack.app1.status_given = true;
        break;
    case OptionId::App2Addr:
        addressed = &pack.app2;
        break;
    case OptionId::App2Status:
        pack.app2.status = static_cast<uint8_t>(number.value);
        pack.app2.status_given = true;
        break;
    case OptionId::ThirdAddr:
        addressed = &pack.third;
        break;
    case OptionId::Base:
        // One option with two meanings: for a command that writes an image it is the address of
        // the output's first byte, for the others that of the image read. check_complete copies it
        // for apply, and check_changed_output moves it for diff --changed.
        if (writes_image()) {
            pack.base = number.value;
            pack.base_given = true;
        } else {
            image_reading().base_given = true;
            image_reading().base = number.value;
        }
        break;
    default:
        break;
    }
    if (addressed) {
        addressed->address_given = true;
        addressed->load_address = number.value;
    }
    // layout packs no inputs, so the addresses are needed in `places` as well, where the region
    // sizes are kept.
    if (command_ == ImageCommand::Layout) {
        FlashLayoutInput& places = options_.layout.places;
        if (row.id == OptionId::App2Addr) {
            places.app2_given = true;
            places.app2_address = number.value;
        } else if (row.id == OptionId::ThirdAddr) {
            places.third_given = true;
            places.third_address = number.value;
        }
    }
}

// layout's sizes: the flash's, and a region's when it is to be smaller than
// the room up to the next part.
void RequestReader::take_region_size(OptionId id, uint64_t size, FlashLayoutInput& places) {
    // Each size has a flag beside it, so that a region left to fill the room before the next part
    // can be told from one given a size.
    switch (id) {
    case OptionId::FlashSize:
        places.flash_size_given = true;
        places.flash_size = size;
        break;
    case OptionId::App1Size:
        places.app1_size_given = true;
        places.app1_size = size;
        break;
    case OptionId::App2Size:
        places.app2_size_given = true;
        places.app2_size = size;
        break;
    case OptionId::ThirdSize:
        places.third_size_given = true;
        places.third_size = size;
        break;
    default:
        break;
    }
}

// "auto", or a format's keyword.
void RequestReader::take_format(const OptionRow& row, const std::string& value) {
    // For "auto" the choice stays as constructed and unnamed, so the file's content decides. On an
    // unknown keyword the function returns before the input's format is touched.
    FormatChoice choice;
    if (value != kAutoFormat) {
        if (!file_format_from_keyword(value, &choice.format)) {
            fail_at(row.id, word(row.id) + " '" + value + "' is not a format: " + file_format_keywords() + " or " + kAutoFormat);
            return;
        }
        choice.named = true;
    }
    PackOptions& pack = given_inputs();
    switch (row.id) {
    case OptionId::Boot2Format:
        pack.boot2.format = choice;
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

// Moves the reader's outcome into the ImageOptions it was given; until then the command and the
// error are not in it. It has to be called after the last word, because only then can a missing
// option be told from one still to come.
void RequestReader::finish() {
    options_.help_topic = command_name();
    // Help and version win over any error recorded so far, so "pack --bogus --help" still shows
    // the help.
    if (seen(OptionId::Help)) {
        options_.command = ImageCommand::ShowHelp;
        return;
    }
    if (seen(OptionId::Version)) {
        options_.command = ImageCommand::ShowVersion;
        return;
    }
    // A request already in error is not checked for completeness, because an option that failed to
    // parse could look like a missing one.
    if (error_.empty()) check_complete();
    options_.command = error_.empty() ? command_ : ImageCommand::UsageError;
    options_.error = error_;
    options_.error_option = error_option_;
}

// What an option needs beside it, once every word has been read. A load
// address may be left out here: only the file tells whether it carries one
// (ELF, Intel HEX, S-records) or not (raw), and pack asks when it has looked.
void RequestReader::check_complete() {
    // Raw bytes carry no address, so a base for reading them contradicts the named format.
    // Commands that write an image are exempt, as is diff --changed, since --base belongs to the
    // output there.
    if (!writes_image() && !options_.diff.changed_given && seen(OptionId::Base) &&
        image_reading().format_named &&
        image_reading().format == FileFormat::Raw)
        fail_at(OptionId::Base, word(OptionId::Base) + " is for an image given as Intel HEX or S-records, not with " +
             word(OptionId::ImageFormat) + " bin");
    if (command_ == ImageCommand::Diff) {
        // Testing B is enough, because positional() fills A first. The check of the changed output
        // may follow at once: an error recorded here is kept over any it finds.
        if (options_.diff.image_b.empty()) fail(std::string(command_name()) + " needs two images, A and B");
        check_changed_output();
        return;
    }
    if (command_ == ImageCommand::Verify && options_.verify.image.empty()) {
        fail(std::string(command_name()) + " needs the image to check");
        return;
    }
    if (command_ == ImageCommand::Edit) {
        check_edit();
        return;
    }
    if (command_ == ImageCommand::Apply) {
        ApplyOptions& apply = options_.apply;
        // `changes` is filled second, so finding it empty covers both a missing CHANGES and a
        // missing BASE.
        if (apply.changes.empty()) {
            fail("apply needs BASE, the image, and CHANGES, the records laid over it");
        } else if (!seen(OptionId::Output)) {
            fail_at(OptionId::Output, std::string(command_name()) + " needs " + word(OptionId::Output));
        } else if (apply.output.base_given) {
            // The address of BASE's first byte, whatever holds it.
            apply.reading.base_given = true;
            apply.reading.base = apply.output.base;
        }
        return;
    }
    if (command_ == ImageCommand::Layout) {
        // Several of these can fail in one request, and the first is the one reported.
        needs(OptionId::ThirdAddr, OptionId::App2Addr, "the third image follows APP2");
        needs(OptionId::App2Size, OptionId::App2Addr, "where APP2's region starts");
        needs(OptionId::ThirdSize, OptionId::ThirdAddr, "where the third image's region starts");
        return;
    }
    if (command_ == ImageCommand::Convert) {
        if (options_.convert.image.empty())
            fail("convert needs the image to convert");
        else
            check_output_format();
        // Unlike apply and edit, convert has its output form settled here, from the name and
        // options alone.
        return;
    }
    // Info and unpack are what is left once pack and verify are set aside, as the other commands
    // have returned above. The chain reports one problem, with the missing directory first.
    if (command_ != ImageCommand::Pack && command_ != ImageCommand::Verify) {
        if (command_ == ImageCommand::Unpack && !seen(OptionId::Directory) && !seen(OptionId::Extract))
            fail("unpack needs -d DIR, the directory to write the parts into");
        else if (options_.inspect.image.empty())
            fail(std::string(command_name()) + " needs the image to read");
        else if (!options_.inspect.more_images.empty() && !options_.inspect.digest)
            fail("more than one image given: '" + options_.inspect.image + "' and '" +
                 options_.inspect.more_images.front() + "'");
        else if (options_.inspect.digest)
            for (OptionId other : {OptionId::Json, OptionId::Svg, OptionId::Extract})
                if (seen(other))
                    fail_at(other, word(OptionId::Digest) + " prints a line for each image and nothing else: not with " +
                                       word(other));
        return;
    }
    // Pack and verify share the rest, as both take pack's inputs. The test of the row's `commands`
    // leaves out of the list any option that the command does not have.
    const unsigned bit = command_bit(command_);
    std::vector<OptionId> missing;
    for (OptionId id : {OptionId::Output, OptionId::Boot2, OptionId::App1})
        if (!seen(id) && (option_row(id).commands & bit)) missing.push_back(id);
    if (!missing.empty()) {
        std::string list;
        for (size_t i = 0; i < missing.size(); ++i) {
            // Joins the names as a sentence would: two become "A and B", three become "A, B and
            // C". The option blamed is the first of them.
            if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
            list += word(missing[i]);
        }
        fail_at(missing.front(), std::string(command_name()) + " needs " + list);
        return;
    }
    // An address, status or format describes a file and means nothing without it; letting it pass
    // would silently ignore what the user asked for.
    needs(OptionId::App2Addr, OptionId::App2, "the program to load there");
    needs(OptionId::App2Status, OptionId::App2, "the program it describes");
    needs(OptionId::App2Format, OptionId::App2, "the file it describes");
    if (seen(OptionId::Third) && !seen(OptionId::App2))
        fail_at(OptionId::Third, word(OptionId::Third) + " needs " + word(OptionId::App2) +
             ": the third image is packed only with two programs");
    needs(OptionId::ThirdAddr, OptionId::Third, "the image to load there");
    needs(OptionId::ThirdFormat, OptionId::Third, "the file it describes");
    const PackOptions& inputs = given_inputs();
    // `only` is a mask by input slot. A part can be picked out only if its file is packed; app1
    // and boot2 need no such test, being required inputs.
    if ((inputs.only & (1u << kApp2Input)) && !seen(OptionId::App2))
        fail_at(OptionId::Only, word(OptionId::Only) + " app2 needs " + word(OptionId::App2) + ", the program it names");
    if ((inputs.only & (1u << kThirdInput)) && !seen(OptionId::Third))
        fail_at(OptionId::Only, word(OptionId::Only) + " third needs " + word(OptionId::Third) + ", the image it names");
    // Verify packs its inputs only to compare and writes no output, so it has no form to settle.
    if (command_ == ImageCommand::Pack) check_output_format();
}

// diff --changed: the file of the changed sectors is records, written by
// pack's output rules; --base is its base then, the images' told by their
// records.
void RequestReader::check_changed_output() {
    DiffOptions& diff = options_.diff;
    needs(OptionId::Format, OptionId::Changed, "the file it names the form of");
    // Without --changed there is no output to check, and after an error its fields may be half
    // filled.
    if (!diff.changed_given || failed()) return;
    if (to_standard_output(diff.changed)) {
        fail_at(OptionId::Changed, word(OptionId::Changed) +
                                       " writes a file: standard output carries the report (write ./- for a file of "
                                       "that name)");
        return;
    }
    // store() put --base into the reading, since diff does not count as a command that writes an
    // image. It is moved and not copied: a base left in the reading would also apply to images A
    // and B.
    if (diff.reading.base_given) {
        diff.changed.base = diff.reading.base;
        diff.changed.base_given = true;
        diff.reading.base_given = false;
    }
    // Settles the format from the file's name or --format, and so has to run before the test for
    // raw output below.
    check_output_format();
    if (!failed() && diff.changed.format == FileFormat::Raw)
        fail_at(OptionId::Changed, word(OptionId::Changed) +
                                       " needs an Intel HEX or S-record output (" + word(OptionId::Format) +
                                       " ihex or srec, or a name such as changed.hex): the changed sectors alone "
                                       "leave gaps that a binary file cannot");
}

// edit's image and output, and the changes that cannot go together: a format
// without its file, a part of APP2 given with --no-app2. Whether a change
// meets a part the image holds is known only once it is read.
void RequestReader::check_edit() {
    // The output's form is not settled here: settle_edit_output_form needs the form of the image,
    // which has not been read yet.
    if (options_.edit.image.empty()) {
        fail("edit needs the image to change");
        return;
    }
    if (!seen(OptionId::Output)) {
        fail_at(OptionId::Output, std::string(command_name()) + " needs " + word(OptionId::Output));
        return;
    }
    // These come before the --no-app2 test, which can therefore leave the two format options out
    // of its list: a format that passes here has its file beside it, and that file is in the list.
    needs(OptionId::Boot2Format, OptionId::Boot2, "the file it describes");
    needs(OptionId::App1Format, OptionId::App1, "the file it describes");
    needs(OptionId::App2Format, OptionId::App2, "the file it describes");
    needs(OptionId::ThirdFormat, OptionId::Third, "the file it describes");
    if (!options_.edit.no_app2) return;
    for (OptionId id : {OptionId::App2, OptionId::App2Addr, OptionId::App2Status, OptionId::Third,
                        OptionId::ThirdAddr})
        if (seen(id))
            fail_at(id, word(id) + " changes a part that " + word(OptionId::NoApp2) + " takes out");
}

// Decides which base --base sets and whether it may go with raw input. diff is not among the
// commands even with --changed; check_changed_output makes up for that.
bool RequestReader::writes_image() const {
    return command_ == ImageCommand::Pack || command_ == ImageCommand::Convert || command_ == ImageCommand::Edit ||
           command_ == ImageCommand::Apply;
}

// The output's format from its name unless --format says it, and the options
// that only some formats and sizes allow.
void RequestReader::check_output_format() {
    // The statement names the image by its file, and an image sent to standard output has none.
    if (seen(OptionId::Provenance) && to_standard_output(given_inputs()))
        fail_at(OptionId::Provenance, word(OptionId::Provenance) + " names the image by its file: not with " +
                                          word(OptionId::Output) + " -");
    // Points to the option to blame. The shared rules know only --output, so for diff it is
    // changed to --changed before the error is recorded, and the user sees the option actually
    // typed.
    const OptionRow* at = nullptr;
    const std::string problem = settle_output_form(given_inputs(), wording_, &at);
    if (problem.empty()) return;
    // diff names its file with --changed.
    if (at && at->id == OptionId::Output && command_ == ImageCommand::Diff) at = &option_row(OptionId::Changed);
    if (at)
        fail_at(at->id, problem);
    else
        fail(problem);
}

// How the command's image is read: info's and unpack's, diff's or verify's.
ImageReading& RequestReader::image_reading() {
    // Must agree with given_inputs() below on which group a command owns. Commands that are not
    // listed, such as info and unpack, use the inspect group.
    if (command_ == ImageCommand::Convert) return options_.convert.reading;
    if (command_ == ImageCommand::Edit) return options_.edit.reading;
    if (command_ == ImageCommand::Apply) return options_.apply.reading;
    if (command_ == ImageCommand::Diff) return options_.diff.reading;
    if (command_ == ImageCommand::Verify) return options_.verify.reading;
    return options_.inspect.reading;
}

// Where pack's input options go: pack's own, or those verify packs.
PackOptions& RequestReader::given_inputs() {
    // Commands without inputs of their own, such as info and layout, fall to the pack group, so
    // option() and store() have a place to write to whatever the command.
    if (command_ == ImageCommand::Convert) return options_.convert.output;
    if (command_ == ImageCommand::Edit) return options_.edit.changes;
    if (command_ == ImageCommand::Apply) return options_.apply.output;
    if (command_ == ImageCommand::Diff) return options_.diff.changed;
    return command_ == ImageCommand::Verify ? options_.verify.inputs : options_.pack;
}

void RequestReader::needs(OptionId given, OptionId required, const char* what) {
    // Does nothing when `given` is absent. The error is laid to the option that was written, not
    // to the missing one, as that is the one the user can find in the request.
    if (seen(given) && !seen(required)) fail_at(given, word(given) + " needs " + word(required) + ", " + what);
}

// A non-null `row` means that the option exists but belongs to another command. It was not
// mistyped, so no similar name is offered; otherwise the suggestions come from what this command
// takes.
std::string unknown_option_error(const std::string& shown, const OptionRow* row,
                                 const std::vector<const OptionRow*>& taken, const char* command_name) {
    std::string message = "unknown option " + shown + (command_name[0] ? std::string(" for ") + command_name : "");
    // An option no command has may be a typo of one this command takes.
    if (row) return message;
    std::vector<std::string> names;
    for (const OptionRow* option : taken)
        names.push_back(option->name);
    return message + suggestion(shown, names);
}

// ---- Command lines -------------------------------------------------------------

namespace {

// Splits a command line's words after the command into options with their
// values and positional words, and hands each to `reader`. An option foreign
// to the command is refused naming `command_name` when there is one.
class WordSplitter {
public:
    WordSplitter(RequestReader& reader, unsigned command, const char* command_name)
        : reader_(reader), command_(command), command_name_(command_name) {}

    void read(int argc, const char* const argv[], int first) {
        bool options_ended = false;
        for (int i = first; i < argc; ++i) {
            const std::string word = argv[i];
            // A lone "-" counts as a word, not an option, and so does an empty word, which
            // positional() then refuses. After "--" everything is positional, so a file name may
            // begin with a dash.
            if (options_ended || word == "-" || word.empty() || word[0] != '-') {
                reader_.positional(word);
            } else if (word == "--") {
                options_ended = true;
            } else {
                // option() returns the index of the last word it used, so the loop's own step
                // lands on the next unread one.
                i = option(argc, argv, i);
            }
        }
    }

private:
    // Reads the option at argv[i] and its value; returns the index of the last
    // word it used.
    int option(int argc, const char* const argv[], int i) {
        const std::string word = argv[i];
        const OptionRow* row;
        std::string shown;  // the option as written, for messages
        bool attached = false;
        std::string value;
        if (starts_with(word, "--")) {
            // Split at the first "=", so the value may hold more of them: "--output=a=b.bin" gives
            // "--output" and "a=b.bin". Without one, the whole word is the name.
            const size_t equals = word.find('=');
            shown = word.substr(0, equals);
            row = find_long_option(shown);
            if (equals != std::string::npos) {
                attached = true;
                value = word.substr(equals + 1);
            }
        } else {
            // word[1] exists, because a lone "-" never gets here. The value may be attached with
            // or without "=": "-ofile" and "-o=file" both give "file".
            shown = word.substr(0, 2);
            row = find_short_option(word[1]);
            if (word.size() > 2) {
                attached = true;
                value = word.substr(word[2] == '=' ? 3 : 2);
            }
        }
        if (!row || !(row->commands & command_)) {
            // Only the option's own word is used up. A value after it is read next as a positional
            // word, but an error that causes is dropped in favour of this one.
            reader_.fail(unknown_option_error(shown, row, options_of(command_), command_name_));
            return i;
        }
        if (row->value == ValueKind::None || attached) {
            // An attached value is passed on even for a flag, so that option() can refuse it; a
            // flag never takes the next word.
            reader_.option(*row, attached ? &value : nullptr);
            return i;
        }
        // The next word is the value, unless there is none or it is an
        // option: a forgotten value must not swallow the next option.
        if (i + 1 >= argc || starts_with(argv[i + 1], "--")) {
            // Only a leading "--" stops a word from being the value, so "-o -" still reads "-" as
            // the output. The word left unread is named in the message, and the loop reads it next
            // as an option.
            reader_.option(*row, nullptr, i + 1 < argc ? argv[i + 1] : nullptr);
            return i;
        }
        // Steps past the value, so that the index returned is that of the value and not of the
        // option.
        value = argv[++i];
        reader_.option(*row, &value);
        return i;
    }

    RequestReader& reader_;
    unsigned command_;
    const char* command_name_;
};

// For mistakes found before a RequestReader exists. It fills the same fields that finish() would,
// so callers handle both kinds of error alike; the option at fault stays unset.
ImageOptions usage_error(const std::string& message, const std::string& topic = "") {
    ImageOptions options;
    options.command = ImageCommand::UsageError;
    options.error = message;
    options.help_topic = topic;
    return options;
}

ImageOptions shown_only(ImageCommand command) {
    ImageOptions options;
    options.command = command;
    return options;
}

// `help` alone, or `help SUBCOMMAND`.
ImageOptions help_request(int argc, const char* const argv[]) {
    ImageOptions options = shown_only(ImageCommand::ShowHelp);
    // `help` alone leaves the topic empty. Returning here also guarantees that argv[2] exists in
    // the lines below.
    if (argc == 2) return options;
    const Subcommand* sub = find_subcommand(argv[2]);
    if (!sub) return usage_error("help: " + unknown_subcommand(argv[2]));
    if (argc > 3) return usage_error(std::string("help takes one subcommand, not also '") + argv[3] + "'");
    options.help_topic = sub->name;
    return options;
}

}  // namespace

// Handles the words that stand in place of a subcommand, then leaves the rest to a reader made for
// the one found. Mistakes are returned as a UsageError request, not printed.
ImageOptions parse_image_options(int argc, const char* const argv[], Wording wording) {
    if (argc < 2) return usage_error("no subcommand given");
    const std::string first = argv[1];
    if (first == "help") return help_request(argc, argv);
    if (first == "--help" || first == "-h") return shown_only(ImageCommand::ShowHelp);
    if (first == "--version") return shown_only(ImageCommand::ShowVersion);
    const Subcommand* sub = find_subcommand(first);
    if (!sub) {
        // An option in the subcommand's place is either a typo of --help or --version, the long
        // options that may stand there alone, or one written too early; in that case the message
        // lists the subcommands.
        if (!first.empty() && first[0] == '-') {
            const std::string near = suggestion(first, {"--help", "--version"});
            if (!near.empty()) return usage_error("unknown option " + first + near);
            return usage_error("the subcommand comes first: pack, info, unpack, diff, verify, edit, apply or layout, not " +
                               first);
        }
        return usage_error(unknown_subcommand(first));
    }
    ImageOptions options;
    // The reader writes into `options` by reference as the words arrive, and finish() adds the
    // command and any error before the result is returned.
    RequestReader reader(sub->command, wording, options);
    WordSplitter(reader, sub->bit, sub->name).read(argc, argv, 2);
    reader.finish();
    return options;
}

// Checks a single option by itself, for instance one field of a page, with the same parsing and
// messages as a whole request.
ImageOptions read_option_alone(ImageCommand command, Wording wording, const GivenOption& given) {
    ImageOptions options;
    const unsigned bit = command_bit(command);
    if (bit == 0) return usage_error("no such command");
    RequestReader reader(command, wording, options);
    const OptionRow* row = option_named(given.option);
    const char* name = subcommand_name(command);
    if (!row || !(row->commands & bit))
        reader.fail(unknown_option_error(given.option, row, options_of(bit), name));
    else
        reader.option(*row, given.has_value ? &given.value : nullptr);
    if (!reader.failed()) {
        // finish() is skipped on success, because it would report the options that a lone one
        // naturally lacks. The command is therefore set by hand.
        options.command = command;
        return options;
    }
    reader.finish();
    // If the error came without an option, the one just read is named, provided that the command
    // takes it.
    if (!options.error_option && row && (row->commands & bit)) options.error_option = row;
    return options;
}

// The row of an option as a caller names it: "--app1-addr" or "-o".
const OptionRow* option_named(const std::string& option) {
    // Expects the bare name, its value being passed apart: "-o" is found, but "-ofile" is not, and
    // neither is a name without dashes. Null means that there is no such option.
    if (starts_with(option, "--")) return find_long_option(option);
    if (option.size() == 2 && option[0] == '-') return find_short_option(option[1]);
    return nullptr;
}

// Reads a request given as separate options and images instead of argv words. Everything goes
// through the same reader as a command line, so rules and messages match. An unknown option does
// not stop the loop, but its error is the one kept if it came first.
ImageOptions read_request(ImageCommand command, Wording wording, const std::vector<GivenOption>& given,
                          const std::vector<std::string>& images, const char* default_output) {
    ImageOptions options;
    const unsigned bit = command_bit(command);
    if (bit == 0) return usage_error("no such command");
    RequestReader reader(command, wording, options);
    const char* name = subcommand_name(command);
    for (const GivenOption& option : given) {
        const OptionRow* row = option_named(option.option);
        if (!row || !(row->commands & bit)) {
            reader.fail(unknown_option_error(option.option, row, options_of(bit), name));
            continue;
        }
        reader.option(*row, option.has_value ? &option.value : nullptr);
    }
    for (const std::string& image : images)
        reader.positional(image);
    const OptionRow& output = option_row(OptionId::Output);
    // The default is used only if the command has the option and it was not given. It passes
    // through option() like a written one, so it counts as seen and is noted in the arguments; it
    // has to come before finish(), which would otherwise report it missing.
    if (default_output && (output.commands & bit) && !reader.seen(OptionId::Output)) {
        const std::string value = default_output;
        reader.option(output, &value);
    }
    reader.finish();
    return options;
}

ImageOptions parse_info_options(int argc, const char* const argv[]) {
    // Whether the parts are written is known only once every word is read.
    bool extract = false;
    // Scanned ahead because the reader's command is fixed when it is built. The prefix test also
    // finds "--extract=DIR", and the scan ends at "--", after which words are file names.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        extract = extract || starts_with(argv[i], "--extract");
    ImageOptions options;
    RequestReader reader(extract ? ImageCommand::Unpack : ImageCommand::Info, Wording::CommandLine, options,
                         "vantrel_image_info");
    // The words start at argv[1], since this program has no subcommand. Options are matched
    // against the inspector's own mask, and the empty name leaves " for ..." out of unknown-option
    // messages.
    WordSplitter(reader, kInspectorCommand, "").read(argc, argv, 1);
    reader.finish();
    // finish() has set the topic to the program's name, which is not a subcommand with a help page
    // of its own.
    options.help_topic.clear();
    return options;
}

}  // namespace vantrel
