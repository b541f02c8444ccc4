// The inspector's entry: reads a download image, prints what it holds and
// whether it is valid, and on request unpacks it; never waits for input.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "jobs/inspect_job.h"
#include "jobs/jobs.h"
#include "report/shown_text.h"
#include "request/option_reader.h"
#include "request/response_files.h"
#include "request/synopsis.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace vantrel {

namespace {


constexpr char kProgram[] = "vantrel_image_info";

// The usage line, from the option table.
std::string usage() {
    return usage_lines(std::string("usage: ") + kProgram, kInspectorCommand, {}, {"IMAGE"});
}

const char kAbout[] =
    "Decodes, verifies and unpacks a download image written by vantrel_bootloader2_tool.\n"
    "\n"
    "Shows the boot message at 0x2000 with every field and each checksum stored and\n"
    "recomputed (ParamCrc32 over the record, ACheck over each program's bytes), the\n"
    "map of the image's regions, and everything that breaks the packer's layout,\n"
    "each with the offset where it shows. IMAGE is the binary image, or the image\n"
    "as Intel HEX or S-records (told by its content): bytes that no record covers\n"
    "read as erased flash, 0xFF. The parts --extract writes are app1.bin and\n"
    "app2.bin (the packer's inputs, byte for byte), boot2.bin and third.bin.\n";

const char kTail[] =
    "\n"
    "Examples:\n"
    "  vantrel_image_info flash.bin\n"
    "  vantrel_image_info --json flash.bin\n"
    "  vantrel_image_info --extract parts flash.bin\n"
    "\n"
    "Exit status: 0 the image is valid, 1 it was read but is not valid,\n"
    "2 a usage error, an image that cannot be read, a file that cannot be a\n"
    "download image at all, or an extraction that was refused or could not be\n"
    "written, 3 the report could not be written to standard output (the parts\n"
    "are written all the same). The manual page vantrel_image_info(1) tells every option in full.\n";

// The usage line, what the program does, one line per option from the option
// table, then examples and exit statuses.
std::string help_text() {
    std::string text = usage() + "\n" + kAbout + "\nOptions:\n";
    for (const OptionRow* row : options_of(kInspectorCommand))
        text += option_help_line(*row);
    return text + kTail;
}

void report_error(const std::string& message) {
    // One line whatever the message quotes: paths, values, names from files.
    std::fprintf(stderr, "%s: %s\n", kProgram, shown(message).c_str());
}

bool write_stdout(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// The inspection, as vantrel_image info and unpack run it; its notes, report
// and verdict printed, each message after the program's name alone.
int inspect(const ImageOptions& options) {
    const JobOutcome outcome = run_job(options, Wording::CommandLine, JobOutputs::Written);
    if (!outcome.error.empty()) {
        report_error(outcome.error);
        return outcome.status;
    }
    for (const std::string& note : outcome.notes)
        report_error(note);
    // A lost report still leaves the verdict on standard error; the parts,
    // when asked for, are written.
    const std::string report = render_outcome(outcome, options.inspect.json ? Rendering::Json : Rendering::Text);
    const bool report_lost = !report.empty() && !write_stdout(report);
    if (report_lost) report_error("cannot write the report to standard output");
    if (!outcome.verdict.empty()) report_error(outcome.verdict);
    return report_lost ? kStatusReportLost : outcome.status;
}

int real_main(int argc, const char* const argv[]) {
    ExpandedCommandLine line;
    ImageOptions options;
    if (expand_command_line(argc, argv, &line)) {
        options = parse_info_options(line.argc(), line.argv.data());
    } else {
        options.command = ImageCommand::UsageError;
        options.error = line.error;
    }
    switch (options.command) {
    case ImageCommand::ShowHelp:
        return write_stdout(help_text()) ? kStatusDone : kStatusReportLost;
    case ImageCommand::ShowVersion:
        return write_stdout(std::string(kProgram) + " " + VANTREL_VERSION + "\n") ? kStatusDone : kStatusReportLost;
    case ImageCommand::Info:
    case ImageCommand::Unpack:
        return inspect(options);
    default:
        break;
    }
    report_error(options.error);
    std::fprintf(stderr, "%sTry 'vantrel_image_info --help' for more.\n", usage().c_str());
    return kStatusUsage;
}

}  // namespace

}  // namespace vantrel

int main(int argc, char* argv[]) {
    using namespace vantrel;
    // The job returns its failures; this is the last resort for anything
    // else, so that the run never ends in an abort.
    try {
        return real_main(argc, argv);
    } catch (const std::bad_alloc&) {
        report_error("not enough memory");
    } catch (const std::exception& failure) {
        report_error(failure.what());
    } catch (...) {
        report_error("stopped by an unexpected failure");
    }
    return kStatusUsage;
}
