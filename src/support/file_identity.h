// Which file a name leads to, as the file system tells files apart: two names
// with the same identity are the same file (a hard link, or the same path).
#pragma once

#include <cstdint>

namespace vantrel {

struct FileIdentity {
    bool known = false;   // false where the platform could not say
    uint64_t device = 0;  // the file system (on Windows the volume's serial number)
    uint64_t inode = 0;   // the file within it (on Windows the file index)
};

// False when either side is unknown: an unknown file is never taken for another.
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

}  // namespace vantrel
