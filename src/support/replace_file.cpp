// Putting a finished image at its output path whole: it is written beside the
// target under a temporary name and renamed over it once complete.
#include "support/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/image_buffer.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using stat_t = struct _stat64;
int stat_link(const char* path, stat_t* st) { return _stat64(path, st); }
int open_exclusive(const char* path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_in_place(const char* path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long write_some(int fd, const uint8_t* data, size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _write(fd, data, chunk);
}
int close_file(int fd) { return _close(fd); }
bool rename_over(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
std::string last_rename_error() { return "rename failed, Windows error " + std::to_string(GetLastError()); }
void keep_owner_and_mode(int, const stat_t&) {}
int unlink_path(const char* path) { return _unlink(path); }
unsigned process_id() { return static_cast<unsigned>(_getpid()); }
bool is_symlink(const stat_t&) { return false; }
std::string resolve_link(const char*) { return std::string(); }
#else
using stat_t = struct stat;
int stat_link(const char* path, stat_t* st) { return lstat(path, st); }
int open_exclusive(const char* path) {
    // 0666 less the umask: the permissions a plain create would give.
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int open_in_place(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long write_some(int fd, const uint8_t* data, size_t size) {
    const size_t chunk = size > (size_t{1} << 30) ? (size_t{1} << 30) : size;
    return static_cast<long>(write(fd, data, chunk));
}
int close_file(int fd) { return close(fd); }
bool rename_over(const char* from, const char* to) { return rename(from, to) == 0; }
std::string last_rename_error() { return std::string("rename failed: ") + std::strerror(errno); }
// The replaced file keeps the owner and permission bits it had, as a
// truncating write would have kept them (the owner only where we may set it).
void keep_owner_and_mode(int fd, const stat_t& old) {
    (void)fchown(fd, old.st_uid, old.st_gid);
    (void)fchmod(fd, old.st_mode & 07777);
}
int unlink_path(const char* path) { return unlink(path); }
unsigned process_id() { return static_cast<unsigned>(getpid()); }
bool is_symlink(const stat_t& st) { return S_ISLNK(st.st_mode); }
std::string resolve_link(const char* path) {
    char* resolved = realpath(path, nullptr);
    if (!resolved) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}
#endif

std::string errno_text() { return std::strerror(errno); }

// Bytes written between two releases of the memory behind them: small
// enough that the file's new pages mostly reuse memory just released.
constexpr size_t kReleaseSlice = size_t{8} << 20;

// Writes every byte or says why not.
bool write_all(int fd, const uint8_t* data, size_t size, WrittenBytes written, std::string* reason) {
    const bool release = written == WrittenBytes::Released;
    while (size > 0) {
        const long n = write_some(fd, data, release && size > kReleaseSlice ? kReleaseSlice : size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *reason = n < 0 ? errno_text() : "no progress writing";
            return false;
        }
        if (release) release_image_pages(data, static_cast<size_t>(n));
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of(
#ifdef _WIN32
        "/\\:"
#else
        "/"
#endif
    );
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

std::string base_name_of(const std::string& path) {
    return path.substr(directory_of(path).size());
}

ReplaceResult write_in_place(const char* path, const uint8_t* data, size_t size, WrittenBytes written) {
    const int fd = open_in_place(path);
    if (fd < 0) return {ReplaceOutcome::CannotOpen, errno_text()};
    std::string reason;
    const bool ok = write_all(fd, data, size, written, &reason);
    if (close_file(fd) != 0 && ok) return {ReplaceOutcome::WriteFailed, errno_text()};
    if (!ok) return {ReplaceOutcome::WriteFailed, reason};
    return {ReplaceOutcome::Written, std::string()};
}

// While the temporary file exists, a signal that ends the process (an
// interrupt from the console, a build system stopping the job) removes it
// first, so that no temporary file is left behind.
const int kEndingSignals[] = {
    SIGINT, SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};
char g_temporary_path[4096];
volatile std::sig_atomic_t g_temporary_pending = 0;

extern "C" void remove_temporary_and_end(int signal_number) {
    if (g_temporary_pending) unlink_path(g_temporary_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

class TemporaryGuard {
public:
    explicit TemporaryGuard(const std::string& path) {
        if (path.size() >= sizeof g_temporary_path) return;
        std::memcpy(g_temporary_path, path.c_str(), path.size() + 1);
        g_temporary_pending = 1;
        for (size_t i = 0; i < kSignalCount; ++i) previous_[i] = std::signal(kEndingSignals[i], remove_temporary_and_end);
        armed_ = true;
    }
    ~TemporaryGuard() {
        if (!armed_) return;
        for (size_t i = 0; i < kSignalCount; ++i) std::signal(kEndingSignals[i], previous_[i]);
        g_temporary_pending = 0;
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

private:
    static constexpr size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
    void (*previous_[kSignalCount])(int) = {};
    bool armed_ = false;
};

ReplaceResult write_and_rename(const std::string& target, const stat_t* old,
                               const uint8_t* data, size_t size, WrittenBytes written) {
    static unsigned attempt_counter = 0;
    const std::string prefix = directory_of(target) + "." + base_name_of(target) + ".tmp-";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const unsigned salt = static_cast<unsigned>(std::time(nullptr)) ^ (++attempt_counter * 2654435761u);
        temp = prefix + std::to_string(process_id()) + "-" + std::to_string(salt);
        fd = open_exclusive(temp.c_str());
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return {ReplaceOutcome::CannotOpen, errno_text()};
    const TemporaryGuard guard(temp);
    if (old) keep_owner_and_mode(fd, *old);

    std::string reason;
    bool ok = write_all(fd, data, size, written, &reason);
    if (close_file(fd) != 0 && ok) {
        ok = false;
        reason = errno_text();
    }
    if (ok && !rename_over(temp.c_str(), target.c_str())) {
        ok = false;
        reason = last_rename_error();
    }
    if (!ok) {
        std::remove(temp.c_str());
        return {ReplaceOutcome::WriteFailed, reason};
    }
    return {ReplaceOutcome::Written, std::string()};
}

}  // namespace

ReplaceResult replace_file_contents(const char* path, const uint8_t* data, size_t size, WrittenBytes written) {
#ifdef SIGXFSZ
    // Past a file-size limit the write must fail with EFBIG and be reported,
    // not end the process by a signal with the old image already gone.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    std::string target = path;
    stat_t st;
    bool exists = stat_link(path, &st) == 0;
    if (exists && is_symlink(st)) {
        target = resolve_link(path);
        // A dangling link: creating through it is what a plain create does.
        if (target.empty() || stat_link(target.c_str(), &st) != 0)
            return write_in_place(path, data, size, written);
    }
    if (exists && !S_ISREG(st.st_mode))
        return write_in_place(target.c_str(), data, size, written);
    return write_and_rename(target, exists ? &st : nullptr, data, size, written);
}
