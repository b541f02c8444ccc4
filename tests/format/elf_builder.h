// Small little-endian ELF executables built in memory for the reader's tests,
// with field offsets of their own, and where each header landed so that a
// test can damage one field of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

constexpr uint32_t kProgBits = 1;  // SHT_PROGBITS
constexpr uint32_t kStrTab = 3;    // SHT_STRTAB
constexpr uint32_t kNoBits = 8;    // SHT_NOBITS
constexpr uint64_t kAlloc = 2;     // SHF_ALLOC
constexpr uint32_t kLoad = 1;      // PT_LOAD
constexpr uint32_t kNote = 4;      // PT_NOTE

struct TestSection {
    std::string name;
    uint32_t type = kProgBits;
    uint64_t flags = kAlloc;
    uint64_t addr = 0;
    std::vector<uint8_t> contents;  // for kNoBits only the size counts
};

struct TestSegment {
    uint32_t type = kLoad;
    uint64_t paddr = 0;
    uint64_t vaddr = 0;
    // Its file bytes run from the start of sections[first] to the end of
    // sections[first + count - 1] (indices into TestElf::sections).
    size_t first = 0;
    size_t count = 0;
    uint64_t extra_memory = 0;  // p_memsz - p_filesz
};

struct TestElf {
    bool is64 = false;
    uint16_t type = 2;                  // ET_EXEC
    std::vector<TestSection> sections;  // the null section 0 goes in front, .shstrtab after
    std::vector<TestSegment> segments;
    bool section_headers = true;
};

struct BuiltElf {
    std::vector<uint8_t> bytes;
    uint64_t phoff = 0;
    uint64_t shoff = 0;
    uint64_t phentsize = 0;
    uint64_t shentsize = 0;
    std::vector<uint64_t> contents_at;  // file offset of each of TestElf::sections

    uint64_t segment_header(size_t index) const { return phoff + index * phentsize; }
    // TestElf::sections[i] is section i + 1 in the table.
    uint64_t section_header(size_t index) const { return shoff + index * shentsize; }
};

BuiltElf build_elf(const TestElf& elf);

// Stores `value` little-endian in `width` bytes at `at`.
void put_le(std::vector<uint8_t>& bytes, uint64_t at, unsigned width, uint64_t value);

std::vector<uint8_t> byte_run(size_t length, uint8_t first);  // first, first+1, ...

}  // namespace vantrel
