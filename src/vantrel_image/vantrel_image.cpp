// vantrel_image's entry: the subcommand read, its job run by the job layer and
// the outcome printed; diagnostics on standard error, never a pause.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "jobs/inspect_job.h"
#include "jobs/jobs.h"
#include "report/shown_text.h"
#include "request/option_reader.h"
#include "request/response_files.h"
#include "vantrel_image/image_help.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace vantrel {

namespace {

constexpr char kProgram[] = "vantrel_image";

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
    return kStatusUsage;
}

const char* note_word(NoteKind kind) {
    return kind == NoteKind::Warning ? "warning" : "note";
}

// What a job ended with, printed: its failure, or its notes, report and
// verdict. A lost report still leaves the verdict on standard error: status 3
// says the report is gone, not whether the image passed.
int show(const JobOutcome& outcome, bool json) {
    if (outcome.usage) return usage_error(outcome.error, outcome.help_topic);
    if (!outcome.error.empty()) {
        tell("error", outcome.error);
        return outcome.status;
    }
    for (const std::string& note : outcome.notes)
        tell(note_word(outcome.note_kind), note);
    // pack and edit made their reports before their images were written.
    const bool writes_image = outcome.command == ImageCommand::Pack || outcome.command == ImageCommand::Edit ||
                              outcome.command == ImageCommand::Apply;
    const std::string report =
        writes_image ? outcome.report : render_outcome(outcome, json ? Rendering::Json : Rendering::Text);
    // Where the image went to standard output, its report goes beside it.
    if (writes_image && to_standard_output(outcome.output)) {
        std::fwrite(report.data(), 1, report.size(), stderr);
        return kStatusDone;
    }
    const bool report_lost = !report.empty() && !write_stdout(report);
    if (report_lost && writes_image) {
        tell("error", outcome.output.dry_run
                          ? "nothing is written (--dry-run), and the report cannot be written to standard output"
                          : "the image is written, but its report cannot be written to standard output");
        return kStatusReportLost;
    }
    if (report_lost) tell("error", "cannot write the report to standard output");
    if (!outcome.verdict.empty()) tell("error", outcome.verdict);
    return report_lost ? kStatusReportLost : outcome.status;
}

bool wants_json(const ImageOptions& options) {
    return options.pack.json || options.inspect.json || options.diff.json || options.verify.json ||
           options.edit.changes.json || options.apply.output.json;
}

int real_main(int argc, const char* const argv[]) {
    ExpandedCommandLine line;
    if (!expand_command_line(argc, argv, &line)) return usage_error(line.error, "");
    const ImageOptions options = parse_image_options(line.argc(), line.argv.data());
    switch (options.command) {
    case ImageCommand::ShowHelp:
        return write_stdout(help_text(options.help_topic)) ? kStatusDone : kStatusReportLost;
    case ImageCommand::ShowVersion:
        return write_stdout(std::string(kProgram) + " " + VANTREL_VERSION + "\n") ? kStatusDone : kStatusReportLost;
    case ImageCommand::UsageError:
        return usage_error(options.error, options.help_topic);
    default:
        return show(run_job(options, Wording::CommandLine, JobOutputs::Written), wants_json(options));
    }
    return kStatusFailed;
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
    return kStatusFailed;
}
