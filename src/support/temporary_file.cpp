// A file that lives under a temporary name in a directory until it is renamed
// over its real name or removed, and is removed first if a signal ends the process.
#include "support/temporary_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vantrel {

namespace {

// ---------------------------------------------------------------------------
// The temporary file the signal handler removes, noted while it exists.

#ifdef _WIN32
char g_pending_path[MAX_PATH * 4];  // its directory and name
#else
int g_pending_directory = -1;
char g_pending_name[256];  // a name in a directory: at most 255 bytes
#endif
volatile std::sig_atomic_t g_pending = 0;

// False where the file's name cannot be noted for the handler: such a file
// is not made.
bool fits_the_note(const file_system::Directory& directory, const std::string& name) {
#ifdef _WIN32
    return directory.size() + name.size() < sizeof g_pending_path;
#else
    (void)directory;
    return name.size() < sizeof g_pending_name;
#endif
}

void note_pending(const file_system::Directory& directory, const std::string& name) {
#ifdef _WIN32
    const std::string path = directory + name;
    std::memcpy(g_pending_path, path.c_str(), path.size() + 1);
#else
    g_pending_directory = directory;
    std::memcpy(g_pending_name, name.c_str(), name.size() + 1);
#endif
    g_pending = 1;
}

// The signal handler: C linkage, as a handler must have, and seen by no other unit.
extern "C" {
static void remove_temporary_and_end(int signal_number);
}

#ifdef _WIN32
void remove_temporary_and_end(int signal_number) {
    if (g_pending) _unlink(g_pending_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The signals a console sends.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
void remove_temporary_and_end(int signal_number) {
    // Only calls that are safe in a signal handler.
    if (g_pending) unlinkat(g_pending_directory, g_pending_name, 0);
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
#endif

}  // namespace

// ---------------------------------------------------------------------------
// The guard.

#ifdef _WIN32
EndingSignalGuard::EndingSignalGuard() {
    for (const int signal_number : kEndingSignals) {
        void (*const previous)(int) = std::signal(signal_number, remove_temporary_and_end);
        if (previous == SIG_ERR) continue;
        // Ignored or handled by the caller: it stays so.
        if (previous != SIG_DFL)
            std::signal(signal_number, previous);
        else
            replaced_.push_back({signal_number, previous});
    }
}

EndingSignalGuard::~EndingSignalGuard() {
    for (const Replaced& replaced : replaced_)
        std::signal(replaced.signal_number, replaced.previous);
}

void EndingSignalGuard::hold() {}
void EndingSignalGuard::release() {}
#else
EndingSignalGuard::EndingSignalGuard() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    file_size_replaced_ = sigaction(SIGXFSZ, &ignore, &previous_file_size_) == 0;

    // Left alone: an ignored signal, and a handler someone else set.
    sigemptyset(&held_);
    sigemptyset(&before_);
    std::vector<Replaced> chosen;
    for (const int signal_number : ending_signals()) {
        Replaced current;
        current.signal_number = signal_number;
        if (sigaction(signal_number, nullptr, &current.previous) != 0) continue;
        if ((current.previous.sa_flags & SA_SIGINFO) != 0 || current.previous.sa_handler != SIG_DFL) continue;
        chosen.push_back(current);
        sigaddset(&held_, signal_number);
    }
    struct sigaction remove = {};
    remove.sa_handler = remove_temporary_and_end;
    remove.sa_mask = held_;  // one handler at a time
    for (const Replaced& replaced : chosen)
        if (sigaction(replaced.signal_number, &remove, nullptr) == 0) replaced_.push_back(replaced);
}

EndingSignalGuard::~EndingSignalGuard() {
    for (const Replaced& replaced : replaced_)
        sigaction(replaced.signal_number, &replaced.previous, nullptr);
    if (file_size_replaced_) sigaction(SIGXFSZ, &previous_file_size_, nullptr);
}

void EndingSignalGuard::hold() {
    const int error = errno;
    sigprocmask(SIG_BLOCK, &held_, &before_);
    errno = error;
}
void EndingSignalGuard::release() {
    const int error = errno;
    sigprocmask(SIG_SETMASK, &before_, nullptr);
    errno = error;
}
#endif

// ---------------------------------------------------------------------------
// The file.

TemporaryFile::~TemporaryFile() {
    remove();
    if (fd_ >= 0) file_system::close_file(fd_);
}

bool TemporaryFile::create(const std::function<std::string(unsigned attempt)>& name_for) {
    constexpr unsigned kTries = 100;
    for (unsigned attempt = 0; attempt < kTries; ++attempt) {
        const std::string name = name_for(attempt);
        if (name.empty()) return false;
        if (!fits_the_note(directory_, name)) {
            errno = ENAMETOOLONG;
            return false;
        }
        guard_.hold();
        fd_ = file_system::create_exclusive(directory_, name.c_str());
        if (fd_ >= 0) note_pending(directory_, name);
        guard_.release();
        if (fd_ >= 0) {
            name_ = name;
            pending_ = true;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool TemporaryFile::close(int* error) {
    const int fd = fd_;
    fd_ = -1;
    if (file_system::close_file(fd) == 0) return true;
    *error = errno;
    return false;
}

bool TemporaryFile::rename_over(const std::string& target) {
    guard_.hold();
    const bool renamed = file_system::rename_within(directory_, name_.c_str(), target.c_str());
    if (renamed) g_pending = 0;
    guard_.release();
    pending_ = !renamed;
    return renamed;
}

void TemporaryFile::remove() {
    if (!pending_) return;
    // Closed first: an open file cannot be removed everywhere.
    if (fd_ >= 0) file_system::close_file(fd_);
    fd_ = -1;
    guard_.hold();
    file_system::unlink_within(directory_, name_.c_str());
    g_pending = 0;
    guard_.release();
    pending_ = false;
}

}  // namespace vantrel
