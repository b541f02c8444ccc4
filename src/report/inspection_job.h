// The inspector's one job, shared by every front end that inspects or unpacks
// an image: read it, check it, extract it on request, render the report.
#pragma once

#include <string>
#include <vector>

#include "report/image_files.h"
#include "support/byte_source.h"

namespace vantrel {

// Exit statuses of an inspection.
constexpr int kInspectionValid = 0;
constexpr int kInspectionInvalid = 1;
constexpr int kInspectionCannotRun = 2;  // an unreadable image, an extraction refused or failed
// Every program's status when its report cannot be written to standard
// output: whatever else the command does (an image, unpacked parts) is done.
constexpr int kStandardOutputLost = 3;

struct InspectionRequest {
    std::string image;
    bool json = false;
    bool extract = false;
    std::string extract_dir;
    std::string svg;  // when not empty: the map drawn as SVG is written to this file
    ImageReading reading;  // how the image is read: by content or as named, and its base in records
};

struct InspectionOutcome {
    int status = kInspectionValid;
    std::vector<std::string> notes;  // one-line messages for standard error, shown before `report`
    std::string report;              // the text or JSON rendering for standard output; empty when none
    std::string verdict;             // a one-line message for standard error after `report`, or empty
};

// Prints nothing and throws nothing: the caller writes `notes`, `report` and
// `verdict`, and turns a failure to write the report into kInspectionCannotRun.
InspectionOutcome run_inspection(const InspectionRequest& request);

// How a file that is no image is told to become one: on the command line,
// and on the page, whose Pack view makes images.
constexpr char kCommandLinePackAdvice[] = "use 'vantrel_image pack'";
constexpr char kPagePackAdvice[] = "pack it in the Pack view";

// An image already in memory, inspected as run_inspection inspects a file:
// the same refusals, checks and verdict; nothing is written, and the caller
// renders the report it wants. `bytes` stay the caller's: `decoded` holds the
// image, whole, only when it came from records.
struct InspectedBytes {
    int status = kInspectionValid;
    std::string error;    // kInspectionCannotRun: why, in one line with the name
    std::string verdict;  // kInspectionInvalid: the line info ends with
    bool from_records = false;
    std::vector<uint8_t> decoded;
    ImageReport report;
};
// `advice` is as refusal_of_image_file's.
InspectedBytes inspect_bytes(const uint8_t* bytes, size_t size, const std::string& name,
                             const ImageReading& reading, const char* advice = kCommandLinePackAdvice);

// Why the file `name` whose bytes are `bytes` is refused before it is
// inspected: it cannot be a download image at all (empty or too short, an ELF
// or Intel HEX program, text, no boot message where the record stands), and
// how to make one. Empty when it may be one, valid or damaged. When
// bytes.failed() afterwards the answer is void.
// `advice` tells how to make an image in the front end's words.
std::string refusal_of_image_file(ByteSource& bytes, const std::string& name,
                                  const char* advice = kCommandLinePackAdvice);

// Decodes `file`, named `name`, as info reads a download image
// (decode_image_file) and refuses in info's words a file that cannot be one:
// empty, or the one-line message with the name. Records that give no image
// are named as the file of records they are. When file.failed() afterwards
// the answer is void.
std::string take_image_file(ByteSource& file, const std::string& name, const ImageReading& reading,
                            ImageBytes& image, const char* advice = kCommandLinePackAdvice);

// Opens the download image at `path` as info reads it: its bytes, or the
// image its Intel HEX or S-records give (byte 0 at `base` when given), and
// refuses in info's words a file that cannot be a download image. Empty, or
// the one-line message, the path included.
std::string open_inspected_image(const std::string& path, const ImageReading& reading, OpenedImage& opened);

}  // namespace vantrel
