// vantrel_image's entry: the subcommand read, then pack, info, unpack, diff or
// verify run and its result printed; diagnostics on standard error, never a pause.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "vantrel_image/compare_job.h"
#include "vantrel_image/image_help.h"
#include "request/option_reader.h"
#include "vantrel_image/pack_job.h"
#include "vantrel_image/same_file.h"
#include "report/inspection_job.h"
#include "report/shown_text.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace vantrel {

namespace {

constexpr char kProgram[] = "vantrel_image";

// Exit statuses beside those of pack and of the inspection.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The one status of every command whose report cannot be written to standard
// output: all else it does is done (pack's image and unpack's parts are in
// place), the report is lost.
constexpr int kReportLost = kStandardOutputLost;

void tell(const char* kind, const std::string& message) {
    // One line whatever the message quotes: paths, values, names from files.
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, kind, shown(message).c_str());
}

bool write_stdout(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int usage_error(const std::string& error, const std::string& help_topic) {
    tell("error", error);
    const std::string hint = help_topic.empty() ? std::string("--help") : "help " + help_topic;
    std::fprintf(stderr, "Try '%s %s' for more.\n", kProgram, hint.c_str());
    return kUsage;
}

int pack(const PackOptions& options) {
    const PackOutcome outcome = run_pack(options);
    // A load address that neither its option nor its file gives is a mistake
    // of the command line, found once the file has been looked at.
    if (outcome.status == kPackUsage) return usage_error(outcome.error, "pack");
    if (outcome.status != kPackDone) {
        tell("error", outcome.error);
        return outcome.status;
    }
    for (const std::string& note : outcome.notes)
        tell("note", note);
    // Where the image went to standard output, its map goes beside it.
    if (image_to_standard_output(options)) {
        std::fwrite(outcome.result.data(), 1, outcome.result.size(), stderr);
        return kDone;
    }
    if (!write_stdout(outcome.result)) {
        tell("error", options.dry_run ? "nothing is written (--dry-run), and the report cannot be written to "
                                        "standard output"
                                      : "the image is written, but its report cannot be written to standard output");
        return kReportLost;
    }
    return kDone;
}

// info and unpack: the inspector's own job, so that the report, the checks
// and the status are the ones vantrel_image_info gives.
int inspect(const InspectOptions& options, bool extract) {
    // The map must never take the place of the image it is drawn from.
    if (!options.svg.empty() && names_same_file(options.svg, options.image)) {
        tell("error", "the map '" + options.svg + "' is the image '" + options.image +
                          "': writing it would overwrite the image");
        return kInspectionCannotRun;
    }
    const InspectionOutcome outcome = run_inspection(
        {options.image, options.json, extract, options.directory, options.svg, options.reading});
    // Notes are the reason of a failed run, or remarks beside a report.
    const char* note_kind = outcome.status == kInspectionCannotRun ? "error" : "warning";
    for (const std::string& note : outcome.notes)
        tell(note_kind, note);
    // A lost report still leaves the verdict on standard error: status 3
    // says the report is gone, not whether the image passed.
    const bool report_lost = !outcome.report.empty() && !write_stdout(outcome.report);
    if (report_lost) tell("error", "cannot write the report to standard output");
    if (!outcome.verdict.empty()) tell("error", outcome.verdict);
    return report_lost ? kReportLost : outcome.status;
}

// diff and verify: the report, then for verify the verdict when the image
// does not match.
int compare(const CompareOutcome& outcome, const char* help_topic) {
    if (outcome.usage) return usage_error(outcome.error, help_topic);
    if (!outcome.error.empty()) tell("error", outcome.error);
    for (const std::string& note : outcome.notes) tell("note", note);
    // A lost report still leaves the verdict on standard error: status 3
    // says the report is gone, not whether the image passed.
    const bool report_lost = !outcome.report.empty() && !write_stdout(outcome.report);
    if (report_lost) tell("error", "cannot write the report to standard output");
    if (!outcome.verdict.empty()) tell("error", outcome.verdict);
    return report_lost ? kReportLost : outcome.status;
}

int real_main(int argc, const char* const argv[]) {
    const ImageOptions options = parse_image_options(argc, argv);
    switch (options.command) {
    case ImageCommand::ShowHelp:
        return write_stdout(help_text(options.help_topic)) ? kDone : kReportLost;
    case ImageCommand::ShowVersion:
        return write_stdout(std::string(kProgram) + " " + VANTREL_VERSION + "\n") ? kDone : kReportLost;
    case ImageCommand::UsageError:
        return usage_error(options.error, options.help_topic);
    case ImageCommand::Pack:
        return pack(options.pack);
    case ImageCommand::Info:
        return inspect(options.inspect, false);
    case ImageCommand::Unpack:
        return inspect(options.inspect, true);
    case ImageCommand::Diff:
        return compare(run_diff(options.diff), "diff");
    case ImageCommand::Verify:
        return compare(run_verify(options.verify), "verify");
    }
    return kFailed;
}

}  // namespace

}  // namespace vantrel

int main(int argc, char* argv[]) {
    using namespace vantrel;
    // The jobs return their failures; this is the last resort for anything
    // else, so that the run never ends in an abort.
    try {
        return real_main(argc, argv);
    } catch (const std::bad_alloc&) {
        tell("error", "not enough memory");
    } catch (const std::exception& failure) {
        tell("error", failure.what());
    } catch (...) {
        tell("error", "stopped by an unexpected failure");
    }
    return kFailed;
}
