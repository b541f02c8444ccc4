// ELF executables: the loadable contents that `objcopy -O binary` takes from
// them, each placed at its load (physical) address.
#include "format/elf_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// ---- The file format -------------------------------------------------------

constexpr uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};
constexpr size_t kIdentSize = 16;  // e_ident
constexpr size_t kClassAt = 4;     // e_ident[EI_CLASS]
constexpr size_t kDataAt = 5;      // e_ident[EI_DATA]
constexpr size_t kVersionAt = 6;   // e_ident[EI_VERSION]
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kBigEndian = 2;
constexpr uint8_t kCurrentVersion = 1;

constexpr size_t kTypeAt = 16;  // e_type
constexpr uint16_t kTypeRelocatable = 1;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kTypeShared = 3;  // a position-independent executable

constexpr uint32_t kSegmentNull = 0;     // PT_NULL
constexpr uint32_t kSegmentLoad = 1;     // PT_LOAD
constexpr uint32_t kSectionNull = 0;     // SHT_NULL
constexpr uint32_t kSectionNoBits = 8;   // SHT_NOBITS: takes memory, no file bytes
constexpr uint64_t kSectionWrite = 0x1;  // SHF_WRITE: data the program changes as it runs
constexpr uint64_t kSectionAlloc = 0x2;  // SHF_ALLOC: loaded with the program

// When e_phnum is this, section 0's sh_info holds the real count; when e_shnum
// is 0 with a section table, section 0's sh_size does; when e_shstrndx is this,
// section 0's sh_link holds the index.
constexpr uint64_t kExtendedNumber = 0xFFFF;

// Where each field stands in a header, an entry of the program header table
// (a segment) and one of the section header table, for each class. Addresses,
// offsets and sizes are `word` bytes; every other field has its own width.
struct ElfShape {
    const char* name;
    unsigned word;
    size_t header_size;
    size_t phoff_at, shoff_at, phentsize_at, phnum_at, shentsize_at, shnum_at, shstrndx_at;  // 2-byte counts
    size_t segment_size, p_type_at, p_offset_at, p_paddr_at, p_filesz_at, p_memsz_at;        // p_type 4 bytes
    size_t section_size, sh_name_at, sh_type_at, sh_flags_at, sh_addr_at, sh_offset_at, sh_size_at, sh_link_at,
        sh_info_at;  // sh_name, sh_type, sh_link, sh_info 4 bytes
};

// clang-format off
constexpr ElfShape kElf32 = {
    "ELF32", 4, 52,
    /* e_phoff, e_shoff, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx */ 28, 32, 42, 44, 46, 48, 50,
    /* size, p_type, p_offset, p_paddr, p_filesz, p_memsz */                        32, 0, 4, 12, 16, 20,
    /* size, sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link, sh_info */
                                                                                    40, 0, 4, 8, 12, 16, 20, 24, 28,
};

constexpr ElfShape kElf64 = {
    "ELF64", 8, 64,
    /* e_phoff, e_shoff, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx */ 32, 40, 54, 56, 58, 60, 62,
    /* size, p_type, p_offset, p_paddr, p_filesz, p_memsz */                        56, 0, 8, 24, 32, 40,
    /* size, sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link, sh_info */
                                                                                    64, 0, 4, 8, 16, 24, 32, 40, 44,
};
// clang-format on

// ---- Reading -----------------------------------------------------------------

struct ElfView {
    const uint8_t* data;
    uint64_t size;
    const ElfShape& shape;

    // A little-endian field of `width` bytes; the caller has checked that it lies inside the file.
    uint64_t field(uint64_t at, unsigned width) const {
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value |= uint64_t{data[at + i]} << (8 * i);
        return value;
    }
    uint64_t word(uint64_t at) const { return field(at, shape.word); }
    uint64_t half(uint64_t at) const { return field(at, 2); }
    uint64_t quad(uint64_t at) const { return field(at, 4); }
};

// `length` bytes at `offset` lie inside a file of `size` bytes.
bool range_fits(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

// `count` entries of `entry_size` (not 0) bytes at `offset` do.
bool table_fits(uint64_t offset, uint64_t count, uint64_t entry_size, uint64_t size) {
    return count == 0 || (offset <= size && count <= (size - offset) / entry_size);
}

std::string bytes_at(uint64_t length, uint64_t offset) {
    return hex32(length) + " bytes at " + hex32(offset);
}

std::string past_the_end(uint64_t size) {
    return "past the end of the file (" + hex32(size) + " bytes)";
}

// The tables as the header gives them, extended counts resolved.
struct Tables {
    uint64_t phoff = 0, phentsize = 0, phnum = 0;
    uint64_t shoff = 0, shentsize = 0, shnum = 0;
    uint64_t shstrndx = 0;
    uint64_t segment_at(uint64_t i) const { return phoff + i * phentsize; }
    uint64_t section_at(uint64_t i) const { return shoff + i * shentsize; }
};

// "section 6 (.far)", with the name when the section name table gives one
// that ends inside it.
std::string section_label(const ElfView& elf, const Tables& tables, uint64_t index) {
    std::string label = "section " + std::to_string(index);
    const ElfShape& s = elf.shape;
    if (tables.shstrndx == 0 || tables.shstrndx >= tables.shnum) return label;
    const uint64_t names_at = tables.section_at(tables.shstrndx);
    if (elf.quad(names_at + s.sh_type_at) == kSectionNoBits) return label;
    const uint64_t names = elf.word(names_at + s.sh_offset_at);
    const uint64_t names_size = elf.word(names_at + s.sh_size_at);
    const uint64_t name = elf.quad(tables.section_at(index) + s.sh_name_at);
    if (!range_fits(names, names_size, elf.size) || name >= names_size) return label;
    const char* begin = reinterpret_cast<const char*>(elf.data + names + name);
    const void* end = std::memchr(begin, '\0', names_size - name);
    if (end == nullptr || end == begin) return label;
    return label + " (" + std::string(begin, static_cast<const char*>(end)) + ")";
}

// ---- Finding a section's segment -------------------------------------------

struct LoadSegment {
    uint64_t offset;  // p_offset
    uint64_t end;     // p_offset + p_filesz
    uint64_t paddr;
};

// PT_LOAD segments by file offset, the order of the table kept among equals,
// with the furthest end reached by each and those before it, so that the
// segment holding a stretch of the file is found by one binary search.
struct SegmentIndex {
    std::vector<LoadSegment> segments;
    std::vector<uint64_t> reach;

    void build() {
        std::stable_sort(segments.begin(), segments.end(),
                         [](const LoadSegment& a, const LoadSegment& b) { return a.offset < b.offset; });
        reach.resize(segments.size());
        uint64_t furthest = 0;
        for (size_t i = 0; i < segments.size(); ++i)
            reach[i] = furthest = std::max(furthest, segments[i].end);
    }

    // The segment with the lowest offset whose file bytes hold [offset, end).
    // The first whose reach gets to `end` is the first to end there itself;
    // if it starts after `offset`, every other one that ends there does too.
    const LoadSegment* holding(uint64_t offset, uint64_t end) const {
        const auto it = std::lower_bound(reach.begin(), reach.end(), end);
        if (it == reach.end()) return nullptr;
        const LoadSegment& segment = segments[static_cast<size_t>(it - reach.begin())];
        return segment.offset <= offset ? &segment : nullptr;
    }
};

LoadedContents offset_fault(uint64_t offset, std::string what) {
    return contents_fault(FaultPlace::Offset, offset, std::move(what));
}

// Contents `length` bytes long loaded at `base` + `delta` must end at or
// below the top of the 32-bit address space; `delta + length` is known to fit
// in the file.
bool loads_within_addresses(uint64_t base, uint64_t delta, uint64_t length) {
    return base < kAddressSpaceEnd && delta + length <= kAddressSpaceEnd - base;
}

// base + delta, also when the sum passes 64 bits.
std::string load_address_text(uint64_t base, uint64_t delta) {
    if (delta > UINT64_MAX - base) return hex32(base) + " + " + hex32(delta);
    return hex32(base + delta);
}

std::string load_range(uint64_t address, uint64_t length) {
    return hex32(address) + "-" + hex32(address + length - 1);
}

}  // namespace

bool claims_elf(const uint8_t* data, size_t size) {
    return size >= sizeof kElfMagic && std::memcmp(data, kElfMagic, sizeof kElfMagic) == 0;
}

bool head_may_claim_elf(const uint8_t* head, size_t size) {
    return size == 0 || std::memcmp(head, kElfMagic, std::min(size, sizeof kElfMagic)) == 0;
}

LoadedContents read_elf(const uint8_t* data, size_t size) {
    // ---- Identification and header ----
    if (!claims_elf(data, size)) return offset_fault(0, "not an ELF file: it does not start with 7F 45 4C 46");
    if (size < kIdentSize) return offset_fault(size, "the file ends inside the 16-byte ELF identification");
    const uint8_t elf_class = data[kClassAt];
    if (elf_class != kClass32 && elf_class != kClass64)
        return offset_fault(kClassAt,
                            "unsupported ELF class " + std::to_string(elf_class) + " (1 is 32-bit, 2 is 64-bit)");
    if (data[kDataAt] == kBigEndian)
        return offset_fault(kDataAt, "a big-endian ELF file; this device's programs are little-endian");
    if (data[kDataAt] != kLittleEndian)
        return offset_fault(kDataAt, "unknown ELF data encoding " + std::to_string(data[kDataAt]));
    if (data[kVersionAt] != kCurrentVersion)
        return offset_fault(kVersionAt, "unknown ELF version " + std::to_string(data[kVersionAt]));

    const ElfShape& s = elf_class == kClass32 ? kElf32 : kElf64;
    const ElfView elf{data, size, s};
    if (size < s.header_size)
        return offset_fault(
            size, "the file ends inside the " + std::to_string(s.header_size) + "-byte " + s.name + " header");
    const uint64_t type = elf.half(kTypeAt);
    if (type == kTypeRelocatable)
        return offset_fault(kTypeAt, "a relocatable object file (ELF type 1): link it into an executable first");
    if (type != kTypeExecutable && type != kTypeShared)
        return offset_fault(kTypeAt, "ELF type " + std::to_string(type) + " is not an executable");

    // ---- The header tables ----
    Tables t;
    t.phoff = elf.word(s.phoff_at);
    t.phentsize = elf.half(s.phentsize_at);
    t.phnum = elf.half(s.phnum_at);
    t.shoff = elf.word(s.shoff_at);
    t.shentsize = elf.half(s.shentsize_at);
    t.shnum = elf.half(s.shnum_at);
    t.shstrndx = elf.half(s.shstrndx_at);
    if (t.shoff == 0) {
        t.shnum = 0;  // no section header table
    } else {
        if (t.shentsize < s.section_size)
            return offset_fault(s.shentsize_at, "section header entries of " + count_of(t.shentsize, "byte") +
                                                    ", smaller than the " + std::to_string(s.section_size) +
                                                    " of an " + s.name + " section header");
        // Section 0 first: it holds the counts that do not fit the header.
        if (!range_fits(t.shoff, s.section_size, size))
            return offset_fault(s.shoff_at,
                                "the section header table at " + hex32(t.shoff) + " starts " + past_the_end(size));
        if (t.shnum == 0) t.shnum = elf.word(t.shoff + s.sh_size_at);
        if (t.phnum == kExtendedNumber) t.phnum = elf.quad(t.shoff + s.sh_info_at);
        if (t.shstrndx == kExtendedNumber) t.shstrndx = elf.quad(t.shoff + s.sh_link_at);
        if (!table_fits(t.shoff, t.shnum, t.shentsize, size))
            return offset_fault(s.shoff_at, "the section header table (" + count_of(t.shnum, "entry", "entries") + " of " +
                                                count_of(t.shentsize, "byte") + " at " + hex32(t.shoff) +
                                                ") runs " + past_the_end(size));
    }
    if (t.phnum != 0) {
        if (t.phentsize < s.segment_size)
            return offset_fault(s.phentsize_at, "program header entries of " + count_of(t.phentsize, "byte") +
                                                    ", smaller than the " + std::to_string(s.segment_size) +
                                                    " of an " + s.name + " program header");
        if (!table_fits(t.phoff, t.phnum, t.phentsize, size))
            return offset_fault(s.phoff_at, "the program header table (" + count_of(t.phnum, "entry", "entries") + " of " +
                                                count_of(t.phentsize, "byte") + " at " + hex32(t.phoff) +
                                                ") runs " + past_the_end(size));
    }

    // ---- Segments ----
    SegmentIndex loads;
    std::vector<LoadPiece> pieces;
    const bool by_sections = t.shnum != 0;
    for (uint64_t i = 0; i < t.phnum; ++i) {
        const uint64_t at = t.segment_at(i);
        const uint64_t p_type = elf.quad(at + s.p_type_at);
        const uint64_t offset = elf.word(at + s.p_offset_at);
        const uint64_t filesz = elf.word(at + s.p_filesz_at);
        const uint64_t memsz = elf.word(at + s.p_memsz_at);
        const uint64_t paddr = elf.word(at + s.p_paddr_at);
        const auto segment_name = [i] { return "segment " + std::to_string(i); };
        if (p_type == kSegmentNull || filesz == 0) continue;
        if (!range_fits(offset, filesz, size))
            return offset_fault(
                at, segment_name() + "'s file bytes (" + bytes_at(filesz, offset) + ") run " + past_the_end(size));
        if (p_type != kSegmentLoad) continue;
        if (filesz > memsz)
            return offset_fault(at, segment_name() + " has more file bytes (" + hex32(filesz) +
                                        ") than memory bytes (" + hex32(memsz) + ")");
        if (by_sections) {
            loads.segments.push_back({offset, offset + filesz, paddr});
        } else {
            if (!loads_within_addresses(paddr, 0, filesz))
                return offset_fault(at, segment_name() + "'s " + hex32(filesz) + " bytes load at " +
                                            hex32(paddr) + ", past 0xffffffff");
            pieces.push_back({paddr, filesz, i, i, offset});
        }
    }

    // ---- Sections ----
    if (by_sections) {
        loads.build();
        for (uint64_t j = 1; j < t.shnum; ++j) {  // section 0 is reserved
            const uint64_t at = t.section_at(j);
            const uint64_t sh_type = elf.quad(at + s.sh_type_at);
            const uint64_t offset = elf.word(at + s.sh_offset_at);
            const uint64_t length = elf.word(at + s.sh_size_at);
            if (sh_type == kSectionNull || sh_type == kSectionNoBits || length == 0) continue;
            if (!range_fits(offset, length, size))
                return offset_fault(at, section_label(elf, t, j) + "'s contents (" + bytes_at(length, offset) +
                                            ") run " + past_the_end(size));
            if ((elf.word(at + s.sh_flags_at) & kSectionAlloc) == 0) continue;
            uint64_t base = elf.word(at + s.sh_addr_at);
            uint64_t delta = 0;
            if (const LoadSegment* segment = loads.holding(offset, offset + length)) {
                base = segment->paddr;
                delta = offset - segment->offset;
            }
            if (!loads_within_addresses(base, delta, length))
                return offset_fault(at, section_label(elf, t, j) + "'s " + hex32(length) + " bytes load at " +
                                            load_address_text(base, delta) + ", past 0xffffffff");
            pieces.push_back({base + delta, length, j, j, offset});
        }
    }
    if (pieces.empty()) {
        LoadedContents nothing;
        nothing.ok = true;
        return nothing;
    }

    // ---- Placing them ----
    const PieceLayout layout = lay_out_pieces(pieces);
    const auto label = [&](const LoadPiece& piece) {
        return by_sections ? section_label(elf, t, piece.first_origin)
                           : "segment " + std::to_string(piece.first_origin);
    };
    const auto header_of = [&](const LoadPiece& piece) {
        return by_sections ? t.section_at(piece.first_origin) : t.segment_at(piece.first_origin);
    };
    if (layout.verdict == PieceVerdict::Overlap)
        return offset_fault(header_of(layout.later), label(layout.later) + " loads at " +
                                                         load_range(layout.later.address, layout.later.length) +
                                                         ", onto bytes of " + label(layout.earlier) + " at " +
                                                         load_range(layout.earlier.address, layout.earlier.length));
    // The usual slip behind a span too wide: initialised data placed in RAM
    // (`> RAM`) with no load address in flash, so that it loads where it
    // runs, far from the code. Its section is named, with the fix.
    if (layout.verdict == PieceVerdict::TooWide && by_sections) {
        const auto in_ram = [&](const LoadPiece& piece) {
            const uint64_t at = t.section_at(piece.first_origin);
            return (elf.word(at + s.sh_flags_at) & kSectionWrite) != 0 &&
                   elf.word(at + s.sh_addr_at) == piece.address;
        };
        const LoadPiece* data_piece = in_ram(layout.later) ? &layout.later : in_ram(layout.earlier) ? &layout.earlier : nullptr;
        if (data_piece) {
            const std::string section = label(*data_piece);
            const size_t open = section.find(" (");
            const std::string name = open == std::string::npos ? section : section.substr(open + 2, section.size() - open - 3);
            LoadedContents fault = offset_fault(
                header_of(*data_piece),
                section + " is data linked to run from " + hex32(data_piece->address) +
                    " with no load address in flash, so the contents spread over " +
                    load_range(layout.low, layout.high - layout.low) + " (from " + label(layout.earlier) + " to " +
                    label(layout.later) + "); give " + name +
                    " a load address in flash in the linker script (> RAM AT > FLASH)");
            fault.fault.linked_wrong = true;
            return fault;
        }
    }
    if (layout.verdict == PieceVerdict::TooWide)
        return offset_fault(header_of(layout.later),
                            "the contents spread over " + load_range(layout.low, layout.high - layout.low) + " (from " +
                                label(layout.earlier) + " to " + label(layout.later) + "), " +
                                count_of(layout.high - layout.low, "byte") + ": more than the " +
                                std::to_string(kLargestProgramSpan >> 20) + " MiB one program may span");

    LoadedContents contents = zeroed_contents(layout);
    if (!contents.ok) return contents;
    for (const LoadPiece& piece : pieces)
        std::memcpy(contents.bytes.data() + (piece.address - layout.low), data + piece.source,
                    static_cast<size_t>(piece.length));
    return contents;
}

}  // namespace vantrel
