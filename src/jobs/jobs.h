// The one job layer: each command (pack, info, unpack, diff, verify, edit and
// the library's convert) is one function from a request, as the one option
// reader filled it, to one outcome. vantrel_image, vantrel_image_info and the
// C API call these and assemble nothing of their own; inputs and images come
// as paths or as bytes in memory, and every file is opened, sized, refused
// and written here by the command line's rules. Nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/boot_message.h"
#include "format/image_inspection.h"
#include "report/comparison_report.h"
#include "report/extraction.h"
#include "report/pack_report.h"
#include "request/pack_plan.h"
#include "request/requests.h"
#include "support/image_buffer.h"

namespace vantrel {

// What a job does with the files its command writes (pack -o, unpack -d,
// info --svg): writes them, as the programs do, or keeps what would go into
// them in the outcome, as the library does (which saves pack's image later
// with save_image).
enum class JobOutputs { Written, Kept };

// A part of an unpacked image kept in memory: its file name and bytes.
struct UnpackedPart {
    std::string name;  // "boot2.bin", "app1.bin", ...
    std::vector<uint8_t> bytes;
};

// How a front end shows a note: after "note: " or "warning: ".
enum class NoteKind { Note, Warning };

// Everything a job ends with. A failure is `status` with `error`; a verdict
// (an image that is not valid, a comparison that differs) is `status` with
// `verdict` after the report.
struct JobOutcome {
    ImageCommand command = ImageCommand::UsageError;
    int status = 0;
    std::string error;             // why the job failed, one line; empty when it ran
    bool usage = false;            // `error` is a mistake of the request: the front end points to its help
    std::string help_topic;        // where the help for it is
    const OptionRow* option = nullptr;  // the option the failure stands at, when one does
    std::string verdict;           // the line that follows the report, when the image fails
    std::vector<std::string> notes;  // remarks beside the report (or the reason of a failure), one line each
    NoteKind note_kind = NoteKind::Note;
    std::string report;            // the rendering the request asked for, when the job had to make it
                                   // before letting go of what it renders (pack's written image)

    // pack and convert: the image, binary, and the options its file is
    // written by (the output's name, format, base; pack's inputs).
    std::unique_ptr<ImageBuffer> image;
    size_t image_size = 0;
    PackOptions output;
    // pack: what its map and JSON tell.
    PackedImage packed;
    PackDecision decision;
    sBOOT_MESSAGE record = {};
    Wording wording = Wording::CommandLine;
    // edit: the form of the image it changed, which a saved image keeps
    // unless the request or the file's name says another.
    ImageFileForm source_form;

    // info and unpack.
    bool digested = false;  // info --digest: `report` holds a line for each image
    bool inspected = false;
    std::string image_name;
    ImageReport inspection;
    bool extracted = false;
    Extraction extraction;
    std::vector<UnpackedPart> parts;  // when the outputs are kept

    // diff and verify; edit: the image against the result.
    bool compared = false;
    ComparisonReport comparison;

    // A comparison that found differences ran; so did one with a verdict.
    bool failed() const { return !error.empty() || (status != 0 && verdict.empty() && !compared); }
};

// Runs the job `options.command` names (Pack, Info, Unpack, Diff, Verify,
// Convert); a request the reader refused becomes a usage outcome. Messages
// are in `wording`'s words. Throws nothing: running out of memory ends the
// job with the command's own failure, not the process.
JobOutcome run_job(const ImageOptions& options, Wording wording, JobOutputs outputs);

// The renderings of an outcome: text (pack's map, info's report, diff's and
// verify's), JSON (--json's object) and SVG (info --svg's map). "" where the
// command has none. Pack's JSON reads the image: it must still be held.
enum class Rendering { Text, Json, Svg };
std::string render_outcome(const JobOutcome& outcome, Rendering rendering);

// Writes the image of a pack, edit or convert outcome to `path` as
// `vantrel_image pack -o PATH` writes it: in the form PATH's name asks for
// (unless the request named a --format; edit's image keeps its own form for a
// name that says none), with the request's --base and --omit-erased,
// replaced whole or left as it was, never over one of pack's inputs; with
// `dry_run` only checked. An outcome whose status is 0, or the refusal.
// With `release` the caller is done with the image: its memory goes back to
// the system as it is written (as pack -o's does), and `outcome` holds no
// image afterwards, whether the write succeeded or not.
JobOutcome save_image(JobOutcome& outcome, const std::string& path, bool dry_run, bool release = false);


// The bytes the command line writes for the outcome's image (pack's output
// file, convert's): the image itself, or its records.
std::vector<uint8_t> output_bytes(const JobOutcome& outcome);

}  // namespace vantrel
