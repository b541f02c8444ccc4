// Reading input files for the image: what an input path names and its size,
// and an input read whole into the place the image buffer has for it.
#include "support/file_access.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "support/file_system.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vantrel {

namespace {

using file_system::close_file;
using file_system::is_regular;
using file_system::stat_path;
using file_system::stat_t;

// Without blocking: a FIFO that took an input's place must not hold the run.
// A regular file held by a lease (a file server's) refuses such an open
// until the lease is given up; that one is waited for, as a plain open waits.
int open_input(const char* path) {
    const int fd = file_system::open_for_reading(path);
#ifndef _WIN32
    if (fd >= 0 || errno != EWOULDBLOCK) return fd;
    stat_t st;
    if (stat_path(path, &st) != 0 || !is_regular(st)) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
#else
    return fd;
#endif
}

// The kind, identity and size of an open file, as examine_input records them.
InputFile describe_open_file(int fd) {
    InputFile file;
    stat_t st;
    if (file_system::stat_open(fd, &st) != 0) {
        file.kind = InputKind::Unsizable;
        return file;
    }
    if (!is_regular(st)) {
        file.kind = InputKind::NotRegular;
        return file;
    }
    // Where the platform's stat gives no identity both stay 0.
    const FileIdentity identity = file_system::identity_of(st);
    file.device = identity.device;
    file.inode = identity.inode;
    file.size = file_system::seek_end(fd);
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
        const long n = file_system::read_some(fd, buf + got, size - got);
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
    const int fd = open_input(path);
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
    const int fd = open_input(path);
    if (fd < 0) {
        result.outcome = ReadOutcome::CannotOpen;
        result.reason = std::strerror(errno);
        return result;
    }
    // The file as it is now must be the one whose size planned the image.
    InputFile now = describe_open_file(fd);
    InputChange change = compare_inputs(sized, now);
    int error = 0;
    if (change == InputChange::None && file_system::rewind_file(fd)) {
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

}  // namespace vantrel
