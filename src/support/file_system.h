// The platform's file calls that the support units share, each said once:
// POSIX and Windows (MinGW's C runtime) side by side in file_system.cpp.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/file_identity.h"

namespace vantrel {

namespace file_system {

#ifdef _WIN32
using stat_t = struct _stat64;
// A directory in which files are created, renamed and removed: its path as a
// prefix ("" or ending in a separator).
using Directory = std::string;
#else
using stat_t = struct stat;
// A directory in which files are created, renamed and removed: an open
// descriptor, so that the length of its path never limits a name in it.
using Directory = int;
#endif

int stat_path(const char* path, stat_t* st);  // following links
int stat_open(int fd, stat_t* st);
bool is_regular(const stat_t& st);

// Which file `st` describes, where the platform's stat says (POSIX: device
// and inode). The C runtime's stat on Windows gives no identity: unknown.
FileIdentity identity_of(const stat_t& st);
// The same for the file open at `fd`, asking the system where stat cannot
// say (on Windows the volume's serial number and the file index).
FileIdentity identity_of_open(int fd, const stat_t& st);
#ifdef _WIN32
// The identity of the file or directory open at a Windows HANDLE.
FileIdentity identity_of_handle(void* handle);
#endif

// Opens `path` for reading without waiting: a FIFO that took an input's
// place never holds the run (on POSIX O_NONBLOCK; Windows has no such wait).
int open_for_reading(const char* path);
int close_file(int fd);

// One read or write of at most 1 GiB: the count done, -1 with errno.
long read_some(int fd, uint8_t* buf, size_t size);
long write_some(int fd, const uint8_t* data, size_t size);
// Up to `count` bytes at `offset`, leaving no position that matters:
// the count read, 0 at the end, -1 with errno.
long read_at(int fd, uint8_t* out, size_t count, uint64_t offset);
// Writes every byte, again after an interruption. False with `error` set to
// the failing write's errno, or to 0 where a write made no progress.
bool write_fully(int fd, const uint8_t* data, size_t size, int* error);

// Standard output, where an image may be written instead of a file.
constexpr int kStandardOutput = 1;
// Whether `fd` is a terminal.
bool is_terminal(int fd);
// Makes `fd` take bytes as they are: the Windows C runtime would turn each
// LF into CR LF. Nothing to do on POSIX.
void set_binary(int fd);

bool rewind_file(int fd);
int64_t seek_end(int fd);  // the file's length, -1 with errno

unsigned process_id();

// Creates `name` in `directory` here and now, never through a link someone
// placed there (O_EXCL, O_NOFOLLOW): EEXIST where anything stands at it. Open
// for writing, with the permissions a plain create gives (0666 less the umask).
int create_exclusive(const Directory& directory, const char* name);
// Renames `from` over `to`, both in `directory`: false with errno (on
// Windows with the system's last error).
bool rename_within(const Directory& directory, const char* from, const char* to);
// Removes the entry `name` (a link itself, not what it points to): false with errno.
bool unlink_within(const Directory& directory, const char* name);

}  // namespace file_system

}  // namespace vantrel
