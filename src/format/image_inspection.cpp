// Reading a download image back: the boot message decoded, every checksum
// recomputed, the map of the image's regions and each place its layout breaks.
#include "format/image_inspection.h"

#include <algorithm>

#include "format/layout.h"
#include "support/count_text.h"
#include "support/crc32.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// Turns an image's bytes into an ImageReport by decoding the record at 0x2000, checking it and
// mapping the file around it. inspect_image drives the order: size check, decoding, entry reports,
// then placed copies, which carry the described slots with 64-bit extents to the later checks and
// to MapBuilder. The checks return nothing; they append to one shared problem list, which is
// sorted by offset at the end. MapBuilder lays out the described regions and classifies the bytes
// between them as fill, stray data or a third image, adding a problem for stray data. Pointers in
// the placed copies refer to the report's entries, so those must be complete first.
constexpr uint64_t kBootMessageEnd = kBootMessageOffset + kBootMessageSize;

// ---- Wording -------------------------------------------------------------

// The first and last byte of a non-empty stretch: "0x00003000-0x00007fff".
std::string byte_range(uint64_t begin, uint64_t end) {
    // `end` is exclusive and the text is inclusive, hence the minus one: 0x3000 and 0x8000 print
    // as 0x00003000-0x00007fff. An empty stretch would print backwards.
    return hex32(begin) + "-" + hex32(end - 1);
}

// Where a word of the record stands in the image.
uint64_t record_field(size_t entry, size_t offset_in_unit) {
    // Entries stand back to back from the start of the record. With units of twelve 32-bit words,
    // 48 bytes, entry 1 begins at 0x2000 + 0x30 = 0x2030.
    return kBootMessageOffset + entry * kParamUnitSize + offset_in_unit;
}

// The record's names of one slot's words.
struct SlotNames {
    const char* check;
    const char* addr;
    const char* length;
};

// Anything other than 'A' is taken as the B slot, the same choice read_copy makes, so a copy's
// words and the names printed for them agree.
SlotNames slot_names(char slot) {
    if (slot == 'A') return {"ACheck", "AAddr", "ALen"};
    return {"BCheck", "BAddr", "BLen"};
}

std::string copy_label(size_t entry, char slot) {
    return entry_label(entry) + " " + slot + " copy";
}

// ---- Reading the bytes ---------------------------------------------------
// Every look at the image goes through a ByteSource one window at a time, so
// that an image of any size is read in bounded memory.

// Calls `visit(window, offset, length)` for [begin, end) in windows, front to
// back, until it returns false.
template <typename Visit>
void for_each_window(ByteSource& bytes, uint64_t begin, uint64_t end, Visit visit) {
    while (begin < end) {
        // The last window is shortened to what is left, so a view does not reach past `end`. The
        // minimum is taken in 64 bits before the cast, which keeps a long range from being
        // truncated where size_t is narrower.
        const size_t length = static_cast<size_t>(std::min<uint64_t>(end - begin, ByteSource::kLargestView));
        if (!visit(bytes.view(begin, length), begin, length)) return;
        begin += length;
    }
}

// Feeds the CRC of the windows so far into the next call, so the result does not depend on where
// the windows fall. An empty range reads nothing and gives 0, so a zero-length copy matches a
// stored check of 0.
uint32_t checksum_of(ByteSource& bytes, uint64_t begin, uint64_t end) {
    uint32_t crc = 0;
    for_each_window(bytes, begin, end, [&](const uint8_t* window, uint64_t, size_t length) {
        crc = get_crc32(crc, window, static_cast<uint32_t>(length));
        return true;
    });
    return crc;
}

// Returns the offset of the first byte that is not 0xFF, or `end` when the range has none. Callers
// compare the result with `end` to recognise an erased stretch.
uint64_t first_not_ff(ByteSource& bytes, uint64_t begin, uint64_t end) {
    while (begin < end) {
        begin = std::min(end, bytes.erased_until(begin));  // what the source knows is erased is not read
        const size_t length = static_cast<size_t>(std::min<uint64_t>(end - begin, ByteSource::kLargestView));
        // The erased stretch may reach `end`, which leaves nothing to view.
        if (length == 0) break;
        const uint8_t* window = bytes.view(begin, length);
        for (size_t i = 0; i < length; ++i)
            if (window[i] != 0xFF) return begin + i;
        begin += length;
    }
    return end;
}

// One past the last byte that is not 0xFF, or `begin` when there is none.
uint64_t end_of_data(ByteSource& bytes, uint64_t begin, uint64_t end) {
    // Walks backwards from `end`, so it stops at the first window that holds data and a long
    // erased tail costs no look at what lies before it.
    while (end > begin) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(end - begin, ByteSource::kLargestView));
        // Only when the source reports erasure from the window's start up to `end` or beyond can
        // the window be skipped. A shorter erased stretch proves nothing about its tail, so the
        // bytes are read.
        if (bytes.erased_until(end - length) < end) {  // else the source knows the window is erased
            const uint8_t* window = bytes.view(end - length, length);
            for (size_t i = length; i > 0; --i)
                if (window[i - 1] != 0xFF) return end - length + i;
        }
        end -= length;
    }
    return begin;
}

// Counts single bytes rather than the length of the stretch, since 0xFF bytes may lie among the
// stray ones. stray_bytes uses the count to choose its wording.
uint64_t count_not_ff(ByteSource& bytes, uint64_t begin, uint64_t end) {
    uint64_t count = 0;
    for (uint64_t at = begin; at < end;) {
        at = std::min(end, bytes.erased_until(at));
        const size_t length = static_cast<size_t>(std::min<uint64_t>(end - at, ByteSource::kLargestView));
        // When the erased stretch reaches `end`, the length is 0: no view is asked for, the null
        // pointer is not read, and the loop ends because `at` equals `end`.
        const uint8_t* window = length ? bytes.view(at, length) : nullptr;
        for (size_t i = 0; i < length; ++i) count += window[i] != 0xFF;
        at += length;
    }
    return count;
}

// ---- Decoding ------------------------------------------------------------

bool unit_is_empty(const PARAM_UNIT& u) {
    // The reserved words count too. An entry whose one nonzero word is in RESERVED0 is therefore
    // not empty, and check_record still gets to report that word.
    return u.Status == 0 && u.SoftVer == 0 && u.ACheck == 0 && u.AAddr == 0 && u.ALen == 0 &&
           u.BCheck == 0 && u.BAddr == 0 && u.BLen == 0 && u.ALoadAddr == 0 && u.BLoadAddr == 0 &&
           u.RESERVED0[0] == 0 && u.RESERVED0[1] == 0;
}

// Gathers one slot's words under common names, so that later checks need not tell A from B, and
// recomputes the checksum when the bytes are in the file. It runs for undescribed slots as well:
// with address and length 0 the checksum covers nothing and comes out as 0.
ProgramCopy read_copy(const PARAM_UNIT& u, char slot, ByteSource& bytes) {
    ProgramCopy copy;
    copy.slot = slot;
    if (slot == 'A') {
        copy.check.stored = u.ACheck;
        copy.addr = u.AAddr;
        copy.length = u.ALen;
        copy.load_address = u.ALoadAddr;
    } else {
        copy.check.stored = u.BCheck;
        copy.addr = u.BAddr;
        copy.length = u.BLen;
        copy.load_address = u.BLoadAddr;
    }
    // Status and the reserved words belong to the entry, not to a slot, so they do not make a copy
    // described. An entry can thus be non-empty and still place no copy.
    copy.described = copy.check.stored != 0 || copy.addr != 0 || copy.length != 0 || copy.load_address != 0;
    copy.xip = is_xip_address(copy.load_address);
    copy.sectors = sectors_for(copy.length);
    // In 64 bits: addr + length may pass 0xFFFFFFFF, and neither may be trusted.
    if (uint64_t{copy.addr} + copy.length <= bytes.size()) {
        // Left false when the stored bytes run past the file, so valid() is false then too.
        // check_copy tests computable first and reports the overrun instead of a mismatch. An
        // example of the wrap: address 0xFFFFF000 plus length 0x2000 would be 0x1000 in 32 bits
        // and seem to fit.
        copy.check.computable = true;
        copy.check.computed = checksum_of(bytes, copy.addr, uint64_t{copy.addr} + copy.length);
    }
    return copy;
}

// A copy that the record places in the image, with its extent in 64 bits.
struct PlacedCopy {
    // The copy is pointed to, not owned: it lives in an EntryReport inside the vector given to
    // placed_copies, which must outlive this and not grow meanwhile.
    size_t entry;
    const ProgramCopy* copy;
    uint64_t begin;
    uint64_t end;         // after its last stored byte
    uint64_t sector_end;  // after its last sector
};

// Flattens the entries into a list in entry order, A before B, leaving out slots with nothing in
// them. Nothing is checked here, so a placed copy may overlap another, start before 0x3000 or lie
// past the end of the file.
std::vector<PlacedCopy> placed_copies(const std::vector<EntryReport>& entries) {
    std::vector<PlacedCopy> placed;
    for (const EntryReport& entry : entries) {
        if (entry.empty) continue;
        for (const ProgramCopy* copy : {&entry.a, &entry.b}) {
            if (!copy->described) continue;
            const uint64_t begin = copy->addr;
            // `end` and `sector_end` differ by the unused tail of the last sector. A copy at
            // 0x3000 with 0x1200 bytes in two sectors ends at 0x4200, and its sectors end at
            // 0x5000.
            placed.push_back({entry.index, copy, begin, begin + copy->length,
                              begin + uint64_t{copy->sectors} * kSectorSize});
        }
    }
    return placed;
}

// ---- Checks on the record ------------------------------------------------

void check_record(const ImageReport& report, std::vector<Problem>& problems) {
    if (!report.param_crc.valid())
        problems.push_back({kBootMessageOffset,
                            "boot message: ParamCrc32 " + hex32(report.param_crc.stored) + " does not match bytes " +
                                byte_range(kBootMessageOffset, kBootMessageOffset + kSealedLength) +
                                ", which give " + hex32(report.param_crc.computed)});
    for (size_t i = 0; i < 3; ++i)
        if (report.record.RESERVED1[i] != 0)
            problems.push_back({kBootMessageOffset + offsetof(sBOOT_MESSAGE, RESERVED1) + 4 * i,
                                "boot message: RESERVED1[" + std::to_string(i) + "] is " +
                                    hex32(report.record.RESERVED1[i]) + ", not 0"});

    // Entry 0 is held to a stricter rule than the rest: it must be filled in, and its A slot must
    // stand at 0x3000. An entry 0 that uses its B slot alone has AAddr 0 and is reported as well.
    const EntryReport& app1 = report.entries[0];
    if (app1.empty)
        problems.push_back({kBootMessageOffset, entry_label(0) + " is empty: the boot message describes no program"});
    else if (app1.unit.AAddr != kApp1Offset)
        problems.push_back({record_field(0, offsetof(PARAM_UNIT, AAddr)),
                            entry_label(0) + ": AAddr is " + hex32(app1.unit.AAddr) + ", but APP1 stands at " +
                                hex32(kApp1Offset)});

    // Programs that are all marked invalid: the image boots nothing.
    const EntryReport* first_described = nullptr;
    // Starts true and is cleared by the first non-empty entry with another Status. With no such
    // entries it stays true, which is why first_described is tested with it: an empty record is
    // reported above as having no program, not as having invalid ones.
    bool every_invalid = true;
    for (const EntryReport& entry : report.entries) {
        if (entry.empty) continue;
        if (!first_described) first_described = &entry;
        every_invalid = every_invalid && entry.unit.Status == eInvalidStat;
    }
    if (first_described && every_invalid)
        problems.push_back({record_field(first_described->index, offsetof(PARAM_UNIT, Status)),
                            "boot message: every program's Status is 0 (eInvalidStat): no program will boot"});

    for (const EntryReport& entry : report.entries) {
        if (entry.empty) continue;
        // status_name doubles as the range test: a null result means the value has no name.
        if (!status_name(entry.unit.Status))
            problems.push_back({record_field(entry.index, offsetof(PARAM_UNIT, Status)),
                                entry_label(entry.index) + ": Status " + hex32(entry.unit.Status) +
                                    " is not a STATUS_T value (0 to 6)"});
        for (size_t i = 0; i < 2; ++i)
            if (entry.unit.RESERVED0[i] != 0)
                problems.push_back({record_field(entry.index, offsetof(PARAM_UNIT, RESERVED0) + 4 * i),
                                    entry_label(entry.index) + ": RESERVED0[" + std::to_string(i) + "] is " +
                                        hex32(entry.unit.RESERVED0[i]) + ", not 0"});
    }
}

// ---- Checks on each program copy -----------------------------------------

void check_copy(const PlacedCopy& placed, uint64_t size, std::vector<Problem>& problems) {
    // The tests are independent except for the two on the file's end, so one misplaced copy can
    // give several problems. `size` is the file's size, against which the copy's 64-bit extents
    // are compared.
    const ProgramCopy& copy = *placed.copy;
    const std::string label = copy_label(placed.entry, copy.slot);
    const SlotNames names = slot_names(copy.slot);

    if (placed.begin < kApp1Offset)
        problems.push_back({placed.begin, label + " at " + hex32(placed.begin) + " starts before " +
                                              hex32(kApp1Offset) + ", where the programs begin"});
    if (placed.begin % kSectorSize != 0)
        problems.push_back({placed.begin, label + " at " + hex32(placed.begin) +
                                              " does not start on a sector (a multiple of 0x1000)"});
    // An XIP copy runs from where it is stored, so its load address less the XIP base must equal
    // its image offset. A copy with another kind of load address is not held to this.
    if (copy.xip && placed.begin != copy.load_address - uint64_t{kXipBase})
        problems.push_back({placed.begin, label + " at " + hex32(placed.begin) + ": its XIP load address " +
                                              hex32(copy.load_address) + " puts it at " +
                                              hex32(copy.load_address - uint64_t{kXipBase})});

    // Reports at most one of two cases. In a file of 0x4800 bytes, a copy at 0x3000 with 0x1200
    // bytes ends at 0x4200 and can be checked, but its sectors end at 0x5000, so the second case
    // applies. With 0x2000 bytes it would end at 0x5000 itself, and the first would.
    if (placed.end > size) {
        problems.push_back({placed.begin, label + " (" + byte_range(placed.begin, placed.end) +
                                              ") runs past the end of the file at " + hex32(size) + "; " +
                                              names.check + " cannot be checked"});
    } else if (placed.sector_end > size) {
        problems.push_back({size, "the last sector of " + label + " ends at " + hex32(placed.sector_end) +
                                      ", past the end of the file at " + hex32(size)});
    }
    if (copy.check.computable && !copy.check.valid())
        problems.push_back({placed.begin, label + " at " + hex32(placed.begin) + ": " + names.check + " " +
                                              hex32(copy.check.stored) + " does not match its " +
                                              count_of(copy.length, "byte") + ", which give " +
                                              hex32(copy.check.computed)});
}

// Two copies may not share a sector. Copies that run past the end of the
// file are reported as such already, and are left out here.
void check_overlaps(const std::vector<PlacedCopy>& placed, uint64_t size, std::vector<Problem>& problems) {
    // Compares each pair once, the later copy named first in the message.
    for (size_t j = 0; j < placed.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            const PlacedCopy& a = placed[i];
            const PlacedCopy& b = placed[j];
            if (a.end > size || b.end > size) continue;
            const uint64_t from = std::max(a.begin, b.begin);
            // The shared part runs from the later start to the earlier sector end, and is empty
            // when the start is not below that end. Sectors 0x3000 to 0x5000 overlap a copy
            // starting at 0x4000 but not one starting at 0x5000.
            if (from >= std::min(a.sector_end, b.sector_end)) continue;
            problems.push_back({from, copy_label(b.entry, b.copy->slot) + " (sectors " +
                                          byte_range(b.begin, b.sector_end) + ") overlaps " +
                                          copy_label(a.entry, a.copy->slot) + " (sectors " +
                                          byte_range(a.begin, a.sector_end) + ")"});
        }
    }
}

// ---- The map -------------------------------------------------------------

Region plain_region(RegionKind kind, uint64_t offset, uint64_t length) {
    // Leaves the Program-only fields at their defaults; described_regions fills them in for
    // programs.
    Region region;
    region.kind = kind;
    region.offset = offset;
    region.length = length;
    return region;
}

// Builds the map: the described regions in file order, and every stretch
// between them split into 0xFF fill and data.
class MapBuilder {
public:
    // Keeps references to the source and the copies, so both must outlive the builder. The
    // boundaries prepared here are what let add_piece judge a whole piece by where it begins.
    MapBuilder(ByteSource& bytes, const std::vector<PlacedCopy>& placed)
        : bytes_(bytes), size_(bytes.size()), placed_(placed) {
        // The third image's area: after the last sector of every copy that
        // starts inside the file.
        third_start_ = kApp1Offset;
        // A copy said to start beyond the file is ignored; its bogus address would otherwise push
        // the area past the end and turn a real third image into stray data.
        for (const PlacedCopy& copy : placed_)
            if (copy.begin <= size_) third_start_ = std::max(third_start_, copy.sector_end);
        // With one copy at 0x3000 of 0x1200 bytes in two sectors, the list becomes 0x2000, 0x2100,
        // 0x3000, 0x5000 and then 0x4200. The copy's sector end equals third_start_, so it is not
        // added twice.
        boundaries_ = {kBootMessageOffset, kBootMessageEnd, kApp1Offset, third_start_};
        for (const PlacedCopy& copy : placed_) {
            if (copy.end < third_start_) boundaries_.push_back(copy.end);
            if (copy.sector_end < third_start_) boundaries_.push_back(copy.sector_end);
        }
        // add_gap moves forward through this list once, so it must be ascending. Duplicates are
        // harmless, as a boundary at or before the current start is skipped.
        std::sort(boundaries_.begin(), boundaries_.end());
    }

    // Walks the regions by offset and passes the space before each to add_gap. It moves the
    // finished map out of the builder, so it is meant to be called once.
    std::vector<Region> build(std::vector<Region> described, std::vector<Problem>& problems) {
        std::stable_sort(described.begin(), described.end(),
                         [](const Region& a, const Region& b) { return a.offset < b.offset; });
        uint64_t cursor = 0;
        for (const Region& region : described) {
            // A program may be placed beyond the file, so the gap before it is cut at the file's
            // end. If the cursor is already past that, begin exceeds end and add_gap does nothing.
            if (region.offset > cursor) add_gap(cursor, std::min(region.offset, size_), problems);
            add(region);
            // Taking the maximum keeps the cursor from moving back when a region lies inside an
            // earlier one, which would map the same bytes again as a gap.
            cursor = std::max(cursor, region.offset + region.length);
        }
        if (cursor < size_) add_gap(cursor, size_, problems);
        return std::move(regions_);
    }

private:
    void add(const Region& region) {
        // Lets add_piece and described_regions hand over empty stretches without testing them. A
        // zero-length program stays, because the record describes it.
        if (region.length == 0 && region.kind != RegionKind::Program) return;
        // Fill runs join, except at the end of a program's last sector: the
        // rest of that sector and the fill sectors after it are told apart.
        if (region.kind == RegionKind::Fill && !regions_.empty() && regions_.back().kind == RegionKind::Fill &&
            regions_.back().offset + regions_.back().length == region.offset && !ends_a_copy(region.offset)) {
            regions_.back().length += region.length;
            return;
        }
        regions_.push_back(region);
    }

    // Keeps fill runs apart at a sector end: for a copy ending at 0x4200 with sectors to 0x5000,
    // erased bytes up to 0x6000 give two Fill regions, 0x4200 to 0x5000 and 0x5000 to 0x6000.
    bool ends_a_copy(uint64_t offset) const {
        for (const PlacedCopy& copy : placed_)
            if (copy.sector_end == offset) return true;
        return false;
    }

    void add_gap(uint64_t begin, uint64_t end, std::vector<Problem>& problems) {
        // Cuts the gap at the boundaries strictly inside it. A gap from 0x4200 to 0x6000 with a
        // boundary at 0x5000 becomes two pieces, and the second may hold a third image while the
        // first must be 0xFF.
        for (uint64_t boundary : boundaries_) {
            if (boundary <= begin || boundary >= end) continue;
            add_piece(begin, boundary, problems);
            begin = boundary;
        }
        if (begin < end) add_piece(begin, end, problems);
    }

    // A piece lies within one area of the layout: either 0xFF is required
    // there, or it is the third image's area.
    void add_piece(uint64_t begin, uint64_t end, std::vector<Problem>& problems) {
        const uint64_t first = first_not_ff(bytes_, begin, end);
        if (first == end) {
            add(plain_region(RegionKind::Fill, begin, end - begin));
            return;
        }
        // Searching from `first` is enough, and since that byte is not 0xFF the result is at least
        // first + 1. Any 0xFF bytes between the two stay part of the data region.
        const uint64_t data_end = end_of_data(bytes_, first, end);
        uint64_t data_begin = first;
        RegionKind kind = RegionKind::StrayData;
        if (begin >= third_start_) {
            // The third image starts on a sector; leading 0xFF bytes of that
            // sector are its own.
            kind = RegionKind::ThirdImage;
            // If the area starts at 0x5000 and the first data byte is at 0x6010, the region begins
            // at 0x6000 and 0x5000 to 0x6000 is fill. The maximum keeps it from reaching back
            // before the piece.
            data_begin = std::max(begin, first - first % kSectorSize);
        } else {
            problems.push_back({first, stray_bytes(first, data_end) + " in " + area_name(begin, end) +
                                           ", which must be 0xFF"});
        }
        // These three cover the piece exactly, in file order; empty ones are dropped by add.
        add(plain_region(RegionKind::Fill, begin, data_begin - begin));
        add(plain_region(kind, data_begin, data_end - data_begin));
        add(plain_region(RegionKind::Fill, data_end, end - data_end));
    }

    // "byte 0x12 at 0x00002f00" or "37 bytes other than 0xFF at 0x00002f00-0x00002f80".
    std::string stray_bytes(uint64_t first, uint64_t end) {
        const uint64_t count = count_not_ff(bytes_, first, end);
        // `first` is itself not 0xFF, so a count of 1 means it is the stray byte and its value can
        // be shown.
        if (count == 1) return "byte " + hex8(*bytes_.view(first, 1)) + " at " + hex32(first);
        return count_of(count, "byte") + " other than 0xFF at " + byte_range(first, end);
    }

    std::string area_name(uint64_t begin, uint64_t end) const {
        if (begin < kApp1Offset) return "the gap between the boot message and " + hex32(kApp1Offset);
        // Matching on begin == copy.end works because copy ends are boundaries, so the rest of a
        // last sector normally comes as a piece of its own.
        for (const PlacedCopy& copy : placed_)
            if (begin == copy.end && end <= copy.sector_end)
                return "the rest of the last sector of " + copy_label(copy.entry, copy.copy->slot);
        return "the fill between programs";
    }

    ByteSource& bytes_;
    uint64_t size_;
    const std::vector<PlacedCopy>& placed_;
    uint64_t third_start_;
    std::vector<uint64_t> boundaries_;
    std::vector<Region> regions_;
};

std::vector<Region> described_regions(ByteSource& bytes, const std::vector<PlacedCopy>& placed) {
    const uint64_t size = bytes.size();
    std::vector<Region> described;
    // The returned end offset is used as the length below, which holds because boot2 starts at
    // byte 0 of the image.
    const uint64_t boot2_used = end_of_data(bytes, kBoot2Offset, std::min<uint64_t>(size, kBoot2Room));
    described.push_back(plain_region(RegionKind::Boot2, kBoot2Offset, boot2_used));
    if (size > kBootMessageOffset)
        described.push_back(plain_region(RegionKind::BootMessage, kBootMessageOffset,
                                         std::min(size, kBootMessageEnd) - kBootMessageOffset));
    // Lengths are taken from the record unclipped, so a region may pass the end of the file.
    // Copies come in entry order here; MapBuilder::build sorts them.
    for (const PlacedCopy& copy : placed) {
        Region region = plain_region(RegionKind::Program, copy.begin, copy.end - copy.begin);
        region.entry = copy.entry;
        region.slot = copy.copy->slot;
        region.sectors = copy.copy->sectors;
        region.xip = copy.copy->xip;
        region.load_address = copy.copy->load_address;
        described.push_back(region);
    }
    return described;
}

void check_size(uint64_t size, std::vector<Problem>& problems) {
    // The packer ends the file with the last sector it uses, so a file cut
    // short after the last program still shows.
    if (size >= kApp1Offset) {
        // A file of 0x3800 bytes leaves 0x800 over and is reported at offset 0x3800, its end.
        if (size % kSectorSize != 0)
            problems.push_back({size, "the file has " + hex32(size) +
                                          " bytes, not a whole number of sectors (multiples of 0x1000)"});
        return;
    }
    if (size == 0)
        problems.push_back({0, "the file is empty; a download image has at least " + hex32(kApp1Offset) + " bytes"});
    else if (size < kBootMessageEnd)
        problems.push_back({size, "the file has " + hex32(size) + " bytes and ends before the end of the boot message at " +
                                      hex32(kBootMessageEnd) + "; a download image has at least " +
                                      hex32(kApp1Offset) + " bytes"});
    else
        problems.push_back({size, "the file has " + hex32(size) + " bytes; a download image has at least " +
                                      hex32(kApp1Offset) + " bytes"});
}

}  // namespace

// A null result means the entry has no name of its own, and entry_label then prints the number
// alone.
const char* program_name(size_t entry_index) {
    if (entry_index == 0) return "APP1";
    if (entry_index == 1) return "APP2";
    return nullptr;
}

std::string entry_label(size_t entry_index) {
    std::string label = "entry " + std::to_string(entry_index);
    if (const char* name = program_name(entry_index)) label += std::string(" (") + name + ")";
    return label;
}

ImageReport inspect_image(ByteSource& bytes) {
    const uint64_t size = bytes.size();
    ImageReport report;
    report.file_size = size;
    std::vector<Problem> problems;
    check_size(size, problems);

    // In a shorter file the record keeps its zeros, so the entries below come out empty and no
    // copy is placed, yet the map is still built from what bytes there are.
    report.has_boot_message = size >= kBootMessageEnd;
    if (report.has_boot_message) {
        report.record = parse_boot_message(bytes.view(kBootMessageOffset, kBootMessageSize));
        report.param_crc.stored = report.record.ParamCrc32;
        report.param_crc.computed = boot_message_checksum(report.record);
        report.param_crc.computable = true;
    }
    // Entries are added for empty units too, so a position in the vector equals the entry's index,
    // which check_record relies on for entry 0.
    for (size_t n = 0; n < kParamUnitCount; ++n) {
        EntryReport entry;
        entry.index = n;
        entry.unit = report.record.ParamUnit[n];
        entry.empty = unit_is_empty(entry.unit);
        entry.a = read_copy(entry.unit, 'A', bytes);
        entry.b = read_copy(entry.unit, 'B', bytes);
        report.entries.push_back(entry);
    }

    // Taken after the last push_back, because growing the vector would move the entries these
    // pointers refer to.
    const std::vector<PlacedCopy> placed = placed_copies(report.entries);
    if (report.has_boot_message) {
        check_record(report, problems);
        for (const PlacedCopy& copy : placed) check_copy(copy, size, problems);
        check_overlaps(placed, size, problems);
    }
    // Comes after the record checks and may still add problems for stray bytes, so the sort has to
    // follow it.
    report.regions = MapBuilder(bytes, placed).build(described_regions(bytes, placed), problems);

    // A stable sort keeps problems at one offset in the order the checks found them, such as a
    // copy's misalignment before its checksum mismatch.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
    report.problems = std::move(problems);
    return report;
}

ImageReport inspect_image(const uint8_t* data, size_t size) {
    MemoryBytes bytes(data, size);
    return inspect_image(bytes);
}

}  // namespace vantrel
