// The platform's file calls that the support units share, each said once:
// POSIX and Windows (MinGW's C runtime) side by side.
#include "support/file_system.h"

#include <fcntl.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vantrel {

namespace file_system {

namespace {
// The most one read or write asks for: the count must fit the return value.
constexpr size_t kLargestTransfer = size_t{1} << 30;

// A longer request is cut, not refused, so callers must go by the count returned. The cap of 2^30
// also fits Windows' 32-bit long, which read_some and write_some return.
size_t transfer_size(size_t size) {
    return size > kLargestTransfer ? kLargestTransfer : size;
}
}  // namespace

#ifdef _WIN32
int stat_path(const char* path, stat_t* st) {
    return _stat64(path, st);
}
int stat_open(int fd, stat_t* st) {
    return _fstat64(fd, st);
}
bool is_regular(const stat_t& st) {
    return (st.st_mode & _S_IFMT) == _S_IFREG;
}
FileIdentity identity_of(const stat_t&) {
    return FileIdentity();
}
// A bad handle or a failed query leaves `known` as constructed, so callers test it before they
// compare the numbers.
FileIdentity identity_of_handle(void* handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(static_cast<HANDLE>(handle), &info)) {
        identity.known = true;
        identity.device = info.dwVolumeSerialNumber;
        // The index comes as two 32-bit halves. The high one is widened before the shift: high 1
        // and low 2 give 0x100000002.
        identity.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    }
    return identity;
}
// A bad descriptor yields INVALID_HANDLE_VALUE, which identity_of_handle turns away. The handle
// still belongs to `fd` and is not closed here.
FileIdentity identity_of_open(int fd, const stat_t&) {
    return identity_of_handle(reinterpret_cast<void*>(_get_osfhandle(fd)));
}
// Without _O_BINARY the runtime would turn CR LF into LF and take a 0x1A byte for the end of the
// file.
int open_for_reading(const char* path) {
    return _open(path, _O_RDONLY | _O_BINARY);
}
int close_file(int fd) {
    return _close(fd);
}
long read_some(int fd, uint8_t* buf, size_t size) {
    return _read(fd, buf, static_cast<unsigned>(transfer_size(size)));
}
long write_some(int fd, const uint8_t* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(transfer_size(size)));
}
// Seek and read are two steps that move the descriptor's position, so threads must not share `fd`
// here. `count` is passed on uncapped, unlike in read_some.
long read_at(int fd, uint8_t* out, size_t count, uint64_t offset) {
    if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
    return _read(fd, out, static_cast<unsigned>(count));
}
bool is_terminal(int fd) {
    return _isatty(fd) != 0;
}
void set_binary(int fd) {
    _setmode(fd, _O_BINARY);
}
bool rewind_file(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}
// Leaves the position at the end: rewind_file has to come before a read_some that wants the
// content.
int64_t seek_end(int fd) {
    return _lseeki64(fd, 0, SEEK_END);
}
unsigned process_id() {
    return static_cast<unsigned>(_getpid());
}
// The path is plain concatenation, so the prefix must bring its separator: "out/" and "a" give
// "out/a", but "out" would give "outa".
int create_exclusive(const Directory& directory, const char* name) {
    return _open((directory + name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
// Without MOVEFILE_REPLACE_EXISTING the move would fail where `to` already exists.
bool rename_within(const Directory& directory, const char* from, const char* to) {
    return MoveFileExA((directory + from).c_str(), (directory + to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
bool unlink_within(const Directory& directory, const char* name) {
    return _unlink((directory + name).c_str()) == 0;
}
#else
int stat_path(const char* path, stat_t* st) {
    return stat(path, st);
}
int stat_open(int fd, stat_t* st) {
    return fstat(fd, st);
}
bool is_regular(const stat_t& st) {
    return S_ISREG(st.st_mode);
}
// Inode numbers are unique only within one device, so both numbers are needed to tell files apart.
FileIdentity identity_of(const stat_t& st) {
    FileIdentity identity;
    identity.known = true;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    return identity;
}
// The descriptor is not consulted: `st` must already come from stat_open on the same file.
FileIdentity identity_of_open(int, const stat_t& st) {
    return identity_of(st);
}
// Without O_NONBLOCK a FIFO that took the name after it was looked at would
// wait here for a writer.
int open_for_reading(const char* path) {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of programs started later.
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
int close_file(int fd) {
    return close(fd);
}
long read_some(int fd, uint8_t* buf, size_t size) {
    return static_cast<long>(read(fd, buf, transfer_size(size)));
}
long write_some(int fd, const uint8_t* data, size_t size) {
    return static_cast<long>(write(fd, data, transfer_size(size)));
}
// pread takes its own offset and leaves the descriptor's position alone, so it can be mixed with
// read_some.
long read_at(int fd, uint8_t* out, size_t count, uint64_t offset) {
    return static_cast<long>(pread(fd, out, count, static_cast<off_t>(offset)));
}
bool is_terminal(int fd) {
    return isatty(fd) == 1;
}
void set_binary(int) {}
bool rewind_file(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}
int64_t seek_end(int fd) {
    return static_cast<int64_t>(lseek(fd, 0, SEEK_END));
}
unsigned process_id() {
    return static_cast<unsigned>(getpid());
}
// O_CREAT with O_EXCL makes the check and the creation one step: of two processes racing for a
// name, one gets EEXIST.
int create_exclusive(const Directory& directory, const char* name) {
    // 0666 less the umask: the permissions a plain create would give.
    return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
}
// The replacement is atomic: whoever opens `to` finds either the old file or the new one.
bool rename_within(const Directory& directory, const char* from, const char* to) {
    return renameat(directory, from, directory, to) == 0;
}
bool unlink_within(const Directory& directory, const char* name) {
    return unlinkat(directory, name, 0) == 0;
}
#endif

// Loops because write_some may take less than asked: 2.5 GiB needs at least three calls. With
// `size` 0 it succeeds without writing, and success leaves `error` untouched.
bool write_fully(int fd, const uint8_t* data, size_t size, int* error) {
    while (size > 0) {
        const long n = write_some(fd, data, size);
        // An interrupted call that returns -1 has written nothing, so the same range is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // A zero count sets no errno, and going on after it could loop forever.
        if (n <= 0) {
            *error = n < 0 ? errno : 0;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace file_system

}  // namespace vantrel
