// The one reader of option values: every front end (vantrel_image,
// vantrel_image_info, the page) hands it options and their values as given,
// and it fills the request, refuses and suggests in the front end's words.
#pragma once

#include <string>
#include <vector>

#include "request/options.h"
#include "request/requests.h"

namespace vantrel {

// One command's options, read one at a time into `options`; the first mistake
// is the one told. Messages name options in `wording`'s words: "--app1-addr
// '11003000' ..." on a command line, "APP1 address '11003000' ..." on a page.
class RequestReader {
public:
    // `name` is how messages call the command when it is not the subcommand's
    // own name ("vantrel_image_info").
    RequestReader(ImageCommand command, Wording wording, ImageOptions& options, const char* name = nullptr);

    // An option the command takes, with its value (null for a flag, or for an
    // option whose value is missing: that is refused, saying what came
    // instead when `instead` is given). An option given twice is refused.
    void option(const OptionRow& row, const std::string* value, const char* instead = nullptr);
    // A word that is no option: an image's path.
    void positional(const std::string& word);
    // A mistake found by whoever splits the words (an unknown option, ...).
    void fail(const std::string& message);
    // A mistake that stands at option `id`: a front end with a field for it
    // shows the message there.
    void fail_at(OptionId id, const std::string& message);

    bool seen(OptionId id) const { return seen_[static_cast<size_t>(id)]; }
    bool failed() const { return !error_.empty(); }

    // What options need beside them, checked once everything has been read;
    // sets options.command (the job, ShowHelp, ShowVersion or UsageError),
    // options.error and options.help_topic.
    void finish();

private:
    void flag(OptionId id);
    void store(const OptionRow& row, const std::string& value);
    void take_format(const OptionRow& row, const std::string& value);
    void take_region_size(OptionId id, uint64_t size, FlashLayoutInput& places);
    void check_complete();
    void check_output_format();
    void check_edit();
    void check_changed_output();
    bool writes_image() const;
    void needs(OptionId given, OptionId required, const char* what);
    PackOptions& given_inputs();
    ImageReading& image_reading();
    std::string word(OptionId id) const { return option_word(id, wording_); }
    const char* command_name() const;

    ImageCommand command_;
    Wording wording_;
    const char* name_;
    ImageOptions& options_;
    bool seen_[kOptionCount] = {};
    std::string error_;
    const OptionRow* error_option_ = nullptr;
};

// "unknown option --app1-adr for pack; did you mean --app1-addr?": `shown`
// as written, `row` the option of that name when another command takes it
// (then no suggestion), `taken` the options the command does take.
std::string unknown_option_error(const std::string& shown, const OptionRow* row,
                                 const std::vector<const OptionRow*>& taken, const char* command_name);

// The output's form settled from its name (unless --format named it), and
// what the output's options need of it and of each other, as pack checks
// them once its options are read: "" or the refusal, with `at` (when not
// null) set to the option it stands at.
std::string settle_output_form(PackOptions& pack, Wording wording, const OptionRow** at);

// edit's and apply's output form: --format, else the form the output's name says
// (records by their extension, binary for *.bin), else the form of the image
// it changes, `image`; records at the image's base unless --base is given,
// S-records of the image's type unless the name or another format says one.
// Then the checks of settle_output_form.
std::string settle_edit_output_form(PackOptions& pack, const ImageFileForm& image, Wording wording,
                                    const OptionRow** at);

// The checks of the output's options for a form already settled.
std::string check_output_options(const PackOptions& pack, Wording wording, const OptionRow** at);

// vantrel_image's command line. --help (or -h) anywhere, then --version, win
// over every other word on the line; `help SUBCOMMAND` is the same as
// `SUBCOMMAND --help`. Options take their value as the next word or after "="
// (short ones also attached: -oOUT); "--" ends the options. A value for a file
// that is itself an option (--app1 --app1-addr ...) is refused: write
// --app1=--name for a file of that name.
// `wording` names the options in a front end's words: the page's fields.
ImageOptions parse_image_options(int argc, const char* const argv[], Wording wording = Wording::CommandLine);

// One option as a library caller gives it: its name as a command line
// writes it ("--app1-addr", "-o") and its value, if it has one.
struct GivenOption {
    std::string option;
    bool has_value = false;
    std::string value;
};

// A request of `command` given as options and image names rather than as a
// command line's words, read in the order given by the same reader: the
// same refusals, in `wording`'s words. A value is always its option's, even
// one that looks like an option. `default_output`, when not null, is the
// output's name for a command that takes one and was not given it.
ImageOptions read_request(ImageCommand command, Wording wording, const std::vector<GivenOption>& options,
                          const std::vector<std::string>& images, const char* default_output = nullptr);

// One option of `command` with its value, read alone as read_request reads
// it among the others, before what it needs beside it is asked for: a form
// checks each field as it is filled. The command is UsageError when it is
// refused, with the error and the option it stands at (this option when the
// command takes it).
ImageOptions read_option_alone(ImageCommand command, Wording wording, const GivenOption& option);

// The option table's bit of a command (kPackCommand ...), 0 for one that
// takes no options (help, a usage error).
unsigned command_bit(ImageCommand command);

// The row of an option as a caller names it ("--app1-addr" or "-o"); null
// for none.
const OptionRow* option_named(const std::string& option);

// vantrel_image_info's command line: [--json] [--extract DIR] [--base ADDR]
// IMAGE, read as vantrel_image reads info's (Info, or Unpack with --extract).
ImageOptions parse_info_options(int argc, const char* const argv[]);

}  // namespace vantrel
