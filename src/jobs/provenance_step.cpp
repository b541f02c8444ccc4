// The provenance statement of a packed or edited image: its facts gathered
// while the image is held, the statement written once the image is.
#include "jobs/job_steps.h"

#include <cstdlib>

#include "format/record_text.h"
#include "report/comparison_report.h"
#include "support/replace_file.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace vantrel {

namespace {

const char* const kRoleName[kInputSlotCount] = {"boot2", "app1", "app2", "third"};

// SOURCE_DATE_EPOCH, the time a reproducible build names: absent, or a
// decimal count of seconds since 1970, else the build stops.
std::string source_date_epoch(bool* given, uint64_t* seconds) {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    *given = false;
    if (!text || !*text) return std::string();
    uint64_t value = 0;
    for (const char* at = text; *at; ++at) {
        if (*at < '0' || *at > '9' || value > (UINT64_MAX - 9) / 10 || at - text >= 12)
            return std::string("SOURCE_DATE_EPOCH is '") + text +
                   "', not a number of seconds since 1970: the provenance statement cannot name the build's time";
        value = value * 10 + static_cast<uint64_t>(*at - '0');
    }
    *given = true;
    *seconds = value;
    return std::string();
}

}  // namespace

std::string image_file_sha256(const ImageFileForm& form, const uint8_t* image, size_t size,
                              const ImageIdentity& identity, uint64_t* file_size) {
    if (!form.records) {
        if (file_size) *file_size = identity.size;
        return sha256_hex(identity.sha256);
    }
    RecordWriter writer(form, image, size);
    Sha256 hash;
    std::vector<uint8_t> piece(GeneratedContents::kPieceRoom);
    for (size_t length; (length = writer.write(piece.data(), piece.size())) != 0;) hash.update(piece.data(), length);
    if (file_size) *file_size = writer.text_size();
    return sha256_hex(hash.finish());
}

std::string provenance_refusal(const PackOptions& options) {
    if (options.provenance.empty()) return std::string();
    bool given = false;
    uint64_t seconds = 0;
    return source_date_epoch(&given, &seconds);
}

std::string provenance_facts(const JobOutcome& outcome, const PackOptions& options, ProvenanceFacts* facts) {
    if (options.provenance.empty() || !outcome.image) return std::string();
    const std::string time = source_date_epoch(&facts->time_given, &facts->time);
    if (!time.empty()) return time;
    const bool edit = outcome.command == ImageCommand::Edit;
    const ImageFileForm form = output_form(options);
    facts->command = edit ? "edit" : "pack";
    facts->arguments = options.arguments;
    facts->subject = options.output;
    facts->image = outcome.packed.identity;
    facts->format = form.records ? file_format_name(form.format) : "raw";
    facts->subject_sha256 = image_file_sha256(form, outcome.image->data(), outcome.image_size, facts->image);
    facts->version = VANTREL_VERSION;
    if (edit) {
        // The image edited, as diff named it: its file as sha256sum sees it.
        const ComparedImage& image = outcome.comparison.a;
        facts->inputs.push_back({image.name, "image", image.format, image.file_size, image.file_sha256});
    }
    for (size_t slot = 0; slot < kInputSlotCount; ++slot) {
        const PackedFile& file = outcome.decision.files[slot];
        if (!file.present || !file.digested || input_in(options, static_cast<InputSlot>(slot)).from_image) continue;
        facts->inputs.push_back(
            {file.path, kRoleName[slot], file_format_name(file.format), file.file_size, sha256_hex(file.file_sha256)});
    }
    return std::string();
}

std::string write_provenance(const PackOptions& options, const ProvenanceFacts& facts) {
    if (options.provenance.empty() || options.dry_run) return std::string();
    const std::string text = render_provenance(facts);
    const ReplaceResult written = replace_file_contents(options.provenance.c_str(),
                                                        reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (written.outcome == ReplaceOutcome::Written) return std::string();
    return "the image is written, but not the provenance statement '" + options.provenance + "'" +
           (written.reason.empty() ? "" : ": " + written.reason);
}

}  // namespace vantrel
