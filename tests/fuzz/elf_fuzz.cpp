// Fuzzes the ELF reader and the input recogniser: any bytes read without a
// crash, a read outside the input or an allocation beyond the span limit, and
// contents that keep the reader's promises.
//
// The input is the file itself. The seeds are small executables, so that the
// fuzzer starts from headers, segments and sections that hang together.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/elf_file.h"
#include "format/firmware_input.h"
#include "fuzz_support.h"

namespace vantrel {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that AddressSanitizer sees any read past the end.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* bytes = file.empty() ? nullptr : file.data();

    const LoadedContents contents = read_elf(bytes, size);
    if (!contents.ok) {
        FUZZ_CHECK(contents.bytes.empty(), "a fault with %zu bytes", contents.bytes.size());
        FUZZ_CHECK(!contents.fault.what.empty(), "a fault without a word");
        FUZZ_CHECK(contents.fault.place == FaultPlace::Offset, "an ELF fault by line");
        FUZZ_CHECK(contents.fault.position <= size, "a fault at 0x%llx in a file of %zu bytes",
                   static_cast<unsigned long long>(contents.fault.position), size);
    } else {
        FUZZ_CHECK(contents.bytes.size() <= kLargestProgramSpan, "%zu bytes", contents.bytes.size());
        FUZZ_CHECK(contents.bytes.capacity() <= kLargestProgramSpan, "%zu bytes allocated", contents.bytes.capacity());
        FUZZ_CHECK(contents.has_address || contents.bytes.empty(), "%zu bytes without an address",
                   contents.bytes.size());
        if (contents.has_address) {
            FUZZ_CHECK(!contents.bytes.empty(), "an address without bytes");
            FUZZ_CHECK(contents.load_address + uint64_t{contents.bytes.size()} <= kAddressSpaceEnd,
                       "0x%08x + %zu bytes pass 4 GiB", contents.load_address, contents.bytes.size());
        }
    }

    // The recogniser: ELF by its magic and nothing else, and a file that
    // claims a format, or is text, is never passed through raw.
    const ConvertedInput input = convert_input(bytes, size);
    const bool magic = size >= 4 && std::memcmp(bytes,
                                                "\x7F"
                                                "ELF",
                                                4) == 0;
    FUZZ_CHECK((input.format == FileFormat::Elf) == magic, "format %s, magic %d", file_format_name(input.format),
               magic);
    if (input.verdict != InputVerdict::Program) {
        FUZZ_CHECK(!input.ok && !magic && input.size() == 0, "text passed on");
    } else if (input.format == FileFormat::Raw) {
        FUZZ_CHECK(input.ok && input.data() == bytes && input.size() == size, "raw bytes changed");
    } else if (magic) {
        FUZZ_CHECK(input.ok == contents.ok && input.converted == contents.bytes, "convert_input and read_elf disagree");
    }

    // A head that calls a file raw is right about the whole file, for short
    // heads, doubling ones and the whole.
    for (size_t head = 0; head < size; head = head < 16 ? head + 1 : head * 2)
        if (raw_from_head(bytes, head, size))
            FUZZ_CHECK(recognise_input(bytes, size).raw(), "a head of %zu bytes called it raw", head);
    FUZZ_CHECK(raw_from_head(bytes, size, size) == recognise_input(bytes, size).raw(),
               "the whole file as its own head");
    return 0;
}

}  // namespace vantrel
