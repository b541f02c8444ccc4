// The inspector's one job, shared by every front end that inspects or unpacks
// an image: read it, check it, extract it on request, render the report.
#include "image_info/image_info_job.h"

#include "format/image_inspection.h"
#include "format/image_unpacking.h"
#include "image_info/image_info_files.h"
#include "image_info/image_info_json.h"
#include "image_info/image_info_text.h"

// Runs one inspection from file to finished outcome without printing. The bytes are read and
// inspected, the parts are written if asked for, and only then is the report rendered, so it can
// tell what was extracted. A failed read or write returns early with a note and an empty report.
InspectionOutcome run_inspection(const InspectionRequest& request) {
    InspectionOutcome outcome;
    const WholeFile image = read_image_file(request.image.c_str());
    if (!image.read) {
        outcome.status = kInspectionCannotRun;
        outcome.notes.push_back(request.image + ": " + image.error);
        return outcome;
    }
    const ImageReport report = inspect_image(image.bytes.data(), image.bytes.size());

    // Declared outside the branch because the renderers later read it through a pointer.
    Unpacking unpacked;
    if (request.extract) {
        unpacked = unpack_image(report, image.bytes.data(), image.bytes.size());
        const std::string failure = write_unpacked_files(request.extract_dir, unpacked);
        if (!failure.empty()) {
            outcome.status = kInspectionCannotRun;
            outcome.notes.push_back(failure);
            return outcome;
        }
        for (const std::string& note : unpacked.skipped) outcome.notes.push_back("not extracted: " + note);
    }

    // A null pointer tells the renderers that nothing was extracted, as opposed to an extraction
    // that gave no files.
    const Unpacking* extracted = request.extract ? &unpacked : nullptr;
    outcome.report = request.json ? render_json(report, request.image, extracted, request.extract_dir)
                                  : render_text(report, request.image, extracted, request.extract_dir);
    // An invalid image still gets its full report; only the status and the verdict change, for
    // example "(1 problem)" or "(3 problems)".
    if (!report.valid()) {
        outcome.status = kInspectionInvalid;
        outcome.verdict = request.image + ": not a valid download image (" + std::to_string(report.problems.size()) +
                          (report.problems.size() == 1 ? " problem)" : " problems)");
    }
    return outcome;
}
