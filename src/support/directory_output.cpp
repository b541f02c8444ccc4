// Files put into one directory by name, never through whatever stands at the
// name: each is written under a new temporary name and renamed over it.
#include "support/directory_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vantrel {

namespace {

std::string errno_text() {
    return std::strerror(errno);
}

#ifdef _WIN32
std::string last_error_text() {
    return "Windows error " + std::to_string(GetLastError());
}
#endif

// Example: for "a.bin", process 42, the result is ".a.bin.42.", eight or fewer significant hex
// digits padded to eight, then ".tmp". The clock reading is multiplied and cut to its low 32 bits
// after `attempt` is added, so two attempts that read the same clock value still differ.
std::string temporary_name(const std::string& name, unsigned attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%u.%08x.tmp", file_system::process_id(),
                  static_cast<unsigned>(static_cast<unsigned long long>(now) * 2654435761u + attempt));
    return "." + name + suffix;
}

}  // namespace

OutputDirectory::~OutputDirectory() {
    // Must come before the descriptor is closed: the temporary file was created relative to
    // dir_fd_.
    abandon_file();
#ifndef _WIN32
    if (dir_fd_ >= 0) close(dir_fd_);
#endif
}

bool OutputDirectory::open(const std::string& path, std::string* error) {
    std::error_code failure;
    // Follows symbolic links. If the status cannot be read, exists() is false and control goes on
    // to create_directories, whose error is the one reported.
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        *error = "cannot extract into " + path + ": it is not a directory";
        return false;
    }
    // The error code is tested, not the return value, which is also false when the directory was
    // already there.
    std::filesystem::create_directories(path, failure);
    if (failure) {
        *error = "cannot create the directory " + path + ": " + failure.message();
        return false;
    }
    path_ = path;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "cannot open the directory " + path + ": it is not a directory";
        return false;
    }
#else
    // O_DIRECTORY makes this fail if something else has taken the path since the check above. From
    // here on the descriptor, not the path, fixes the directory: renaming it does not redirect
    // later calls.
    dir_fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) {
        *error = "cannot open the directory " + path + ": " + errno_text();
        return false;
    }
#endif
    return true;
}

std::string OutputDirectory::path_of(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
}

// A name with nothing at it is a success that leaves `holds` at Nothing; false is kept for a look
// that failed.
bool OutputDirectory::look(const std::string& name, NameState* state, std::string* error) const {
    *state = NameState();
#ifdef _WIN32
    const std::string path = path_of(name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        *error = "cannot look at " + path + ": Windows error " + std::to_string(code);
        return false;
    }
    // Tested before the directory attribute, because a link to a directory carries both.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        state->holds = NameHolds::SymbolicLink;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        state->holds = NameHolds::Directory;
    else
        state->holds = NameHolds::RegularFile;
    state->writable = state->holds == NameHolds::RegularFile && !(attributes & FILE_ATTRIBUTE_READONLY);
    // No access rights are requested, as the handle serves just to read the identity.
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory, FILE_FLAG_OPEN_REPARSE_POINT to
    // get a link itself. If the open fails, the identity stays unknown and the look still
    // succeeds.
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        state->identity = file_system::identity_of_handle(handle);
        CloseHandle(handle);
    }
    if (state->holds == NameHolds::SymbolicLink) {
        // The same open without FILE_FLAG_OPEN_REPARSE_POINT, so it follows the link; a dangling
        // link leaves `resolved` unknown.
        const HANDLE target = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (target != INVALID_HANDLE_VALUE) {
            state->resolved = file_system::identity_of_handle(target);
            CloseHandle(target);
        }
    }
#else
    struct stat st;
    if (fstatat(dir_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        *error = "cannot look at " + path_of(name) + ": " + errno_text();
        return false;
    }
    if (S_ISREG(st.st_mode))
        state->holds = NameHolds::RegularFile;
    else if (S_ISLNK(st.st_mode))
        state->holds = NameHolds::SymbolicLink;
    else if (S_ISDIR(st.st_mode))
        state->holds = NameHolds::Directory;
    else
        state->holds = NameHolds::Other;
    state->identity = file_system::identity_of(st);
    struct stat target;
    // Flags of 0 make this call follow the link. It fails on a dangling one, which leaves
    // `resolved` unknown without failing the look.
    if (state->holds == NameHolds::SymbolicLink && fstatat(dir_fd_, name.c_str(), &target, 0) == 0)
        state->resolved = file_system::identity_of(target);
    // As a plain open for writing would decide: the mode bits, the owner,
    // root's rights, a read-only file system.
    state->writable = state->holds == NameHolds::RegularFile && faccessat(dir_fd_, name.c_str(), W_OK, AT_EACCESS) == 0;
#endif
    return true;
}

// Abandons a file still begun, so at most one is in progress. The signal guard is set up first
// because the temporary file holds on to it and must not exist unguarded.
bool OutputDirectory::begin_file(const std::string& name, std::string* error) {
    abandon_file();
    signals_.emplace();
    file_.emplace(*signals_, directory());
    if (!file_->create([&](unsigned attempt) { return temporary_name(name, attempt); })) {
        *error = "cannot create a file in " + path_ + ": " + errno_text();
        abandon_file();
        return false;
    }
    // Recorded once creation has succeeded; write and finish_file take the name from here.
    file_name_ = name;
    return true;
}

// A failure leaves the file begun: the temporary file stays until abandon_file, the next
// begin_file or the destructor. When write_fully fails without setting an error number, the
// message says "no progress writing".
bool OutputDirectory::write(const uint8_t* data, size_t size, std::string* error) {
    int failure = 0;
    if (file_system::write_fully(file_ ? file_->fd() : -1, data, size, &failure)) return true;
    *error = "cannot write " + path_of(file_name_) + ": " +
             (failure != 0 ? std::string(std::strerror(failure)) : "no progress writing");
    return false;
}

bool OutputDirectory::finish_file(std::string* error) {
    int failure = EBADF;  // when no file was begun
    // Closed before the rename, since a delayed write error may surface at close; the old entry is
    // then still untouched.
    if (!file_ || !file_->close(&failure)) {
        *error = "cannot write " + path_of(file_name_) + ": " + std::strerror(failure);
        abandon_file();
        return false;
    }
    if (!file_->rename_over(file_name_)) {
#ifdef _WIN32
        const std::string reason = last_error_text();
#else
        // Taken before abandon_file, whose own system calls could overwrite errno.
        const std::string reason = errno_text();
#endif
        *error = "cannot put " + path_of(file_name_) + " in place: " + reason;
        abandon_file();
        return false;
    }
    file_.reset();
    signals_.reset();
    return true;
}

// The order matters: the file refers to the guard, so it goes first, and its removal still happens
// under the guard. With no file begun this does nothing.
void OutputDirectory::abandon_file() {
    file_.reset();  // closes and removes a temporary file not renamed
    signals_.reset();
}

// An entry that is already gone (ENOENT) counts as removed.
bool OutputDirectory::remove(const std::string& name, std::string* error) {
    if (file_system::unlink_within(directory(), name.c_str()) || errno == ENOENT) return true;
    *error = "cannot remove " + path_of(name) + ": " + errno_text();
    return false;
}

// On Windows, joining with an empty name appends the separator, so "out" becomes "out\" and a name
// can follow directly. Elsewhere the open descriptor stands for the directory, so open() must have
// succeeded first.
file_system::Directory OutputDirectory::directory() const {
#ifdef _WIN32
    // The directory's path and the separator path_of puts before a name.
    return (std::filesystem::path(path_) / "").string();
#else
    return dir_fd_;
#endif
}

}  // namespace vantrel
