// An image file opened for reading in pieces: its identity, its size, and its
// bytes one window at a time (never the whole file in memory at once).
#include "support/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using stat_t = struct _stat64;
int stat_path(const char* path, stat_t* st) {
    return _stat64(path, st);
}
int stat_open(int fd, stat_t* st) {
    return _fstat64(fd, st);
}
int open_for_reading(const char* path) {
    return _open(path, _O_RDONLY | _O_BINARY);
}
int close_file(int fd) {
    return _close(fd);
}

// Reads up to `count` bytes at `offset`: the count read, 0 at the end, -1 on an error.
long read_at(int fd, uint8_t* out, size_t count, uint64_t offset) {
    if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
    return _read(fd, out, static_cast<unsigned>(count));
}

FileIdentity identity_of(int fd, const stat_t&) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        identity.known = true;
        identity.device = info.dwVolumeSerialNumber;
        identity.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    }
    return identity;
}
#else
using stat_t = struct stat;
int stat_path(const char* path, stat_t* st) {
    return stat(path, st);
}
int stat_open(int fd, stat_t* st) {
    return fstat(fd, st);
}
// Without O_NONBLOCK a FIFO that took the name after it was looked at would
// wait here for a writer.
int open_for_reading(const char* path) {
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
int close_file(int fd) {
    return close(fd);
}

long read_at(int fd, uint8_t* out, size_t count, uint64_t offset) {
    return static_cast<long>(pread(fd, out, count, static_cast<off_t>(offset)));
}

FileIdentity identity_of(int, const stat_t& st) {
    FileIdentity identity;
    identity.known = true;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    return identity;
}
#endif

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) close_file(fd_);
}

bool ReadOnlyFile::open(const char* path, int64_t largest, const char* what, std::string* error) {
    // Looked at before it is opened: opening a device may do something, and
    // is checked once more on the open file in case the name changed hands.
    stat_t st;
    if (stat_path(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        *error = "it is not a regular file";
        return false;
    }
    const int fd = open_for_reading(path);
    if (fd < 0) {
        *error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    if (stat_open(fd, &st) != 0) {
        *error = "cannot take its size";
        close_file(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "it is not a regular file";
        close_file(fd);
        return false;
    }
    if (st.st_size > largest) {
        *error = "it has " + std::to_string(static_cast<int64_t>(st.st_size)) + " bytes; " + what + " has at most " +
                 std::to_string(largest);
        close_file(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    identity_ = identity_of(fd, st);
    window_.resize(size_ < kLargestView ? static_cast<size_t>(size_) : kLargestView);
    return true;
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
        const long n = read_at(fd_, out + got, count - got, offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(std::string("cannot read it: ") + std::strerror(errno));
        } else if (n == 0) {
            fail("it became shorter while it was read: it had " + std::to_string(size_) +
                 " bytes when it was opened and ends at " + std::to_string(offset + got));
        } else {
            got += static_cast<size_t>(n);
        }
    }
    if (got < count) std::memset(out + got, 0xFF, count - got);
    return out;
}

bool ReadOnlyFile::same_size_as_opened(std::string* error) const {
    stat_t st;
    if (stat_open(fd_, &st) != 0) {
        *error = "cannot take its size again";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) != size_) {
        *error = "its size changed while it was read: it had " + std::to_string(size_) + " bytes and now has " +
                 std::to_string(static_cast<int64_t>(st.st_size));
        return false;
    }
    return true;
}
