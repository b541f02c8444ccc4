// Two download images compared in the image's own terms: the boot message
// words that differ, and for each region of the layout where the bytes differ.
#include "format/image_comparison.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "format/boot_message.h"
#include "format/image_inspection.h"
#include "format/layout.h"

namespace vantrel {

namespace {

// Both layout_of and compare_fields test an image's size against this offset before calling
// record_of, which views the whole record without a check of its own.
constexpr uint64_t kBootMessageEnd = kBootMessageOffset + kBootMessageSize;

// ---- Each image's layout ---------------------------------------------------

// A stretch [begin, end) of one image and what it holds.
struct Span {
    uint64_t begin;
    uint64_t end;
    ImagePart part;
};

ImagePart part_of(PartKind kind) {
    ImagePart part;
    part.kind = kind;
    return part;
}

sBOOT_MESSAGE record_of(ByteSource& bytes) {
    uint8_t stored[kBootMessageSize];
    std::memcpy(stored, bytes.view(kBootMessageOffset, kBootMessageSize), kBootMessageSize);
    return parse_boot_message(stored);
}

// Rounds the length, not the address, up to whole sectors: one byte more than a sector counts as
// two sectors, and a length of 0 gives `begin` itself. The parameters are 64-bit, so 32-bit record
// values cannot wrap here.
uint64_t sector_end(uint64_t begin, uint64_t length) {
    return begin + (length + kSectorSize - 1) / kSectorSize * kSectorSize;
}

uint64_t first_not_ff(ByteSource& bytes, uint64_t begin, uint64_t end) {
    while (begin < end) {
        // The source may know of erased bytes beyond the stretch asked about, so the result is
        // clamped to keep `end - begin` below from wrapping.
        begin = std::min(end, bytes.erased_until(begin));  // what the source knows is erased is not read
        if (begin == end) break;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(end - begin, ByteSource::kLargestView));
        const uint8_t* window = bytes.view(begin, length);
        for (size_t i = 0; i < length; ++i)
            if (window[i] != 0xFF) return begin + i;
        begin += length;
    }
    return end;
}

// The program copies the record describes that start inside the file, in
// file order, none before APP1's offset and none over the one before it.
std::vector<Span> program_spans(const sBOOT_MESSAGE& record, uint64_t size, uint64_t& copies_end) {
    // Collects the copies in record order, sorts them by address, then trims each against the end
    // of the file and the copies before it. `copies_end` is both input and output: it comes in as
    // the least value and only grows.
    std::vector<Span> copies;
    for (size_t entry = 0; entry < kParamUnitCount; ++entry) {
        const PARAM_UNIT& unit = record.ParamUnit[entry];
        const struct {
            char slot;
            uint32_t addr, length;
        } slots[] = {{'A', unit.AAddr, unit.ALen}, {'B', unit.BAddr, unit.BLen}};
        for (const auto& copy : slots) {
            if (copy.length == 0 || copy.addr >= size) continue;
            // Uses the recorded length before any trimming, so a copy that is later cut or dropped
            // still pushes the third image's area back. The result can lie past the end of the
            // file, which layout_of tests for.
            copies_end = std::max(copies_end, sector_end(copy.addr, copy.length));
            ImagePart part = part_of(PartKind::Program);
            part.entry = entry;
            part.slot = copy.slot;
            // Widening the address first keeps the sum from wrapping: 0xFFFFFFF0 plus 0x20 gives
            // 0x100000010, not 0x10. A copy that ends before APP1 gets a begin past its end here
            // and is dropped below.
            copies.push_back({std::max<uint64_t>(copy.addr, kApp1Offset), uint64_t{copy.addr} + copy.length, part});
        }
    }
    // A stable sort keeps copies with the same begin in record order, so the earlier entry, and
    // slot A before slot B, gets the shared bytes.
    std::stable_sort(copies.begin(), copies.end(), [](const Span& x, const Span& y) { return x.begin < y.begin; });
    uint64_t taken = kApp1Offset;
    std::vector<Span> placed;
    for (Span copy : copies) {
        // With copies at 0 to 0x300 and 0x200 to 0x500 past kApp1Offset, the second is placed from
        // 0x300 to 0x500. A copy that lies wholly under earlier ones comes out empty and is
        // skipped.
        copy.begin = std::max(copy.begin, taken);
        copy.end = std::min(copy.end, size);
        if (copy.begin >= copy.end) continue;
        placed.push_back(copy);
        taken = copy.end;
    }
    return placed;
}

// Every byte of the image in one span: boot2's room, the record, the
// programs, the third image (from the sector of its first byte that is not
// 0xFF after the last program's sectors) and fill between them.
std::vector<Span> layout_of(ByteSource& bytes) {
    // Lists the known parts first, clipped to the file, then fills the holes between them. An
    // image too short to hold the record gets no program spans.
    const uint64_t size = bytes.size();
    std::vector<Span> described;
    const auto describe = [&](uint64_t begin, uint64_t end, ImagePart part) {
        end = std::min(end, size);
        if (begin < end) described.push_back({begin, end, part});
    };
    describe(kBoot2Offset, kBoot2Room, part_of(PartKind::Boot2));
    describe(kBootMessageOffset, kBootMessageEnd, part_of(PartKind::BootMessage));
    // Stays at APP1's offset when the record describes no copy inside the file or the file is too
    // short for a record.
    uint64_t third_area = kApp1Offset;
    if (size >= kBootMessageEnd)
        for (const Span& copy : program_spans(record_of(bytes), size, third_area))
            described.push_back(copy);
    if (third_area < size) {
        // Bytes that are not 0xFF between a program's end and the end of its last sector lie
        // before this search and so stay fill. The start is rounded down to a sector but never
        // below `third_area`, which need not be on a sector boundary itself.
        const uint64_t first = first_not_ff(bytes, third_area, size);
        if (first < size)
            describe(std::max(third_area, first - first % kSectorSize), size, part_of(PartKind::ThirdImage));
    }

    // The result covers 0 to `size` without gaps, which regions_of relies on. An empty image gives
    // no spans at all.
    std::vector<Span> spans;
    uint64_t cursor = 0;
    for (const Span& span : described) {  // already in file order
        if (span.begin > cursor) spans.push_back({cursor, span.begin, part_of(PartKind::Fill)});
        spans.push_back(span);
        cursor = span.end;
    }
    if (cursor < size) spans.push_back({cursor, size, part_of(PartKind::Fill)});
    return spans;
}

// [0, common) cut wherever either layout changes part; neighbours that hold
// the same pair of parts join.
std::vector<RegionComparison> regions_of(const std::vector<Span>& a, const std::vector<Span>& b, uint64_t common) {
    std::vector<RegionComparison> regions;
    size_t i = 0, j = 0;
    for (uint64_t at = 0; at < common;) {
        // Neither index is checked against its list: this is sound because both layouts reach at
        // least `common`, so a span ending past `at` exists.
        while (a[i].end <= at)
            ++i;
        while (b[j].end <= at)
            ++j;
        // If A changes part at 0x100 and 0x300, B only at 0x200, and `common` is 0x250, the cuts
        // give 0 to 0x100, 0x100 to 0x200 and 0x200 to 0x250.
        const uint64_t end = std::min({a[i].end, b[j].end, common});
        if (!regions.empty() && regions.back().in_a == a[i].part && regions.back().in_b == b[j].part) {
            regions.back().length += end - at;
        } else {
            RegionComparison region;
            region.in_a = a[i].part;
            region.in_b = b[j].part;
            region.offset = at;
            region.length = end - at;
            regions.push_back(region);
        }
        at = end;
    }
    return regions;
}

// ---- The bytes ---------------------------------------------------------------

// A window of erased flash, for hashing what a source knows is erased.
const uint8_t* erased_window() {
    // Built on first use and then shared. It is as long as the largest view, so it serves every
    // window length the loops here ask for.
    static const std::vector<uint8_t> erased(ByteSource::kLargestView, 0xFF);
    return erased.data();
}

// Where in [from, length) the two windows first differ, or first agree.
size_t first_difference(const uint8_t* a, const uint8_t* b, size_t from, size_t length) {
    // Compares eight bytes at a time, copied out so that alignment does not matter. An unequal
    // word stops the loop without advancing, and the byte loop finds the place: for a first
    // difference at 13, `from` stops at 8 and then steps to 13. Windows that never differ return
    // `length`.
    while (from + 8 <= length) {
        uint64_t x, y;
        std::memcpy(&x, a + from, 8);
        std::memcpy(&y, b + from, 8);
        if (x != y) break;
        from += 8;
    }
    while (from < length && a[from] == b[from])
        ++from;
    return from;
}

// Goes byte by byte, because two words that differ as a whole can still hold equal bytes.
size_t first_agreement(const uint8_t* a, const uint8_t* b, size_t from, size_t length) {
    while (from < length && a[from] != b[from])
        ++from;
    return from;
}

// Counts runs of differing bytes into the regions they fall in; a run that
// crosses a region's end is counted in both.
class DifferenceTally {
public:
    explicit DifferenceTally(std::vector<RegionComparison>& regions) : regions_(regions) {}

    // Runs must come in ascending order, without overlap and inside the regions, since `current_`
    // never moves back. With regions meeting at 0x100, a run of 0x20 bytes at 0xF0 is split into
    // 0x10 bytes for each.
    void add(uint64_t offset, uint64_t length) {
        while (length > 0) {
            while (regions_[current_].offset + regions_[current_].length <= offset) {
                // The run must be closed before the index moves, because close_run files it under
                // the current region.
                close_run();
                ++current_;
            }
            RegionComparison& region = regions_[current_];
            const uint64_t here = std::min(length, region.offset + region.length - offset);
            // A count of zero marks the region's first difference, so this test has to precede the
            // addition.
            if (region.differing == 0) region.first = offset;
            region.differing += here;
            region.last = offset + here - 1;
            // compare_images cuts runs at window ends, so one run may arrive in two calls;
            // touching pieces join into one range. Pieces on either side of a region's end do not
            // join, as the move to the next region has closed the run.
            if (run_open_ && run_.offset + run_.length == offset) {
                run_.length += here;
            } else {
                close_run();
                run_ = {offset, here};
                run_open_ = true;
            }
            offset += here;
            length -= here;
        }
    }

    // Must follow the last add: the final run is still open until then and would be missing from
    // the ranges, though its bytes are already counted. Without any run it does nothing, even when
    // there are no regions.
    void finish() { close_run(); }

private:
    void close_run() {
        if (!run_open_) return;
        // A region lists its first kListedRanges runs; later ones are only counted.
        RegionComparison& region = regions_[current_];
        if (region.ranges.size() < kListedRanges)
            region.ranges.push_back(run_);
        else
            ++region.more_ranges;
        run_open_ = false;
    }

    std::vector<RegionComparison>& regions_;
    size_t current_ = 0;
    ByteRange run_;
    bool run_open_ = false;
};

// When either image is too short to hold a record, `records_compared` and the fields are left
// untouched.
void compare_fields(ByteSource& a, ByteSource& b, ImageComparison& result) {
    if (result.size_a < kBootMessageEnd || result.size_b < kBootMessageEnd) return;
    result.records_compared = true;
    const std::vector<BootMessageWord> words_a = boot_message_words(record_of(a));
    const std::vector<BootMessageWord> words_b = boot_message_words(record_of(b));
    // Words are paired by position, so both lists must hold the same words in the same order. The
    // reported offset is from the start of the image, not of the record.
    for (size_t k = 0; k < words_a.size(); ++k)
        if (words_a[k].value != words_b[k].value)
            result.fields.push_back({kBootMessageOffset + words_a[k].offset, words_a[k].entry, words_a[k].name,
                                     words_a[k].value, words_b[k].value});
}

// Adds the sectors that [begin, end) meets to `sectors`, joined to the last
// run when they touch it.
void add_sectors(std::vector<ByteRange>& sectors, uint64_t begin, uint64_t end) {
    const uint64_t first = begin / kSectorSize * kSectorSize;
    const uint64_t last = (end + kSectorSize - 1) / kSectorSize * kSectorSize;
    if (!sectors.empty() && sectors.back().offset + sectors.back().length >= first) {
        ByteRange& run = sectors.back();
        run.length = std::max(run.offset + run.length, last) - run.offset;
        return;
    }
    sectors.push_back({first, last - first});
}

// The bytes past the shorter image's end; the sectors B holds there other
// than 0xFF count as changed.
void read_extra(ByteSource& longer, ImagePairHash* hashes, ExtraBytes& extra, std::vector<ByteRange>& changed) {
    const ImagePairHash::Side side = extra.image == 'A' ? ImagePairHash::Side::A : ImagePairHash::Side::B;
    for (uint64_t at = extra.offset; at < extra.offset + extra.length;) {
        const size_t length =
            static_cast<size_t>(std::min<uint64_t>(extra.offset + extra.length - at, ByteSource::kLargestView));
        if (longer.erased_until(at) >= at + length) {
            if (hashes) hashes->only(side, erased_window(), length);
            at += length;
            continue;
        }
        const uint8_t* window = longer.view(at, length);
        if (hashes) hashes->only(side, window, length);
        for (size_t i = 0; i < length; ++i) {
            if (window[i] == 0xFF) continue;
            if (extra.not_ff == 0) extra.first_not_ff = at + i;
            extra.last_not_ff = at + i;
            ++extra.not_ff;
            if (extra.image == 'B') add_sectors(changed, at + i, at + i + 1);
        }
        at += length;
    }
}

}  // namespace

// Entry and slot count only for programs; for other kinds they are ignored, so two fill parts are
// equal whatever those fields hold.
bool operator==(const ImagePart& a, const ImagePart& b) {
    if (a.kind != b.kind) return false;
    return a.kind != PartKind::Program || (a.entry == b.entry && a.slot == b.slot);
}

bool operator!=(const ImagePart& a, const ImagePart& b) {
    return !(a == b);
}

std::string part_name(const ImagePart& part) {
    switch (part.kind) {
    case PartKind::Boot2:
        return "boot2";
    case PartKind::BootMessage:
        return "boot message";
    case PartKind::Program:
        return entry_label(part.entry) + (part.slot == 'A' ? "" : " B copy");
    case PartKind::Fill:
        return "fill";
    case PartKind::ThirdImage:
        return "third image";
    }
    return std::string();
}

// The regions do not overlap, so no byte is counted twice. The longer image's extra bytes are not
// included.
uint64_t ImageComparison::differing_bytes() const {
    uint64_t count = 0;
    for (const RegionComparison& region : regions)
        count += region.differing;
    return count;
}

uint64_t ImageComparison::changed_sector_bytes() const {
    uint64_t count = 0;
    for (const ByteRange& run : changed_sectors) count += run.length;
    return count;
}

ImageComparison compare_images(ByteSource& a, ByteSource& b, ImagePairHash* hashes) {
    ImageComparison result;
    result.size_a = a.size();
    result.size_b = b.size();
    const uint64_t common = std::min(result.size_a, result.size_b);
    compare_fields(a, b, result);
    result.regions = regions_of(layout_of(a), layout_of(b), common);

    DifferenceTally tally(result.regions);
    for (uint64_t at = 0; at < common;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(common - at, ByteSource::kLargestView));
        if (a.erased_until(at) >= at + length && b.erased_until(at) >= at + length) {
            // Both sources know the window is erased: alike without a look.
            if (hashes) hashes->both(erased_window(), length);
            at += length;
            continue;
        }
        const uint8_t* window_a = a.view(at, length);
        const uint8_t* window_b = b.view(at, length);
        const bool alike = std::memcmp(window_a, window_b, length) == 0;
        if (hashes) alike ? hashes->both(window_a, length) : hashes->each(window_a, window_b, length);
        if (!alike) {
            for (size_t i = first_difference(window_a, window_b, 0, length); i < length;) {
                const size_t end = first_agreement(window_a, window_b, i, length);
                tally.add(at + i, end - i);
                add_sectors(result.changed_sectors, at + i, at + end);
                i = first_difference(window_a, window_b, end, length);
            }
        }
        at += length;
    }
    tally.finish();

    if (result.size_a != result.size_b) {
        ExtraBytes& extra = result.extra;
        const bool a_longer = result.size_a > result.size_b;
        extra.image = a_longer ? 'A' : 'B';
        extra.offset = common;
        extra.length = (a_longer ? result.size_a : result.size_b) - common;
        read_extra(a_longer ? a : b, hashes, extra, result.changed_sectors);
    }
    return result;
}

}  // namespace vantrel
