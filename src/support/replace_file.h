// Putting a finished image at its output path whole: it is written beside the
// target under a temporary name and renamed over it once complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ReplaceOutcome {
    Written,      // the path now holds exactly the bytes given
    CannotOpen,   // nothing could be created there (a missing directory ...)
    WriteFailed,  // writing, closing or renaming failed; `reason` says why
};

// What may become of the bytes given once they are in the file.
enum class WrittenBytes {
    Kept,      // the caller reads them again: they stay as they are
    Released,  // the caller is done with them: the memory of each piece goes
               // back to the system as soon as it is written, and the file's
               // own pages can reuse it (see release_image_pages)
};

struct ReplaceResult {
    ReplaceOutcome outcome;
    std::string reason;
};

// A regular file (or a missing one) is replaced atomically: a reader sees the
// old file or the new one, never a part, and a failure leaves the old file as
// it was and no temporary file behind. A symbolic link keeps pointing where it
// pointed; the file it names is replaced the same way. Anything else that
// exists at `path` (a device, a FIFO) is written through in place.
// With WrittenBytes::Released the contents of `data` are lost, success or not.
ReplaceResult replace_file_contents(const char* path, const uint8_t* data, size_t size,
                                    WrittenBytes written = WrittenBytes::Kept);
