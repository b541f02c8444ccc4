// The packer's whole-file access: the size of an input, an input read whole
// into its place in the image buffer, and the finished image written out.
#include "tool/binfile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/file_access.h"
#include "tool/console.h"

namespace vantrel {

namespace {

const char kCanNotOpen[] = "\nCan not open the path: %s \n";
const char kInputChanged[] = "\nInput changed after its size was taken: %s (%s) \n";

// Each input as its size was taken, by path: its read checks that the path
// still names that file, with that size.
std::vector<std::pair<std::string, InputFile>>& sized_inputs() {
    static std::vector<std::pair<std::string, InputFile>> inputs;
    return inputs;
}

void remember_sized(const char* path, const InputFile& input) {
    for (auto& [known, file] : sized_inputs()) {
        if (known == path) {
            file = input;
            return;
        }
    }
    sized_inputs().emplace_back(path, input);
}

InputFile as_sized(const char* path) {
    for (const auto& [known, file] : sized_inputs())
        if (known == path) return file;
    // Never sized: it is taken as it is now.
    return examine_input(path);
}

}  // namespace

int32_t GetBinSize(const char* filename) {
    // One look at the file gives both its size and whether it can be an
    // input at all.
    const InputFile input = examine_input(filename);
    remember_sized(filename, input);
    switch (input.kind) {
    case InputKind::Readable:
        return static_cast<int32_t>(input.size);
    case InputKind::Unopenable:
        return 0;
    case InputKind::NotRegular:
        std::printf("\nInput is not a regular file: %s \n", filename);
        break;
    case InputKind::Unsizable:
        std::printf("\nCan not take the size of the input: %s \n", filename);
        break;
    case InputKind::TooLarge:
        std::printf("\nInput is too large (%" PRId64 " bytes, the limit is %" PRId64 "): %s \n", input.size,
                    kLargestInput, filename);
        break;
    }
    end_run(-1);
}

size_t read_head(const char* path, uint8_t* head, size_t capacity) {
    const InputFile sized = as_sized(path);
    if (sized.kind != InputKind::Readable) return 0;
    const size_t size = static_cast<size_t>(std::min<int64_t>(sized.size, static_cast<int64_t>(capacity)));
    if (size == 0) return 0;
    // Whatever keeps the head from being read is left for the input's own
    // read to report.
    return read_input(path, sized, head, size).outcome == ReadOutcome::Read ? size : 0;
}

void read_bin(const char* path, uint8_t* buf, int32_t size) {
    const size_t wanted = size > 0 ? static_cast<size_t>(size) : 0;
    const InputFile sized = as_sized(path);
    const ReadResult result = read_input(path, sized, buf, wanted);
    switch (result.outcome) {
    case ReadOutcome::Read:
        return;
    case ReadOutcome::CannotOpen:
        std::printf(kCanNotOpen, path);
        break;
    case ReadOutcome::Changed:
        std::printf(kInputChanged, path, describe_input_change(result, sized).c_str());
        break;
    case ReadOutcome::Short:
        std::printf("\nShort read: got %zu of %zu bytes from the path: %s \n", result.got, wanted, path);
        break;
    }
    end_run(-1);
}

void write_bin(const char* path, const uint8_t* buf, int32_t size, WrittenBytes written) {
    const size_t length = size > 0 ? static_cast<size_t>(size) : 0;
    const ReplaceResult result = replace_file_contents(path, buf, length, written);
    switch (result.outcome) {
    case ReplaceOutcome::Written:
        return;
    case ReplaceOutcome::CannotOpen:
        std::printf(kCanNotOpen, path);
        break;
    case ReplaceOutcome::WriteFailed:
        std::printf("\nCan not write the path: %s (%s) \n", path, result.reason.c_str());
        break;
    }
    end_run(-1);
}

}  // namespace vantrel
