// Putting a finished image at its output path whole: it is written beside the
// target under a temporary name and renamed over it once complete, wherever
// that does what a plain write would do; elsewhere it is written in place.
#include "support/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "support/image_buffer.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#endif

std::string temporary_name_for(const std::string& output_name, size_t longest, uint32_t tag) {
    static const char kHex[] = "0123456789abcdef";
    std::string suffix = ".tmp-";
    for (int shift = 28; shift >= 0; shift -= 4)
        suffix += kHex[(tag >> shift) & 0xF];
    const size_t overhead = 1 + suffix.size();  // the leading dot and the suffix
    const size_t room = std::min(std::max(output_name.size(), kShortTemporaryName), longest);
    if (room < overhead) return std::string();
    size_t keep = std::min(output_name.size(), room - overhead);
    // Never cut inside a UTF-8 character: some file systems refuse such names.
    while (keep > 0 && keep < output_name.size() && (static_cast<unsigned char>(output_name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + output_name.substr(0, keep) + suffix;
}

namespace {

// ---------------------------------------------------------------------------
// The platform's file calls.

#ifdef _WIN32
using stat_t = struct _stat64;
// A directory in which files are created, renamed and removed: its path as a
// prefix ("" or ending in a separator).
using Directory = std::string;
constexpr size_t kLongestName = 255;

bool is_regular(const stat_t& st) {
    return (st.st_mode & _S_IFMT) == _S_IFREG;
}
long write_some(int fd, const uint8_t* data, size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _write(fd, data, chunk);
}
long read_some(int fd, uint8_t* data, size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _read(fd, data, chunk);
}
int close_file(int fd) {
    return _close(fd);
}
bool rewind_file(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}
bool cut_file(int fd, size_t size) {
    return _chsize_s(fd, static_cast<__int64>(size)) == 0;
}
int open_plain_write(const char* path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
std::string within(const Directory& directory, const char* name) {
    return directory + name;
}
int create_exclusive(const Directory& directory, const char* name) {
    return _open(within(directory, name).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_reading(const Directory& directory, const char* name) {
    return _open(within(directory, name).c_str(), _O_RDONLY | _O_BINARY);
}
bool rename_within(const Directory& directory, const char* from, const char* to) {
    return MoveFileExA(within(directory, from).c_str(), within(directory, to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
void unlink_within(const Directory& directory, const char* name) {
    _unlink(within(directory, name).c_str());
}
size_t longest_name_in(const Directory&) {
    return kLongestName;
}
unsigned process_id() {
    return static_cast<unsigned>(_getpid());
}
bool beyond_size_limit(size_t) {
    return false;
}
bool reserve_room(int, size_t, int*) {
    return true;
}
#else
using stat_t = struct stat;
// A directory in which files are created, renamed and removed: an open
// descriptor, so that the length of its path never limits a name in it.
using Directory = int;
constexpr size_t kLongestName = 255;

long write_some(int fd, const uint8_t* data, size_t size) {
    const size_t chunk = size > (size_t{1} << 30) ? (size_t{1} << 30) : size;
    return static_cast<long>(write(fd, data, chunk));
}
long read_some(int fd, uint8_t* data, size_t size) {
    const size_t chunk = size > (size_t{1} << 30) ? (size_t{1} << 30) : size;
    return static_cast<long>(read(fd, data, chunk));
}
int close_file(int fd) {
    return close(fd);
}
bool rewind_file(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}
bool cut_file(int fd, size_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}
int open_plain_write(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
}
int create_exclusive(Directory directory, const char* name) {
    // 0666 less the umask: the permissions a plain create would give.
    return openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
}
int open_reading(Directory directory, const char* name) {
    return openat(directory, name, O_RDONLY | O_CLOEXEC);
}
bool rename_within(Directory directory, const char* from, const char* to) {
    return renameat(directory, from, directory, to) == 0;
}
void unlink_within(Directory directory, const char* name) {
    unlinkat(directory, name, 0);
}
size_t longest_name_in(Directory directory) {
    const long longest = fpathconf(directory, _PC_NAME_MAX);
    return longest > 0 && static_cast<size_t>(longest) < kLongestName ? static_cast<size_t>(longest) : kLongestName;
}
unsigned process_id() {
    return static_cast<unsigned>(getpid());
}

// A write past the caller's file size limit fails with EFBIG in either route;
// saying so first keeps the old file and spends no temporary file.
bool beyond_size_limit(size_t size) {
    rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

// Reserves the room for `size` bytes in the open file without changing what
// it holds or its length, so that a full disk shows before anything is
// written. False (with `error`) only when the room is not there; where the
// file system cannot reserve, the write itself will tell.
bool reserve_room(int fd, size_t size, int* error) {
#if defined(__linux__)
    if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        *error = errno;
        return false;
    }
#else
    (void)fd;
    (void)size;
    (void)error;
#endif
    return true;
}
#endif

std::string errno_text(int error) {
    return std::strerror(error);
}

// ---------------------------------------------------------------------------
// The image's bytes, written whole.

// Bytes written between two releases of the memory behind them: small
// enough that the file's new pages mostly reuse memory just released.
constexpr size_t kReleaseSlice = size_t{8} << 20;
// The piece in which a complete temporary file is copied.
constexpr size_t kCopyPiece = size_t{1} << 20;

// The image: in the caller's memory, or, once that memory has been given
// back, in the complete temporary file open at `from_fd`.
struct ImageBytes {
    const uint8_t* data;
    size_t size;
    WrittenBytes written;
    int from_fd = -1;
};

// Writes every byte or says why not.
bool write_all(int fd, const uint8_t* data, size_t size, WrittenBytes written, int* error) {
    // An image of one slice or less is written in one piece and kept: giving
    // back its few pages costs more than the memory is worth, and the process
    // ends moments later.
    const bool release = written == WrittenBytes::Released && size > kReleaseSlice;
    while (size > 0) {
        const long n = write_some(fd, data, release && size > kReleaseSlice ? kReleaseSlice : size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        if (release) release_image_pages(data, static_cast<size_t>(n));
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool copy_all(int from_fd, int to_fd, size_t size, int* error) {
    std::vector<uint8_t> piece(std::min(size, kCopyPiece));
    while (size > 0) {
        const long n = read_some(from_fd, piece.data(), std::min(size, piece.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        if (!write_all(to_fd, piece.data(), static_cast<size_t>(n), WrittenBytes::Kept, error)) return false;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool write_image(int fd, const ImageBytes& bytes, int* error) {
    if (bytes.from_fd >= 0) return copy_all(bytes.from_fd, fd, bytes.size, error);
    return write_all(fd, bytes.data, bytes.size, bytes.written, error);
}

ReplaceResult written() {
    return {ReplaceOutcome::Written, std::string()};
}
ReplaceResult cannot_open(int error) {
    return {ReplaceOutcome::CannotOpen, errno_text(error)};
}
ReplaceResult write_failed(int error) {
    return {ReplaceOutcome::WriteFailed, errno_text(error)};
}

// Closes `fd` and folds a failure to close into `result`.
ReplaceResult closed(int fd, ReplaceResult result) {
    if (close_file(fd) != 0 && result.outcome == ReplaceOutcome::Written) return write_failed(errno);
    return result;
}

// Writes the image over the open regular file from its first byte and cuts
// the file to the image's length: what a plain truncating write leaves, with
// the room reserved first so that a full disk leaves the old contents.
ReplaceResult fill_in_place(int fd, const ImageBytes& bytes) {
    int error = 0;
    if (!reserve_room(fd, bytes.size, &error)) return write_failed(error);
    if (!rewind_file(fd)) return write_failed(errno);
    if (!write_image(fd, bytes, &error)) return write_failed(error);
    if (!cut_file(fd, bytes.size)) return write_failed(errno);
    return written();
}

// A plain truncating write through `path`: for what is not a regular file
// (a device, a FIFO) and wherever the path cannot be worked out.
ReplaceResult write_through(const char* path, const ImageBytes& bytes) {
    const int fd = open_plain_write(path);
    if (fd < 0) return cannot_open(errno);
    int error = 0;
    return closed(fd, write_image(fd, bytes, &error) ? written() : write_failed(error));
}

// ---------------------------------------------------------------------------
// The temporary file and the signals that would leave it behind.

// While the temporary file exists, a signal that ends the process (an
// interrupt from the console, a build system stopping the job, a closed pipe,
// a timer) removes it first, then ends the process as it would have.
Directory g_temporary_directory;
char g_temporary_name[kLongestName + 1];
volatile std::sig_atomic_t g_temporary_pending = 0;

#ifdef _WIN32
char g_temporary_path[MAX_PATH * 4];

extern "C" void remove_temporary_and_end(int signal_number) {
    if (g_temporary_pending) _unlink(g_temporary_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Past a file size limit a write must fail and be reported; the signals a
// console sends end the process after the temporary file is gone.
class SignalGuard {
public:
    SignalGuard() {
        for (size_t i = 0; i < kCount; ++i) {
            previous_[i] = std::signal(kSignals[i], remove_temporary_and_end);
            // Ignored by the caller: it stays ignored.
            if (previous_[i] == SIG_IGN) std::signal(kSignals[i], SIG_IGN);
        }
    }
    ~SignalGuard() {
        for (size_t i = 0; i < kCount; ++i)
            if (previous_[i] != SIG_ERR) std::signal(kSignals[i], previous_[i]);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
    void hold() {}
    void release() {}
    void note_temporary(const Directory& directory, const char* name) {
        const std::string path = directory + name;
        if (path.size() < sizeof g_temporary_path) std::memcpy(g_temporary_path, path.c_str(), path.size() + 1);
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGBREAK};
    static constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];
    void (*previous_[kCount])(int) = {};
};
#else
extern "C" void remove_temporary_and_end(int signal_number) {
    // Only calls that are safe in a signal handler.
    if (g_temporary_pending) unlinkat(g_temporary_directory, g_temporary_name, 0);
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
}

// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught, and SIGXFSZ, which is ignored meanwhile.
std::vector<int> ending_signals() {
    std::vector<int> signals = {
        SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
        SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPOLL
        SIGPOLL,
#elif defined(SIGIO)
        SIGIO,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
#ifdef SIGEMT
        SIGEMT,
#endif
#ifdef SIGLOST
        SIGLOST,
#endif
    };
#ifdef SIGRTMIN
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time)
        signals.push_back(real_time);
#endif
    return signals;
}

// For one replacement: SIGXFSZ ignored, so that a write past a file size
// limit fails with EFBIG and is reported instead of ending the process with
// the old image gone; every ending signal that still has its default action
// removes the temporary file first. A signal the caller ignores or handles
// is left as it is. Everything is restored at the end.
class SignalGuard {
public:
    SignalGuard() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        xfsz_saved_ = sigaction(SIGXFSZ, &ignore, &previous_xfsz_) == 0;

        sigemptyset(&held_);
        std::vector<int> chosen;
        for (const int signal_number : ending_signals()) {
            struct sigaction current;
            if (sigaction(signal_number, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            chosen.push_back(signal_number);
            sigaddset(&held_, signal_number);
        }
        struct sigaction remove = {};
        remove.sa_handler = remove_temporary_and_end;
        remove.sa_mask = held_;  // one handler at a time
        for (const int signal_number : chosen)
            if (sigaction(signal_number, &remove, nullptr) == 0) installed_.push_back(signal_number);
    }
    ~SignalGuard() {
        struct sigaction default_action = {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        for (const int signal_number : installed_)
            sigaction(signal_number, &default_action, nullptr);
        if (xfsz_saved_) sigaction(SIGXFSZ, &previous_xfsz_, nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // Around the creation, renaming and removal of the temporary file: no
    // handler runs between a change of the file and the note of it.
    void hold() { sigprocmask(SIG_BLOCK, &held_, &before_); }
    void release() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    void note_temporary(Directory, const char*) {}

private:
    sigset_t held_;
    sigset_t before_;
    std::vector<int> installed_;
    struct sigaction previous_xfsz_ = {};
    bool xfsz_saved_ = false;
};
#endif

uint32_t next_tag() {
    static uint32_t counter = 0;
    ++counter;
    return (static_cast<uint32_t>(std::time(nullptr)) * 2654435761u) ^ (process_id() << 12) ^ (counter * 40503u);
}

// The temporary file of one replacement, beside its target: created empty,
// then renamed over the target or removed; never left behind.
class Temporary {
public:
    Temporary(SignalGuard& signals, const Directory& directory) : signals_(signals), directory_(directory) {}
    ~Temporary() {
        if (fd_ >= 0) close_file(fd_);
        remove();
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Creates a new empty file under a free temporary name for `target_name`.
    bool create(const std::string& target_name) {
        const size_t longest = longest_name_in(directory_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = temporary_name_for(target_name, longest, next_tag());
            if (name.empty()) return false;
            signals_.hold();
            fd_ = create_exclusive(directory_, name.c_str());
            const int error = errno;
            if (fd_ >= 0) {
                g_temporary_directory = directory_;
                std::memcpy(g_temporary_name, name.c_str(), name.size() + 1);
                signals_.note_temporary(directory_, g_temporary_name);
                g_temporary_pending = 1;
                pending_ = true;
            }
            signals_.release();
            if (fd_ >= 0) return true;
            if (error != EEXIST) return false;
        }
        return false;
    }

    int fd() const { return fd_; }

    // The owner, group and permission bits of `old`, as a truncating write
    // would have kept them. False where they cannot all be carried over.
    bool take_over(const stat_t& old) {
#ifdef _WIN32
        (void)old;
        return true;
#else
        stat_t mine;
        if (fstat(fd_, &mine) != 0) return false;
        if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && fchown(fd_, old.st_uid, old.st_gid) != 0)
            return false;
        return fchmod(fd_, old.st_mode & 07777) == 0;
#endif
    }

    bool close(int* error) {
        const int fd = fd_;
        fd_ = -1;
        if (close_file(fd) == 0) return true;
        *error = errno;
        return false;
    }

    // Once written whole: renamed over `target_name`. False (the temporary
    // file stays) when the rename is refused.
    bool rename_over(const std::string& target_name) {
        signals_.hold();
        const bool renamed = rename_within(directory_, g_temporary_name, target_name.c_str());
        if (renamed) g_temporary_pending = 0;
        signals_.release();
        pending_ = !renamed;
        return renamed;
    }

    // The complete temporary file, open for reading from its start.
    int reopen() const {
        return open_reading(directory_, g_temporary_name);
    }

    void remove() {
        if (!pending_) return;
        // Closed first: an open file cannot be removed everywhere.
        if (fd_ >= 0) close_file(fd_);
        fd_ = -1;
        signals_.hold();
        unlink_within(directory_, g_temporary_name);
        g_temporary_pending = 0;
        signals_.release();
        pending_ = false;
    }

private:
    SignalGuard& signals_;
    Directory directory_;
    int fd_ = -1;
    bool pending_ = false;  // this object's file exists under g_temporary_name
};

// ---------------------------------------------------------------------------
// The replacement.

// Where the image goes: the name a write of the output path lands on, in
// its directory, after every symbolic link on the way.
struct Target {
    Directory directory;
    std::string name;
    bool exists = false;
    stat_t st{};  // when it exists, not following a link
#ifndef _WIN32
    Target() : directory(-1) {}
    ~Target() {
        if (directory >= 0) close(directory);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
#endif
};

enum class Route {
    Finished,       // done, well or not: `result` says
    NotPossible,    // a rename cannot give what a plain write would; nothing changed
    RenameRefused,  // the temporary file holds the whole image, the target refused the rename
};

struct Attempt {
    Route route;
    ReplaceResult result;
};

// The normal way: the image written whole under a temporary name beside the
// target, then renamed over it. `old` is the file replaced, when there is one.
Attempt write_and_rename(const Target& target, const stat_t* old, const ImageBytes& bytes, Temporary& temporary) {
    if (!temporary.create(target.name)) return {Route::NotPossible, {}};
    int error = 0;
    // A new file that cannot take over the old one's owner and permissions,
    // or no room for a second copy: a write in place may still do what a
    // plain write does.
    if ((old && !temporary.take_over(*old)) || !reserve_room(temporary.fd(), bytes.size, &error)) {
        temporary.remove();
        return {Route::NotPossible, {}};
    }
    if (!write_image(temporary.fd(), bytes, &error)) {
        temporary.remove();
        // Out of room after all, and the bytes are still at hand.
        const bool room = error == ENOSPC
#ifdef EDQUOT
                          || error == EDQUOT
#endif
            ;
        if (room && bytes.written == WrittenBytes::Kept && bytes.from_fd < 0) return {Route::NotPossible, {}};
        return {Route::Finished, write_failed(error)};
    }
    if (!temporary.close(&error)) {
        temporary.remove();
        return {Route::Finished, write_failed(error)};
    }
    if (!temporary.rename_over(target.name)) return {Route::RenameRefused, {}};
    return {Route::Finished, written()};
}

// Where the rename was refused, the in-place write takes the image from the
// complete temporary file: the caller's memory may be gone by now.
bool take_from_temporary(const Temporary& temporary, ImageBytes* bytes) {
    bytes->from_fd = temporary.reopen();
    return bytes->from_fd >= 0;
}

void drop_temporary_source(Temporary& temporary, ImageBytes* bytes) {
    if (bytes->from_fd >= 0) close_file(bytes->from_fd);
    bytes->from_fd = -1;
    temporary.remove();
}

// A new file at the target, by a rename where `by_rename` allows it. A
// failure leaves nothing there: a dangling link stays dangling.
ReplaceResult create_new(const char* path, const Target& target, ImageBytes bytes, bool by_rename,
                         SignalGuard& signals) {
    if (beyond_size_limit(bytes.size)) return write_failed(EFBIG);
    Temporary temporary(signals, target.directory);
    if (by_rename) {
        const Attempt attempt = write_and_rename(target, nullptr, bytes, temporary);
        if (attempt.route == Route::Finished) return attempt.result;
        if (attempt.route == Route::RenameRefused && !take_from_temporary(temporary, &bytes))
            return write_failed(errno);
    }

    // No temporary file can be made there: created in place, as a plain
    // write creates it, and removed again if the write fails.
    const int fd = create_exclusive(target.directory, target.name.c_str());
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) {
            // Someone else created it meanwhile: the plain write has its say.
            const ReplaceResult result = write_through(path, bytes);
            drop_temporary_source(temporary, &bytes);
            return result;
        }
        drop_temporary_source(temporary, &bytes);
        return cannot_open(error);
    }
    const ReplaceResult result = closed(fd, fill_in_place(fd, bytes));
    if (result.outcome != ReplaceOutcome::Written) unlink_within(target.directory, target.name.c_str());
    drop_temporary_source(temporary, &bytes);
    return result;
}

#ifdef _WIN32
std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

ReplaceResult replace(const char* path, const ImageBytes& bytes, SignalGuard& signals) {
    Target target;
    target.directory = directory_of(path);
    target.name = std::string(path).substr(target.directory.size());
    target.exists = _stat64(path, &target.st) == 0;
    if (target.name.empty() || (target.exists && !is_regular(target.st))) return write_through(path, bytes);
    if (!target.exists) return create_new(path, target, bytes, true, signals);
    // Refused where a plain open for writing is refused (a read-only file).
    // The check is closed again at once: an open file cannot be renamed over.
    const int probe = _open(path, _O_WRONLY | _O_BINARY);
    if (probe < 0) return cannot_open(errno);
    _close(probe);
    if (beyond_size_limit(bytes.size)) return write_failed(EFBIG);
    Temporary temporary(signals, target.directory);
    ImageBytes image = bytes;
    const Attempt attempt = write_and_rename(target, &target.st, image, temporary);
    if (attempt.route == Route::Finished) return attempt.result;
    if (attempt.route == Route::RenameRefused && !take_from_temporary(temporary, &image)) return write_failed(errno);
    const int fd = _open(path, _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        drop_temporary_source(temporary, &image);
        return cannot_open(errno);
    }
    const ReplaceResult result = closed(fd, fill_in_place(fd, image));
    drop_temporary_source(temporary, &image);
    return result;
}
#else
constexpr int kMostLinksFollowed = 40;

// An existing regular file at the target, open for writing at `fd`:
// replaced by a rename where that gives what a plain write would, else
// written in place.
ReplaceResult replace_existing(const Target& target, int fd, const stat_t& old, bool rename_keeps_all, ImageBytes bytes,
                               SignalGuard& signals) {
    if (beyond_size_limit(bytes.size)) return write_failed(EFBIG);
    Temporary temporary(signals, target.directory);
    if (rename_keeps_all) {
        const Attempt attempt = write_and_rename(target, &old, bytes, temporary);
        if (attempt.route == Route::Finished) return attempt.result;
        if (attempt.route == Route::RenameRefused && !take_from_temporary(temporary, &bytes))
            return write_failed(errno);
    }
    const ReplaceResult result = fill_in_place(fd, bytes);
    drop_temporary_source(temporary, &bytes);
    return result;
}

bool split_path(const std::string& path, std::string* directory, std::string* name) {
    const size_t slash = path.find_last_of('/');
    *directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name->empty() && *name != "." && *name != "..";
}

int open_directory(int at, const std::string& directory) {
#ifdef O_PATH
    // Search permission is enough: nothing in it is listed.
    return openat(at, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    return openat(at, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// Follows `path` through its symbolic links, one at a time, to the name a
// write lands on. False where that cannot be worked out (a path that ends in
// a slash, a loop, a missing directory): the plain write then has its say.
bool find_target(const char* path, Target* target) {
    std::string directory;
    std::string name;
    if (!split_path(path, &directory, &name)) return false;
    target->directory = open_directory(AT_FDCWD, directory);
    if (target->directory < 0) return false;
    for (int links = 0; links <= kMostLinksFollowed; ++links) {
        if (fstatat(target->directory, name.c_str(), &target->st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return false;
            target->name = name;
            target->exists = false;
            return true;
        }
        if (!S_ISLNK(target->st.st_mode)) {
            target->name = name;
            target->exists = true;
            return true;
        }
        char link[4096];
        const ssize_t length = readlinkat(target->directory, name.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof link) return false;
        const std::string points_to(link, static_cast<size_t>(length));
        if (!split_path(points_to, &directory, &name)) return false;
        const int next = open_directory(points_to[0] == '/' ? AT_FDCWD : target->directory, directory);
        if (next < 0) return false;
        close(target->directory);
        target->directory = next;
    }
    return false;
}

bool same_file(const stat_t& a, const stat_t& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file mounted over (a bind mount): no rename can replace it.
bool is_mount_point(const Target& target) {
#if defined(STATX_ATTR_MOUNT_ROOT)
    struct statx about;
    if (statx(target.directory, target.name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &about) != 0) return false;
    return (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (about.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#else
    (void)target;
    return false;
#endif
}

// A directory whose entries can be added but never removed or replaced
// (append-only): a temporary file there could be neither renamed nor removed.
bool directory_keeps_its_entries(const Target& target) {
#if defined(STATX_ATTR_APPEND) && defined(STATX_ATTR_IMMUTABLE)
    struct statx about;
    if (statx(target.directory, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &about) != 0) return false;
    const uint64_t fixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    return (about.stx_attributes_mask & about.stx_attributes & fixed) != 0;
#else
    (void)target;
    return false;
#endif
}

// Extended attributes (an access control list, a user's notes) stay with a
// file written in place, but a new file would not have them. Security labels
// are given to every new file by the system and do not count.
bool has_extended_attributes(int fd) {
#if defined(__linux__)
    std::vector<char> names(size_t{64} << 10);
    const ssize_t length = flistxattr(fd, names.data(), names.size());
    if (length < 0) return errno == ERANGE;
    for (const char* name = names.data(); name < names.data() + length; name += std::strlen(name) + 1)
        if (std::strncmp(name, "security.", 9) != 0) return true;
#else
    (void)fd;
#endif
    return false;
}

ReplaceResult replace(const char* path, const ImageBytes& bytes, SignalGuard& signals) {
    Target target;
    if (!find_target(path, &target)) return write_through(path, bytes);
    if (target.exists && !S_ISREG(target.st.st_mode)) return write_through(path, bytes);
    if (!target.exists) {
#ifdef O_PATH
        // Whether the links on the way may be followed at all (in a shared
        // sticky directory, say) is the system's own judgement.
        const int probe = open(path, O_PATH | O_CLOEXEC);
        if (probe >= 0) {
            close(probe);
            return write_through(path, bytes);  // it appeared meanwhile
        }
        if (errno != ENOENT) return cannot_open(errno);
#endif
        return create_new(path, target, bytes, !directory_keeps_its_entries(target), signals);
    }
    // Opened as a plain write opens it, only not truncated: refused where
    // that is refused (a read-only file, another user's file), by the
    // system's own rules.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return cannot_open(errno);
    stat_t old;
    if (fstat(fd, &old) != 0) return closed(fd, write_failed(errno));
    if (!S_ISREG(old.st_mode)) {
        // Swapped for a device or a FIFO meanwhile: written through.
        int error = 0;
        return closed(fd, write_image(fd, bytes, &error) ? written() : write_failed(error));
    }
    // A rename gives a new file: right only where nothing ties the old one
    // to its place (other links, a mount, attributes the new file lacks).
    const bool rename_keeps_all = same_file(old, target.st) && old.st_nlink == 1 && !is_mount_point(target) &&
                                  !directory_keeps_its_entries(target) && !has_extended_attributes(fd);
    return closed(fd, replace_existing(target, fd, old, rename_keeps_all, bytes, signals));
}
#endif

}  // namespace

ReplaceResult replace_file_contents(const char* path, const uint8_t* data, size_t size, WrittenBytes written) {
    SignalGuard signals;
    return replace(path, ImageBytes{data, size, written}, signals);
}
