// The inspector's entry: reads a download image, prints what it holds and
// whether it is valid, and on request unpacks it; never waits for input.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "image_info/image_info_options.h"
#include "report/inspection_job.h"
#include "report/shown_text.h"

#ifndef VANTREL_VERSION
// A build that defines this itself must give a quoted string: --version joins it to a std::string
// with +, so a bare 1.2 would not compile.
#define VANTREL_VERSION "unknown"
#endif

namespace {

// Exit statuses.
constexpr int kValid = kInspectionValid;
// Returned as well for a failed write to standard output and for an exception that reaches main,
// so a script must not take it for a verdict on the image.
constexpr int kCannotRun = kInspectionCannotRun;  // also a usage error

constexpr char kProgram[] = "vantrel_image_info";

const char kUsage[] = "usage: vantrel_image_info [--json] [--extract DIR] [--base ADDR] IMAGE\n";

// Printed after kUsage and an empty line, which is why it has no usage line of its own. The
// options and exit statuses are plain text here, tied to neither the parser nor the constants
// above: a change there needs the same change in this text.
const char kHelp[] =
    "Decodes, verifies and unpacks a download image written by vantrel_bootloader2_tool.\n"
    "\n"
    "Shows the boot message at 0x2000 with every field and each checksum stored and\n"
    "recomputed (ParamCrc32 over the record, ACheck over each program's bytes), the\n"
    "map of the image's regions, and everything that breaks the packer's layout,\n"
    "each with the offset where it shows. IMAGE is the binary image, or the image\n"
    "as Intel HEX or S-records (told by its content): bytes that no record covers\n"
    "read as erased flash, 0xFF.\n"
    "\n"
    "Options:\n"
    "  --json         print the same facts as one JSON object\n"
    "  --extract DIR  write the image's parts into DIR (created if missing):\n"
    "                   app1.bin, app2.bin  the programs of entries 0 and 1, as\n"
    "                                       long as the record says, with the\n"
    "                                       word reversal of XIP programs undone:\n"
    "                                       the packer's inputs, byte for byte\n"
    "                   boot2.bin           boot2 up to its last byte that is not 0xFF\n"
    "                   third.bin           the data after the last program (the\n"
    "                                       third image), from the sector that holds\n"
    "                                       its first byte that is not 0xFF to its\n"
    "                                       last byte that is not 0xFF\n"
    "                 The image does not record the lengths of boot2 and of the\n"
    "                 third image, so trailing 0xFF bytes of theirs are not restored,\n"
    "                 nor whole sectors of 0xFF that a third image begins with.\n"
    "                 Of these four names, any that this image has no part for is\n"
    "                 removed from DIR (a file left by an earlier extraction) and\n"
    "                 listed as removed. Each part is written under a new temporary\n"
    "                 name in DIR and renamed over its name: a symbolic link, FIFO\n"
    "                 or device there is replaced, never followed or opened.\n"
    "                 Nothing is written or removed when one of the four names is\n"
    "                 a directory, a write-protected file, or the image itself.\n"
    "  --base ADDR    the address of the image's first byte in an Intel HEX or\n"
    "                 S-record IMAGE (default: the lowest address it fills)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Examples:\n"
    "  vantrel_image_info flash.bin\n"
    "  vantrel_image_info --json flash.bin\n"
    "  vantrel_image_info --extract parts flash.bin\n"
    "\n"
    "Exit status: 0 the image is valid, 1 it was read but is not valid,\n"
    "2 a usage error, an image that cannot be read, a file that cannot be a\n"
    "download image at all (an ELF or Intel HEX file, text, a file too small or\n"
    "with no boot message at 0x2000, named for what it is), or an extraction\n"
    "that was refused or could not be written.\n";

// Writes to standard error, so that standard output carries just the report and a script can parse
// --json output as it comes. The whole message passes through shown() once, so callers join names
// and values in as they are.
void report_error(const std::string& message) {
    // One line whatever the message quotes: paths, values, names from files.
    std::fprintf(stderr, "%s: %s\n", kProgram, shown(message).c_str());
}

bool write_stdout(const std::string& text) {
    // fwrite may do no more than fill the stream's buffer, so a full disk or a closed pipe can
    // stay hidden until the flush; both results have to count. Empty text compares 0 with 0 and
    // then depends on the flush alone.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// Hands the options to run_inspection and prints what comes back in a fixed order: notes, report,
// verdict. The job's own status is returned unless the report cannot be written.
int inspect(const InfoOptions& options) {
    InspectionRequest request;
    request.image = options.image;
    request.json = options.json;
    request.extract = options.extract;
    request.extract_dir = options.extract_dir;
    request.has_base = options.has_base;
    request.base = options.base;
    const InspectionOutcome outcome = run_inspection(request);
    // Notes are remarks: they are printed whatever the status is, and do not change it.
    for (const std::string& note : outcome.notes) report_error(note);
    // An empty report is skipped, so a run that produced none keeps the job's status and is not
    // judged by a write it never needed.
    if (!outcome.report.empty() && !write_stdout(outcome.report)) {
        report_error("cannot write to standard output");
        return kCannotRun;
    }
    // The report has been flushed by now, so on a terminal the verdict stands below it, although
    // the two go to different streams.
    if (!outcome.verdict.empty()) report_error(outcome.verdict);
    return outcome.status;
}

int real_main(int argc, const char* const argv[]) {
    const InfoOptions options = parse_info_options(argc, argv);
    switch (options.action) {
    case InfoAction::ShowHelp:
        // Help that could not be delivered is a failure: with standard output on a full device the
        // status is kCannotRun, not kValid.
        return write_stdout(std::string(kUsage) + "\n" + kHelp) ? kValid : kCannotRun;
    case InfoAction::ShowVersion:
        return write_stdout(std::string(kProgram) + " " + VANTREL_VERSION + "\n") ? kValid : kCannotRun;
    case InfoAction::UsageError:
        report_error(options.error);
        // kUsage ends in a newline, so the hint starts on a line of its own.
        std::fprintf(stderr, "%sTry 'vantrel_image_info --help' for more.\n", kUsage);
        return kCannotRun;
    // Leaves the switch for the return below it, which gives the function a result on every path.
    case InfoAction::Inspect:
        break;
    }
    return inspect(options);
}

}  // namespace

int main(int argc, char* argv[]) {
    // The job returns its failures; this is the last resort for anything
    // else, so that the run never ends in an abort.
    try {
        return real_main(argc, argv);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler must stay ahead of the
        // general one, which would otherwise take it and print the library's own wording.
        report_error("not enough memory");
    } catch (const std::exception& failure) {
        report_error(failure.what());
    } catch (...) {
        report_error("stopped by an unexpected failure");
    }
    // Reached from each of the three handlers, after the message is out.
    return kCannotRun;
}
