// Small little-endian ELF executables built in memory for the reader's tests,
// with field offsets of their own, and where each header landed so that a
// test can damage one field of it.
#include "elf_builder.h"

namespace vantrel {

namespace {

// Rounds up by integer division, so the alignment need not be a power of two but must not be zero.
// With alignment 4, 202 becomes 204 and 204 stays 204.
uint64_t align_up(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// The checked at() throws when a field would fall outside the file, so a wrong offset stops the
// test instead of writing past the buffer. Bits of value above width bytes are dropped, and width
// may be at most 8 because the shift must stay below 64.
void put_le(std::vector<uint8_t>& bytes, uint64_t at, unsigned width, uint64_t value) {
    for (unsigned i = 0; i < width; ++i)
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> byte_run(size_t length, uint8_t first) {
    std::vector<uint8_t> bytes(length);
    // Values wrap after 0xFF, so a run longer than 256 bytes repeats.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

BuiltElf build_elf(const TestElf& elf) {
    const bool w = elf.is64;
    const unsigned word = w ? 8 : 4;
    const uint64_t header_size = w ? 64 : 52;
    BuiltElf built;
    built.phentsize = w ? 56 : 32;
    built.shentsize = w ? 64 : 40;
    // A file without segments has no program header table, which ELF marks with offset 0.
    built.phoff = elf.segments.empty() ? 0 : header_size;

    // Contents, then the section names, then the section headers.
    uint64_t at = header_size + elf.segments.size() * built.phentsize;
    for (const TestSection& section : elf.sections) {
        at = align_up(at, 4);
        built.contents_at.push_back(at);
        // A kNoBits section gets an offset but takes no file space, so the next section can share
        // it: in the 32-bit firmware() file, .bss and .comment are both at 192.
        if (section.type != kNoBits) at += section.contents.size();
    }
    // The leading NUL makes name offset 0 the empty name, which the zeroed null section header
    // refers to.
    std::string names(1, '\0');
    std::vector<uint64_t> name_at;
    for (const TestSection& section : elf.sections) {
        name_at.push_back(names.size());
        names += section.name + '\0';
    }
    const uint64_t names_name = names.size();
    names += std::string(".shstrtab") + '\0';
    const uint64_t names_at = at;
    at += names.size();
    // The two extra entries are the null section in front and .shstrtab at the end.
    const uint64_t section_count = elf.sections.size() + 2;
    built.shoff = elf.section_headers ? align_up(at, 8) : 0;
    // With section headers the file ends exactly where their table ends, so cutting even one byte
    // damages the table. The truncation tests depend on this.
    const uint64_t end = elf.section_headers ? built.shoff + section_count * built.shentsize : at;
    std::vector<uint8_t>& b = built.bytes;
    // Starting from zeros supplies the padding, the null section header and the fields that are
    // not written below.
    b.assign(end, 0);

    // ELF header.
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', uint8_t(w ? 2 : 1), 1, 1};
    for (size_t i = 0; i < sizeof ident; ++i)
        b[i] = ident[i];
    put_le(b, 16, 2, elf.type);
    put_le(b, 18, 2, 40);  // EM_ARM
    put_le(b, 20, 4, 1);
    put_le(b, w ? 32 : 28, word, built.phoff);
    put_le(b, w ? 40 : 32, word, built.shoff);
    put_le(b, w ? 52 : 40, 2, header_size);
    put_le(b, w ? 54 : 42, 2, built.phentsize);
    put_le(b, w ? 56 : 44, 2, elf.segments.size());
    put_le(b, w ? 58 : 46, 2, built.shentsize);
    put_le(b, w ? 60 : 48, 2, elf.section_headers ? section_count : 0);
    put_le(b, w ? 62 : 50, 2, elf.section_headers ? section_count - 1 : 0);

    // Program headers.
    for (size_t i = 0; i < elf.segments.size(); ++i) {
        const TestSegment& segment = elf.segments[i];
        uint64_t offset = 0, filesz = 0;
        if (segment.count > 0) {
            const size_t last = segment.first + segment.count - 1;
            offset = built.contents_at.at(segment.first);
            const TestSection& tail = elf.sections.at(last);
            // The size runs to the end of the last section, including any padding between
            // sections, and a kNoBits tail adds nothing. In the 32-bit firmware() file, segment 0
            // runs from 148 to 156 + 24, giving 32 bytes.
            filesz = built.contents_at[last] + (tail.type == kNoBits ? 0 : tail.contents.size()) - offset;
        }
        const uint64_t h = built.segment_header(i);
        put_le(b, h, 4, segment.type);
        if (w) {
            // ELF64 keeps p_flags at offset 4, so p_offset comes at 8 here but at 4 in ELF32. The
            // flags stay zero in both classes.
            put_le(b, h + 8, 8, offset);
            put_le(b, h + 16, 8, segment.vaddr);
            put_le(b, h + 24, 8, segment.paddr);
            put_le(b, h + 32, 8, filesz);
            put_le(b, h + 40, 8, filesz + segment.extra_memory);
        } else {
            put_le(b, h + 4, 4, offset);
            put_le(b, h + 8, 4, segment.vaddr);
            put_le(b, h + 12, 4, segment.paddr);
            put_le(b, h + 16, 4, filesz);
            put_le(b, h + 20, 4, filesz + segment.extra_memory);
        }
    }

    // Contents and names.
    for (size_t i = 0; i < elf.sections.size(); ++i)
        if (elf.sections[i].type != kNoBits)
            for (size_t k = 0; k < elf.sections[i].contents.size(); ++k)
                b[built.contents_at[i] + k] = elf.sections[i].contents[k];
    for (size_t k = 0; k < names.size(); ++k)
        b[names_at + k] = static_cast<uint8_t>(names[k]);

    // Section headers: name, type, flags, addr, offset, size.
    if (elf.section_headers) {
        const auto section_header = [&](uint64_t index, uint64_t name, uint32_t type, uint64_t flags, uint64_t addr,
                                        uint64_t offset, uint64_t size) {
            // The fields after sh_type are one word wide, so their offsets follow from word:
            // sh_size is at 20 in ELF32 and at 32 in ELF64.
            const uint64_t h = built.shoff + index * built.shentsize;
            put_le(b, h, 4, name);
            put_le(b, h + 4, 4, type);
            put_le(b, h + 8, word, flags);
            put_le(b, h + 8 + word, word, addr);
            put_le(b, h + 8 + 2 * word, word, offset);
            put_le(b, h + 8 + 3 * word, word, size);
        };
        for (size_t i = 0; i < elf.sections.size(); ++i) {
            const TestSection& s = elf.sections[i];
            // Index i + 1 skips the null section. A kNoBits section still records its full size
            // although the file holds none of its bytes.
            section_header(i + 1, name_at[i], s.type, s.flags, s.addr, built.contents_at[i], s.contents.size());
        }
        // This entry must stay last, since e_shstrndx was written as section_count - 1.
        section_header(section_count - 1, names_name, kStrTab, 0, 0, names_at, names.size());
    }
    return built;
}

}  // namespace vantrel
