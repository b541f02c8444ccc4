// Whole-file access for the packer: the size of an input, an input read whole
// into its place in the image buffer, and the finished image written out.
#include "support/binfile.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

#include "support/console.h"
#include "support/replace_file.h"

namespace {

constexpr int64_t kLargestInput = INT32_MAX;  // sizes are signed 32-bit counts

#ifdef _WIN32
using stat_t = struct _stat64;
int stat_path(const char* path, stat_t* st) { return _stat64(path, st); }
int stat_open(FILE* f, stat_t* st) { return _fstat64(_fileno(f), st); }
int64_t tell_end(FILE* f) { return _fseeki64(f, 0, SEEK_END) == 0 ? _ftelli64(f) : -1; }
#else
using stat_t = struct stat;
int stat_path(const char* path, stat_t* st) { return stat(path, st); }
int stat_open(FILE* f, stat_t* st) { return fstat(fileno(f), st); }
int64_t tell_end(FILE* f) { return fseeko(f, 0, SEEK_END) == 0 ? static_cast<int64_t>(ftello(f)) : -1; }
#endif

const char kCanNotOpen[] = "\nCan not open the path: %s \n";

}  // namespace

InputFile examine_input(const char* path) {
    // Looked at before it is opened: opening a FIFO would wait for a writer.
    stat_t st;
    const bool named = stat_path(path, &st) == 0;
    if (named && !S_ISREG(st.st_mode)) return {InputKind::NotRegular, 0};
    FILE* f = std::fopen(path, "rb");
    if (!f) return {InputKind::Unopenable, 0};
    InputFile result{InputKind::Readable, 0};
    if (stat_open(f, &st) != 0) {
        result.kind = InputKind::Unsizable;
    } else if (!S_ISREG(st.st_mode)) {
        result.kind = InputKind::NotRegular;
    } else {
        result.size = tell_end(f);
        if (result.size < 0)
            result.kind = InputKind::Unsizable;
        else if (result.size > kLargestInput)
            result.kind = InputKind::TooLarge;
    }
    std::fclose(f);
    return result;
}

int32_t GetBinSize(const char* filename) {
    // One look at the file gives both its size and whether it can be an
    // input at all.
    const InputFile input = examine_input(filename);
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
        std::printf("\nInput is too large (%" PRId64 " bytes, the limit is %" PRId64 "): %s \n",
                    input.size, kLargestInput, filename);
        break;
    }
    end_run(-1);
}

void read_bin(const char* path, uint8_t* buf, int32_t size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf(kCanNotOpen, path);
        end_run(-1);
    }
    const size_t wanted = size > 0 ? static_cast<size_t>(size) : 0;
    const size_t got = std::fread(buf, 1, wanted, f);
    std::fclose(f);
    // A file that shrank since its size was taken, or a failing read, would
    // leave a 0xFF hole that the checksums then cover as if it were data.
    if (got != wanted) {
        std::printf("\nShort read: got %zu of %zu bytes from the path: %s \n", got, wanted, path);
        end_run(-1);
    }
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
