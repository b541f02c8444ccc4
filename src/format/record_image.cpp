// A download image given as Intel HEX or S-records, as `pack --format` writes
// it: held as its records, never as its address span.
#include "format/record_image.h"

#include <algorithm>
#include <cstring>

#include "format/intel_hex.h"
#include "format/layout.h"
#include "format/srecord.h"

namespace vantrel {

namespace {

constexpr uint8_t kErasedFlash = 0xFF;

// How much data of one run lies between two marks at most: a view that
// starts inside a run reads at most this much again to reach its first byte.
constexpr uint64_t kMarkEvery = uint64_t{64} << 10;

ContentsShape image_shape(bool has_base, uint32_t base) {
    ContentsShape shape;
    shape.largest_span = static_cast<uint64_t>(kLargestImage);
    shape.span_owner = "a download image";
    shape.gap_fill = kErasedFlash;
    shape.has_start = has_base;
    shape.start = base;
    return shape;
}

}  // namespace

bool RecordImage::open(ByteSource& text, FileFormat format, bool has_base, uint32_t base, InputFault& fault) {
    text_ = &text;
    lines_.reset(new TextLines(text));
    reader_ = format == FileFormat::SRecord ? srecord_reader(*lines_) : intel_hex_reader(*lines_);
    fault = InputFault();
    fault.place = FaultPlace::None;

    // One walk: every record checked, the data gathered into runs, and a
    // mark at each run's first record and every kMarkEvery bytes within one.
    std::vector<LoadPiece> pieces;
    DataRecord record;
    LineStep step;
    while ((step = reader_->next_data(record, fault)) == LineStep::Record) {
        const bool continues = !pieces.empty() && pieces.back().address + pieces.back().length == record.address;
        if (!continues || record.address - marks_.back().address >= kMarkEvery)
            marks_.push_back({record.address, record.place});
        add_data_run(pieces, record.address, record.length, record.line);
        address_bytes_ = std::max(address_bytes_, record.address_bytes);
        if (!continues) pieces.back().source = marks_.size() - 1;
    }
    if (text.failed()) {
        fault = InputFault();
        fault.place = FaultPlace::None;
        return false;
    }
    if (step == LineStep::Fault) return false;
    base_ = has_base ? base : 0;
    if (pieces.empty()) return true;

    // The runs in text order end their marks where the next one's start.
    std::vector<size_t> starts;
    starts.reserve(pieces.size());
    for (const LoadPiece& piece : pieces) starts.push_back(static_cast<size_t>(piece.source));
    uint64_t low = 0, high = 0;
    fault = check_line_layout(pieces, image_shape(has_base, base), low, high);
    if (!fault.what.empty()) return false;
    base_ = static_cast<uint32_t>(low);
    runs_.reserve(pieces.size());
    for (const LoadPiece& piece : pieces) {
        StoredRun run;
        run.offset = piece.address - base_;
        run.end = run.offset + piece.length;
        run.first_mark = static_cast<size_t>(piece.source);
        const auto next = std::upper_bound(starts.begin(), starts.end(), run.first_mark);
        run.mark_end = next == starts.end() ? marks_.size() : *next;
        runs_.push_back(run);
    }
    size_ = high - base_;
    return true;
}

bool RecordImage::move_base(uint32_t base) {
    if (runs_.empty() || base > lowest_address()) return runs_.empty();
    const uint64_t shift = uint64_t{base_} - base;
    if (size_ + shift > static_cast<uint64_t>(kLargestImage)) return false;
    for (StoredRun& run : runs_) {
        run.offset += shift;
        run.end += shift;
    }
    base_ = base;
    size_ += shift;
    next_offset_ = UINT64_MAX;
    return true;
}

void RecordImage::extend_to(uint64_t size) {
    size_ = std::max(size_, size);
}

std::vector<RecordImage::Run> RecordImage::runs() const {
    std::vector<Run> runs;
    runs.reserve(runs_.size());
    for (const StoredRun& run : runs_) runs.push_back({run.offset, run.end - run.offset});
    return runs;
}

std::vector<RecordImage::Run> RecordImage::sectors_no_record_covers(const std::vector<Run>& parts) const {
    std::vector<uint64_t> sectors;  // by number, every one that meets a part
    for (const Run& part : parts) {
        if (part.length == 0) continue;
        for (uint64_t sector = part.offset / kSectorSize; sector <= (part.offset + part.length - 1) / kSectorSize;
             ++sector)
            sectors.push_back(sector);
    }
    std::sort(sectors.begin(), sectors.end());
    sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());

    std::vector<Run> uncovered;
    for (const uint64_t sector : sectors) {
        const uint64_t begin = sector * kSectorSize, end = begin + kSectorSize;
        // The first run that ends past the sector's start covers a byte of it
        // when it starts before the sector's end.
        const auto run = std::upper_bound(runs_.begin(), runs_.end(), begin,
                                          [](uint64_t at, const StoredRun& r) { return at < r.end; });
        if (run != runs_.end() && run->offset < end) continue;
        if (!uncovered.empty() && uncovered.back().offset + uncovered.back().length == begin)
            uncovered.back().length += kSectorSize;
        else
            uncovered.push_back({begin, kSectorSize});
    }
    return uncovered;
}

uint64_t RecordImage::erased_until(uint64_t offset) {
    const auto run = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                      [](uint64_t at, const StoredRun& r) { return at < r.end; });
    if (run == runs_.end()) return std::max(offset, size_);
    return std::max(offset, run->offset);
}

const uint8_t* RecordImage::view(uint64_t offset, size_t count) {
    if (window_.size() < count) window_.resize(count);
    uint8_t* window = window_.data();
    std::memset(window, kErasedFlash, count);
    const uint64_t end = offset + count;
    auto run = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                [](uint64_t at, const StoredRun& r) { return at < r.end; });
    for (; !failed() && run != runs_.end() && run->offset < end; ++run)
        fill(static_cast<size_t>(run - runs_.begin()), std::max(offset, run->offset), std::min(end, run->end),
             window + (std::max(offset, run->offset) - offset));
    return window;
}

// Decodes [begin, end) of run `index` into `out`: from the last mark at or
// before `begin`, or from where the view before stopped when that is nearer.
void RecordImage::fill(size_t index, uint64_t begin, uint64_t end, uint8_t* out) {
    const StoredRun& run = runs_[index];
    const auto first = marks_.begin() + static_cast<std::ptrdiff_t>(run.first_mark);
    const auto last = marks_.begin() + static_cast<std::ptrdiff_t>(run.mark_end);
    const uint64_t address = begin + base_;
    const auto mark = std::upper_bound(first, last, address, [](uint64_t at, const Mark& m) { return at < m.address; }) - 1;
    uint64_t at = mark->address - base_;
    if (next_run_ == index && next_offset_ <= begin && next_offset_ > at) {
        at = next_offset_;
        reader_->seek(next_place_);
    } else {
        reader_->seek(mark->place);
    }
    DataRecord record;
    InputFault fault;
    while (at < end) {
        // The text was checked: a record that is not the next of the run
        // means the file changed under the image.
        if (reader_->next_data(record, fault) != LineStep::Record || record.address - base_ != at) {
            failed_ = true;
            std::memset(out, kErasedFlash, static_cast<size_t>(end - begin));
            return;
        }
        const uint64_t record_end = at + record.length;
        if (record_end > begin) {
            const uint64_t from = std::max(at, begin), to = std::min(record_end, end);
            decode_hex_on(reader_->route(), record.digits + 2 * (from - at), static_cast<size_t>(to - from),
                          out + (from - begin));
        }
        if (record_end > end || record_end == end) {
            // Where the next view of this run may go on from.
            next_run_ = index;
            next_offset_ = record_end > end ? at : record_end;
            next_place_ = record_end > end ? record.place : reader_->place();
        }
        at = record_end;
    }
}

}  // namespace vantrel
