// Files put into one directory by name, never through whatever stands at the
// name: each is written under a new temporary name and renamed over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/file_identity.h"
#include "support/file_system.h"
#include "support/temporary_file.h"

namespace vantrel {

// What stands at a name in the directory, the name itself looked at: a
// symbolic link is a link here, whatever it points to.
enum class NameHolds {
    Nothing,
    RegularFile,
    SymbolicLink,
    Directory,
    Other,  // a FIFO, a device, a socket
};

struct NameState {
    NameHolds holds = NameHolds::Nothing;
    FileIdentity identity;  // of the entry itself (a link's own, not its target's)
    FileIdentity resolved;  // a symbolic link's target, when it leads to a file (unknown otherwise)
    bool writable = false;  // a regular file that the caller may open for writing
};

class OutputDirectory {
public:
    OutputDirectory() = default;
    ~OutputDirectory();  // abandons an unfinished file
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    // Opens `path` as the directory to write into, creating it and its
    // parents when missing. A symbolic link to a directory is followed:
    // naming it was the caller's choice. Only the names inside are guarded.
    bool open(const std::string& path, std::string* error);

    // "DIR/name", as messages name a file of the directory.
    std::string path_of(const std::string& name) const;

    // What stands at `name`; false and `error` when it cannot be looked at.
    bool look(const std::string& name, NameState* state, std::string* error) const;

    // Starts the file that is to become `name`: an empty file under a new
    // temporary name in the directory, removed again if the process is ended
    // by a signal before finish_file or abandon_file.
    bool begin_file(const std::string& name, std::string* error);
    bool write(const uint8_t* data, size_t size, std::string* error);
    // Closes the file and renames it over `name`. What stood there (a file, a
    // link, a FIFO, a device node) is replaced as an entry, never opened or
    // written through; a directory there makes it fail. On failure the
    // temporary file is gone.
    bool finish_file(std::string* error);
    // Removes the temporary file of a file begun and not finished.
    void abandon_file();

    // Removes the entry at `name` (a link itself, not what it points to).
    bool remove(const std::string& name, std::string* error);

private:
    file_system::Directory directory() const;  // where names are created, renamed, removed

    std::string path_;
    int dir_fd_ = -1;                           // the directory, for names relative to it (not on Windows)
    std::string file_name_;                     // the name the file begun is to take
    std::optional<EndingSignalGuard> signals_;  // while a file is begun
    std::optional<TemporaryFile> file_;         // the file begun, until it is finished or abandoned
};

}  // namespace vantrel
