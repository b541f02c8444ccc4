// An image file opened for reading in pieces: its identity, its size, and its
// bytes one window at a time (never the whole file in memory at once).
#include "support/read_only_file.h"

#include <cerrno>
#include <cstring>

#include "support/count_text.h"
#include "support/file_system.h"

namespace vantrel {

using file_system::close_file;
using file_system::is_regular;
using file_system::stat_t;

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) close_file(fd_);
}

bool ReadOnlyFile::open(const char* path, int64_t largest, const char* what, std::string* error) {
    // Looked at before it is opened: opening a device may do something, and
    // is checked once more on the open file in case the name changed hands.
    stat_t st;
    if (file_system::stat_path(path, &st) == 0 && !is_regular(st)) {
        *error = "it is not a regular file";
        return false;
    }
    const int fd = file_system::open_for_reading(path);
    if (fd < 0) {
        *error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    if (file_system::stat_open(fd, &st) != 0) {
        *error = "cannot take its size";
        close_file(fd);
        return false;
    }
    if (!is_regular(st)) {
        *error = "it is not a regular file";
        close_file(fd);
        return false;
    }
    if (st.st_size > largest) {
        *error = "it has " + count_of(static_cast<uint64_t>(st.st_size), "byte") + "; " + what + " has at most " +
                 std::to_string(largest);
        close_file(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    identity_ = file_system::identity_of_open(fd, st);
    window_.resize(size_ < kLargestView ? static_cast<size_t>(size_) : kLargestView);
    return true;
}

// The size the file has now, as the system tells it; where it cannot, only
// what the read that came to its end shows: no byte at `missing` is left.
std::string ReadOnlyFile::size_now(uint64_t missing) const {
    stat_t st;
    if (file_system::stat_open(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) < size_)
        return "has " + std::to_string(static_cast<int64_t>(st.st_size)) + " now";
    return "has no byte at " + std::to_string(missing) + " now";
}

void ReadOnlyFile::fail(const std::string& why) {
    if (!failed_) failure_ = why;
    failed_ = true;
}

const uint8_t* ReadOnlyFile::view(uint64_t offset, size_t count) {
    uint8_t* out = window_.data();
    size_t got = 0;
    // Once a read has failed the bytes are not trusted any more: what follows
    // is 0xFF without asking the file again.
    while (!failed_ && got < count) {
        const long n = file_system::read_at(fd_, out + got, count - got, offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(std::string("cannot read it: ") + std::strerror(errno));
        } else if (n == 0) {
            fail("it became shorter while it was read: it had " + count_of(size_, "byte") +
                 " when it was opened and " + size_now(offset + got));
        } else {
            got += static_cast<size_t>(n);
        }
    }
    if (got < count) std::memset(out + got, 0xFF, count - got);
    return out;
}

bool ReadOnlyFile::same_size_as_opened(std::string* error) const {
    stat_t st;
    if (file_system::stat_open(fd_, &st) != 0) {
        *error = "cannot take its size again";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) != size_) {
        *error = "its size changed while it was read: it had " + count_of(size_, "byte") + " and now has " +
                 std::to_string(static_cast<int64_t>(st.st_size));
        return false;
    }
    return true;
}

}  // namespace vantrel
