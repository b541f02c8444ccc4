// Reading input files for the image: what an input path names and its size,
// and an input read whole into the place the image buffer has for it.
#include "support/file_access.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

#ifdef _WIN32
using stat_t = struct _stat64;
int stat_path(const char* path, stat_t* st) {
    return _stat64(path, st);
}
int stat_open(FILE* f, stat_t* st) {
    return _fstat64(_fileno(f), st);
}
int64_t tell_end(FILE* f) {
    return _fseeki64(f, 0, SEEK_END) == 0 ? _ftelli64(f) : -1;
}
#else
using stat_t = struct stat;
int stat_path(const char* path, stat_t* st) {
    return stat(path, st);
}
int stat_open(FILE* f, stat_t* st) {
    return fstat(fileno(f), st);
}
int64_t tell_end(FILE* f) {
    return fseeko(f, 0, SEEK_END) == 0 ? static_cast<int64_t>(ftello(f)) : -1;
}
#endif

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

ReadResult read_input(const char* path, uint8_t* buf, size_t size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return {ReadOutcome::CannotOpen, 0, std::strerror(errno)};
    const size_t got = std::fread(buf, 1, size, f);
    std::fclose(f);
    // A file that shrank since its size was taken, or a failing read, would
    // leave a 0xFF hole that the checksums then cover as if it were data.
    if (got != size) return {ReadOutcome::Short, got, std::string()};
    return {ReadOutcome::Read, got, std::string()};
}

WholeFile read_whole_file(const char* path, int64_t largest, const char* what) {
    WholeFile file;
    const InputFile input = examine_input(path);
    switch (input.kind) {
    case InputKind::Readable:
        break;
    case InputKind::Unopenable: {
        // Open it once more for the reason.
        FILE* f = std::fopen(path, "rb");
        file.error = std::string("cannot open it: ") + (f ? "it vanished" : std::strerror(errno));
        if (f) std::fclose(f);
        return file;
    }
    case InputKind::NotRegular:
        file.error = "it is not a regular file";
        return file;
    case InputKind::Unsizable:
        file.error = "cannot take its size";
        return file;
    case InputKind::TooLarge:
        break;
    }
    if (input.size > largest) {
        file.error =
            "it has " + std::to_string(input.size) + " bytes; " + what + " has at most " + std::to_string(largest);
        return file;
    }

    FILE* f = std::fopen(path, "rb");
    if (!f) {
        file.error = std::string("cannot open it: ") + std::strerror(errno);
        return file;
    }
    file.bytes.resize(static_cast<size_t>(input.size));
    const size_t got = std::fread(file.bytes.data(), 1, file.bytes.size(), f);
    // One byte more would mean the file grew while we read it.
    const bool at_end = std::fgetc(f) == EOF && !std::ferror(f);
    std::fclose(f);
    if (got != file.bytes.size() || !at_end) {
        file.error = "its " + std::to_string(input.size) + " bytes could not be read whole";
        file.bytes.clear();
        return file;
    }
    file.read = true;
    return file;
}
