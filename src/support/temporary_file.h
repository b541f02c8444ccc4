// A file that lives under a temporary name in a directory until it is renamed
// over its real name or removed, and is removed first if a signal ends the process.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/file_system.h"

namespace vantrel {

// For as long as it lives: SIGXFSZ ignored, so that a write past a file size
// limit fails with EFBIG and is reported instead of ending the process with
// the old file gone; every signal whose default action ends the process (an
// interrupt from the console, a build system stopping the job, a closed pipe,
// a timer ...) removes the pending temporary file first, then ends the
// process as it would have. A signal ignored when the guard is made stays
// ignored, and one the caller handles is left to its handler. Everything is
// restored when the guard goes.
class EndingSignalGuard {
public:
    EndingSignalGuard();
    ~EndingSignalGuard();
    EndingSignalGuard(const EndingSignalGuard&) = delete;
    EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;

    // Around the creation, renaming and removal of the temporary file: no
    // handler runs between a change of the file and the note of it.
    void hold();
    void release();

private:
#ifdef _WIN32
    struct Replaced {
        int signal_number;
        void (*previous)(int);
    };
    std::vector<Replaced> replaced_;
#else
    struct Replaced {
        int signal_number;
        struct sigaction previous;
    };
    std::vector<Replaced> replaced_;
    sigset_t held_;
    sigset_t before_;
    struct sigaction previous_file_size_ = {};
    bool file_size_replaced_ = false;
#endif
};

// One temporary file in `directory`, under `guard` for as long as it exists.
// One may exist at a time in the process: the signal handler knows of one.
class TemporaryFile {
public:
    TemporaryFile(EndingSignalGuard& guard, const file_system::Directory& directory)
        : guard_(guard), directory_(directory) {}
    ~TemporaryFile();  // closes and removes a file not renamed
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates a new empty file, open for writing, under the first free one of
    // the names `name_for(0)`, `name_for(1)` ... (a few dozen tries: another
    // process would have to take every one of them first). False with errno
    // where none could be made; an empty name ends the tries at once.
    bool create(const std::function<std::string(unsigned attempt)>& name_for);

    const file_system::Directory& directory() const { return directory_; }
    const std::string& name() const { return name_; }
    int fd() const { return fd_; }

    // Closes the file: false with `error` (errno) where the close fails.
    bool close(int* error);

    // Renames the file over `target` in its directory. False with errno (on
    // Windows the system's last error) when the rename is refused: the
    // temporary file stays, still pending.
    bool rename_over(const std::string& target);

    // Closes and removes the file, if it exists.
    void remove();

private:
    EndingSignalGuard& guard_;
    file_system::Directory directory_;
    std::string name_;
    int fd_ = -1;
    bool pending_ = false;  // this object's file exists under `name_`
};

}  // namespace vantrel
