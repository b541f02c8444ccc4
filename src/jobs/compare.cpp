// diff and verify over images wherever their bytes are.
#include "jobs/compare.h"
#include "jobs/job_steps.h"

#include <algorithm>
#include <exception>
#include <new>

#include "format/image_comparison.h"
#include "format/layout.h"
#include "format/image_packing.h"
#include "support/hex_text.h"
#include "support/image_pair_hash.h"

namespace vantrel {

namespace {

// How the report names the image verify builds from the inputs.
constexpr char kPackedName[] = "the image the inputs give";

Sha256::Digest digest_of(ByteSource& bytes) {
    Sha256 hash;
    for (uint64_t at = 0; at < bytes.size(); at += ByteSource::kLargestView) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(bytes.size() - at, ByteSource::kLargestView));
        hash.update(bytes.view(at, length), length);
    }
    return hash.finish();
}

// The image as the report names it; the file read for it is the image's bytes
// unless records gave the image, and then it is sized and hashed on its own.
ComparedImage named(const ComparedSide& side, const ImageIdentity& identity) {
    ComparedImage image;
    image.name = side.name;
    image.format = side.format;
    image.identity = identity;
    image.file_size = identity.size;
    image.file_sha256 = sha256_hex(identity.sha256);
    if (side.file) {
        image.from_records = true;
        image.file_size = side.file->size();
        image.file_sha256 = sha256_hex(digest_of(*side.file));
    }
    return image;
}

// The program parts of the image the inputs give, as placed: boot2, APP1,
// and with two programs APP2 and the third image.
std::vector<RecordImage::Run> placed_parts(const PackDecision& decision) {
    const LayoutInput& sizes = decision.sizes;
    const LayoutPlan& plan = decision.plan;
    std::vector<RecordImage::Run> parts = {{kBoot2Offset, sizes.bin_size0}, {plan.app1_offset, sizes.bin_size1}};
    if (sizes.two_programs) {
        parts.push_back({plan.app2_offset, sizes.bin_size2});
        parts.push_back({plan.third_offset, sizes.bin_size3});
    }
    return parts;
}

// An image that reads as erased flash outside `kept`: verify --only
// compares the parts it names and nothing else.
class KeptStretches : public ByteSource {
public:
    KeptStretches(ByteSource& source, const std::vector<ByteRange>& kept) : source_(source), kept_(kept) {}
    uint64_t size() const override { return source_.size(); }
    bool failed() const override { return source_.failed(); }
    const uint8_t* view(uint64_t offset, size_t count) override {
        window_.assign(count, 0xFF);
        const uint64_t end = offset + count;
        for (const ByteRange& run : kept_) {
            const uint64_t from = std::max(offset, run.offset);
            const uint64_t to = std::min({end, run.offset + run.length, source_.size()});
            if (from >= to) continue;
            const uint8_t* bytes = source_.view(from, static_cast<size_t>(to - from));
            std::copy(bytes, bytes + (to - from), window_.begin() + static_cast<ptrdiff_t>(from - offset));
        }
        return window_.data();
    }

private:
    ByteSource& source_;
    const std::vector<ByteRange>& kept_;
    std::vector<uint8_t> window_;
};

// What verify --only says it left out.
std::string compared_only_note(const std::string& image, unsigned parts, const std::vector<ByteRange>& kept) {
    return image + ": only " + updated_parts(parts, kept) + " compared; the other regions were not";
}

CompareOutcome rendered(const ComparisonReport& report, bool json) {
    CompareOutcome outcome;
    outcome.status = report.matches() ? kStatusDone : kStatusFailed;
    outcome.report = json ? render_comparison_json(report) : render_comparison_text(report);
    outcome.compared = report;
    return outcome;
}

std::string read_failure(const ComparedSide& side) {
    return side.read_failure ? side.read_failure() : std::string();
}

void run_on_to(ComparedSide& side, uint64_t size) {
    if (side.run_on_to) side.run_on_to(size);
}

}  // namespace

CompareOutcome comparison_cannot_run(const std::string& error, const OptionRow* option) {
    CompareOutcome outcome;
    outcome.status = kStatusUsage;
    outcome.error = error;
    outcome.option = option;
    return outcome;
}

CompareOutcome compare_two_images(ComparedSide& a, ComparedSide& b, bool json) {
    run_on_to(a, b.bytes->size());
    run_on_to(b, a.bytes->size());
    // The images are hashed beside their comparison, on a thread of its own.
    ImagePairHash hashes;
    ComparisonReport report;
    report.kind = ComparisonKind::Diff;
    report.comparison = compare_images(*a.bytes, *b.bytes, &hashes);
    const ImagePairHash::Digests digests = hashes.finish();
    report.a = named(a, digests.a);
    report.b = named(b, digests.b);
    for (const ComparedSide* side : {&a, &b}) {
        const std::string failure = read_failure(*side);
        if (!failure.empty()) return comparison_cannot_run(failure);
    }
    return rendered(report, json);
}

CompareOutcome compare_with_inputs(ComparedSide& image, const PackOptions& inputs, Wording wording, bool json) {
    BuiltImage built;
    // verify writes nothing, so there is no output to hold against the inputs.
    const PackRefusal refusal = build_packed_image(inputs, wording, OutputCheck(), &built, InputDigests::Skipped);
    if (refusal.refused()) {
        CompareOutcome outcome = comparison_cannot_run(refusal.error, refusal.option);
        outcome.usage = refusal.status == kStatusUsage;
        return outcome;
    }
    MemoryBytes packed(built.image->data(), built.size);
    run_on_to(image, built.size);
    ImagePairHash hashes;
    ComparisonReport report;
    report.kind = ComparisonKind::Verify;
    // --only: both images read as erased flash outside the parts named.
    const std::vector<ByteRange> kept = update_sectors(built.decision.sizes, built.decision.plan, inputs.only);
    KeptStretches kept_image(*image.bytes, kept), kept_packed(packed, kept);
    const bool only = inputs.only != 0;
    report.comparison = only ? compare_images(kept_image, kept_packed)
                             : compare_images(*image.bytes, packed, &hashes);
    // The digests are the images' own, every byte, whatever was compared.
    ImagePairHash::Digests digests = hashes.finish();
    if (only) digests = {identity_of(*image.bytes), identity_of(packed)};
    report.a = named(image, digests.a);
    const std::string failure = read_failure(image);
    if (!failure.empty()) return comparison_cannot_run(failure);
    ComparedSide built_side = {kPackedName, &packed, "raw", nullptr, nullptr};
    report.b = named(built_side, digests.b);
    CompareOutcome outcome = rendered(report, json);
    if (image.records) {
        std::vector<ByteRange> sectors;
        for (const RecordImage::Run& run : image.records->sectors_no_record_covers(placed_parts(built.decision)))
            sectors.push_back({run.offset, run.length});
        const std::string note = uncovered_sectors_note(sectors);
        if (!note.empty()) outcome.notes.push_back(image.name + ": " + note);
    }
    if (only) outcome.notes.push_back(compared_only_note(image.name, inputs.only, kept));
    if (outcome.status == kStatusFailed) outcome.verdict = image.name + ": not the image these inputs give";
    return outcome;
}

CompareOutcome guarded_comparison(const std::function<CompareOutcome()>& job) {
    // Memory for the windows, the report and the image verify builds is not
    // certain under a tight limit; running out ends the job, not the process.
    try {
        return job();
    } catch (const std::bad_alloc&) {
        return comparison_cannot_run("not enough memory to compare the images");
    } catch (const std::exception& failure) {
        return comparison_cannot_run(failure.what());
    }
}

}  // namespace vantrel
