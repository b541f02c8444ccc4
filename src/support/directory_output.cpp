// Files put into one directory by name, never through whatever stands at the
// name: each is written under a new temporary name and renamed over it.
#include "support/directory_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string errno_text() {
    return std::strerror(errno);
}

// Tries of a new temporary name before giving up: another process would have
// to take every one of them first.
constexpr int kTemporaryNameTries = 100;

// ---- The platform ----------------------------------------------------------

#ifdef _WIN32
unsigned process_id() {
    return static_cast<unsigned>(_getpid());
}
std::string last_error_text() {
    return "Windows error " + std::to_string(GetLastError());
}

int create_exclusive(int, const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long write_some(int fd, const uint8_t* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}
int close_file(int fd) {
    return _close(fd);
}
bool unlink_entry(int, const std::string& path) {
    return _unlink(path.c_str()) == 0;
}
#else
unsigned process_id() {
    return static_cast<unsigned>(getpid());
}

// O_NOFOLLOW and O_EXCL: the new name is made here and now, never reached
// through a link someone placed there.
int create_exclusive(int dir_fd, const std::string& name) {
    // 0666 less the umask: the permissions a plain create would give.
    return openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}
long write_some(int fd, const uint8_t* data, size_t size) {
    return static_cast<long>(::write(fd, data, size > (size_t{1} << 30) ? (size_t{1} << 30) : size));
}
int close_file(int fd) {
    return close(fd);
}
bool unlink_entry(int dir_fd, const std::string& name) {
    return unlinkat(dir_fd, name.c_str(), 0) == 0;
}
#endif

// ---- Signals while a temporary file exists -----------------------------------
// A signal whose default action ends the process removes the temporary file
// first; one that was ignored when the file was begun stays ignored. A file
// size limit gives a failed write (reported) rather than the end of the run.

#ifdef _WIN32
const int kEndingSignals[] = {SIGINT, SIGTERM};
char g_temporary[MAX_PATH * 4];
#else
const int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGSYS};
char g_temporary[256];
int g_temporary_dir = -1;
#endif
constexpr size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
volatile std::sig_atomic_t g_temporary_pending = 0;

extern "C" void remove_part_temporary_and_end(int signal_number) {
#ifdef _WIN32
    if (g_temporary_pending) _unlink(g_temporary);
#else
    if (g_temporary_pending) unlinkat(g_temporary_dir, g_temporary, 0);
#endif
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

#ifdef _WIN32
struct SignalGuard {
    void (*previous[kEndingSignalCount])(int) = {};

    void install() {
        for (size_t i = 0; i < kEndingSignalCount; ++i) {
            previous[i] = std::signal(kEndingSignals[i], remove_part_temporary_and_end);
            if (previous[i] == SIG_IGN) std::signal(kEndingSignals[i], SIG_IGN);
        }
    }
    void restore() {
        for (size_t i = 0; i < kEndingSignalCount; ++i)
            if (previous[i] != SIG_ERR) std::signal(kEndingSignals[i], previous[i]);
    }
    void block() {}
    void unblock() {}
};
#else
struct SignalGuard {
    struct sigaction previous[kEndingSignalCount] = {};
    bool replaced[kEndingSignalCount] = {};
    struct sigaction previous_file_size = {};
    bool file_size_replaced = false;
    sigset_t blocked_before;

    static sigset_t ending_set() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal_number : kEndingSignals)
            sigaddset(&set, signal_number);
        return set;
    }

    void install() {
        struct sigaction ours = {};
        ours.sa_handler = remove_part_temporary_and_end;
        ours.sa_mask = ending_set();
        for (size_t i = 0; i < kEndingSignalCount; ++i) {
            replaced[i] = false;
            if (sigaction(kEndingSignals[i], nullptr, &previous[i]) != 0) continue;
            // Left alone: an ignored signal, and a handler someone else set.
            if ((previous[i].sa_flags & SA_SIGINFO) || previous[i].sa_handler != SIG_DFL) continue;
            replaced[i] = sigaction(kEndingSignals[i], &ours, nullptr) == 0;
        }
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        file_size_replaced = sigaction(SIGXFSZ, &ignore, &previous_file_size) == 0;
    }
    void restore() {
        for (size_t i = 0; i < kEndingSignalCount; ++i)
            if (replaced[i]) sigaction(kEndingSignals[i], &previous[i], nullptr);
        if (file_size_replaced) sigaction(SIGXFSZ, &previous_file_size, nullptr);
    }
    // Around the creation of the file and its registration: a signal in
    // between would leave it behind.
    void block() {
        const sigset_t set = ending_set();
        sigprocmask(SIG_BLOCK, &set, &blocked_before);
    }
    void unblock() { sigprocmask(SIG_SETMASK, &blocked_before, nullptr); }
};
#endif

SignalGuard g_signals;

std::string temporary_name(const std::string& name, unsigned attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%u.%08x.tmp", process_id(),
                  static_cast<unsigned>(static_cast<unsigned long long>(now) * 2654435761u + attempt));
    return "." + name + suffix;
}

}  // namespace

OutputDirectory::~OutputDirectory() {
    abandon_file();
#ifndef _WIN32
    if (dir_fd_ >= 0) close(dir_fd_);
#endif
}

bool OutputDirectory::open(const std::string& path, std::string* error) {
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        *error = "cannot extract into " + path + ": it is not a directory";
        return false;
    }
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
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        state->holds = NameHolds::SymbolicLink;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        state->holds = NameHolds::Directory;
    else
        state->holds = NameHolds::RegularFile;
    state->writable = state->holds == NameHolds::RegularFile && !(attributes & FILE_ATTRIBUTE_READONLY);
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(handle, &info)) {
            state->identity.known = true;
            state->identity.device = info.dwVolumeSerialNumber;
            state->identity.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        }
        CloseHandle(handle);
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
    state->identity.known = true;
    state->identity.device = static_cast<uint64_t>(st.st_dev);
    state->identity.inode = static_cast<uint64_t>(st.st_ino);
    // As a plain open for writing would decide: the mode bits, the owner,
    // root's rights, a read-only file system.
    state->writable = state->holds == NameHolds::RegularFile && faccessat(dir_fd_, name.c_str(), W_OK, AT_EACCESS) == 0;
#endif
    return true;
}

bool OutputDirectory::begin_file(const std::string& name, std::string* error) {
    abandon_file();
    g_signals.install();
    int fd = -1;
    std::string temporary;
    for (unsigned attempt = 0; attempt < kTemporaryNameTries && fd < 0; ++attempt) {
        temporary = temporary_name(name, attempt);
        if (temporary.size() >= sizeof g_temporary) break;
        g_signals.block();
#ifdef _WIN32
        fd = create_exclusive(dir_fd_, path_of(temporary));
        const std::string registered = path_of(temporary);
#else
        fd = create_exclusive(dir_fd_, temporary);
        const std::string& registered = temporary;
        g_temporary_dir = dir_fd_;
#endif
        const int create_errno = errno;
        if (fd >= 0 && registered.size() < sizeof g_temporary) {
            std::memcpy(g_temporary, registered.c_str(), registered.size() + 1);
            g_temporary_pending = 1;
        }
        g_signals.unblock();
        errno = create_errno;
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = "cannot create a file in " + path_ + ": " + errno_text();
        g_signals.restore();
        return false;
    }
    file_fd_ = fd;
    file_name_ = name;
    temporary_ = temporary;
    return true;
}

bool OutputDirectory::write(const uint8_t* data, size_t size, std::string* error) {
    while (size > 0) {
        const long n = write_some(file_fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "cannot write " + path_of(file_name_) + ": " + (n < 0 ? errno_text() : "no progress writing");
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputDirectory::finish_file(std::string* error) {
    const int fd = file_fd_;
    file_fd_ = -1;
    if (close_file(fd) != 0) {
        *error = "cannot write " + path_of(file_name_) + ": " + errno_text();
        abandon_file();
        return false;
    }
#ifdef _WIN32
    const bool renamed =
        MoveFileExA(path_of(temporary_).c_str(), path_of(file_name_).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    const std::string reason = renamed ? std::string() : last_error_text();
#else
    const bool renamed = renameat(dir_fd_, temporary_.c_str(), dir_fd_, file_name_.c_str()) == 0;
    const std::string reason = renamed ? std::string() : errno_text();
#endif
    if (!renamed) {
        *error = "cannot put " + path_of(file_name_) + " in place: " + reason;
        abandon_file();
        return false;
    }
    g_temporary_pending = 0;
    temporary_.clear();
    g_signals.restore();
    return true;
}

void OutputDirectory::abandon_file() {
    if (file_fd_ >= 0) close_file(file_fd_);
    file_fd_ = -1;
    if (temporary_.empty()) return;
#ifdef _WIN32
    unlink_entry(dir_fd_, path_of(temporary_));
#else
    unlink_entry(dir_fd_, temporary_);
#endif
    g_temporary_pending = 0;
    temporary_.clear();
    g_signals.restore();
}

bool OutputDirectory::remove(const std::string& name, std::string* error) {
#ifdef _WIN32
    const bool removed = unlink_entry(dir_fd_, path_of(name));
#else
    const bool removed = unlink_entry(dir_fd_, name);
#endif
    if (removed || errno == ENOENT) return true;
    *error = "cannot remove " + path_of(name) + ": " + errno_text();
    return false;
}
