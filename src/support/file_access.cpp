// Reading input files for the image: what an input path names and its size,
// and an input read whole into the place the image buffer has for it.
#include "support/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using stat_t = struct _stat64;
int stat_path(const char* path, stat_t* st) {
    return _stat64(path, st);
}
int open_for_reading(const char* path) {
    return _open(path, _O_RDONLY | _O_BINARY);
}
int stat_open(int fd, stat_t* st) {
    return _fstat64(fd, st);
}
int64_t seek_end(int fd) {
    return _lseeki64(fd, 0, SEEK_END);
}
bool rewind_file(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}
long read_some(int fd, uint8_t* buf, size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _read(fd, buf, chunk);
}
void close_file(int fd) {
    _close(fd);
}
bool is_regular(const stat_t& st) {
    return (st.st_mode & _S_IFMT) == _S_IFREG;
}
// The C runtime gives no file identity here: the kind and size tell a change.
void take_identity(const stat_t&, InputFile*) {}
#else
using stat_t = struct stat;
int stat_path(const char* path, stat_t* st) {
    return stat(path, st);
}
// Without blocking: a FIFO that took an input's place must not hold the run.
// A regular file held by a lease (a file server's) refuses such an open
// until the lease is given up; that one is waited for, as a plain open waits.
int open_for_reading(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EWOULDBLOCK) return fd;
    stat_t st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}
int stat_open(int fd, stat_t* st) {
    return fstat(fd, st);
}
int64_t seek_end(int fd) {
    return static_cast<int64_t>(lseek(fd, 0, SEEK_END));
}
bool rewind_file(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}
long read_some(int fd, uint8_t* buf, size_t size) {
    const size_t chunk = size > (size_t{1} << 30) ? (size_t{1} << 30) : size;
    return static_cast<long>(read(fd, buf, chunk));
}
void close_file(int fd) {
    close(fd);
}
bool is_regular(const stat_t& st) {
    return S_ISREG(st.st_mode);
}
void take_identity(const stat_t& st, InputFile* file) {
    file->device = static_cast<uint64_t>(st.st_dev);
    file->inode = static_cast<uint64_t>(st.st_ino);
}
#endif

// The kind, identity and size of an open file, as examine_input records them.
InputFile describe_open_file(int fd) {
    InputFile file;
    stat_t st;
    if (stat_open(fd, &st) != 0) {
        file.kind = InputKind::Unsizable;
        return file;
    }
    if (!is_regular(st)) {
        file.kind = InputKind::NotRegular;
        return file;
    }
    take_identity(st, &file);
    file.size = seek_end(fd);
    if (file.size < 0) {
        file.kind = InputKind::Unsizable;
        file.size = 0;
    } else {
        file.kind = file.size > kLargestInput ? InputKind::TooLarge : InputKind::Readable;
    }
    return file;
}

// Reads until `size` bytes are in or the file ends; the count read.
size_t read_fully(int fd, uint8_t* buf, size_t size, int* error) {
    size_t got = 0;
    *error = 0;
    while (got < size) {
        const long n = read_some(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *error = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

}  // namespace

InputFile examine_input(const char* path) {
    // Looked at before it is opened: opening a device can have effects of
    // its own.
    stat_t st;
    if (stat_path(path, &st) == 0 && !is_regular(st)) {
        InputFile file;
        file.kind = InputKind::NotRegular;
        return file;
    }
    const int fd = open_for_reading(path);
    if (fd < 0) {
        InputFile file;
        file.kind = InputKind::Unopenable;
        file.missing = errno == ENOENT;
        return file;
    }
    const InputFile file = describe_open_file(fd);
    close_file(fd);
    return file;
}

InputChange compare_inputs(const InputFile& before, const InputFile& now) {
    if (before.kind == InputKind::Unopenable) {
        if (now.kind == InputKind::Unopenable) return InputChange::None;
        return before.missing ? InputChange::Appeared : InputChange::BecameOpenable;
    }
    if (now.kind == InputKind::Unopenable) return InputChange::Vanished;
    if (before.kind == InputKind::NotRegular) return InputChange::None;
    if (now.kind == InputKind::NotRegular) return InputChange::NotRegular;
    if (now.device != before.device || now.inode != before.inode) return InputChange::OtherFile;
    if (now.size != before.size) return InputChange::SizeChanged;
    return InputChange::None;
}

ReadResult read_input(const char* path, const InputFile& sized, uint8_t* buf, size_t size) {
    ReadResult result;
    // What is no longer a regular file is not even opened (a device).
    stat_t st;
    if (stat_path(path, &st) == 0 && !is_regular(st)) {
        InputFile now;
        now.kind = InputKind::NotRegular;
        result.change = compare_inputs(sized, now);
        if (result.change != InputChange::None) {
            result.outcome = ReadOutcome::Changed;
            return result;
        }
    }
    const int fd = open_for_reading(path);
    if (fd < 0) {
        result.outcome = ReadOutcome::CannotOpen;
        result.reason = std::strerror(errno);
        return result;
    }
    // The file as it is now must be the one whose size planned the image.
    InputFile now = describe_open_file(fd);
    InputChange change = compare_inputs(sized, now);
    int error = 0;
    if (change == InputChange::None && rewind_file(fd)) {
        result.got = read_fully(fd, buf, size, &error);
        // A file written to while it is read has a new size afterwards.
        const InputFile after = describe_open_file(fd);
        change = compare_inputs(sized, after);
        now = after;
    }
    close_file(fd);
    if (change != InputChange::None) {
        result.outcome = ReadOutcome::Changed;
        result.change = change;
        result.size_now = now.size;
        return result;
    }
    // A failing read, or a file whose contents are shorter than its size
    // (kernel attribute files), would leave a 0xFF hole that the checksums
    // then cover as if it were data.
    if (result.got != size) {
        result.outcome = ReadOutcome::Short;
        if (error != 0) result.reason = std::strerror(error);
        return result;
    }
    result.outcome = ReadOutcome::Read;
    return result;
}

std::string describe_input_change(const ReadResult& result, const InputFile& sized) {
    switch (result.change) {
    case InputChange::None:
        break;
    case InputChange::Appeared:
        return "it did not exist then";
    case InputChange::BecameOpenable:
        return "it could not be opened then";
    case InputChange::Vanished:
        return "it can no longer be opened";
    case InputChange::NotRegular:
        return "it is no longer a regular file";
    case InputChange::OtherFile:
        return "another file stands at the path now";
    case InputChange::SizeChanged:
        return "it had " + std::to_string(sized.size) + " bytes, it has " + std::to_string(result.size_now) + " now";
    }
    return "it changed";
}
