// Putting a finished image at its output path whole: it is written beside the
// target under a temporary name and renamed over it once complete, wherever
// that does what a plain write would do; elsewhere it is written in place.
// The policy alone, from what is seen at the path to the route taken, is
// decide_route in replace_route.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

enum class ReplaceOutcome {
    Written,      // the path now holds exactly the bytes given
    CannotOpen,   // a plain open for writing is refused (a missing directory,
                  // a write-protected file ...); nothing was changed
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

// Puts `size` bytes at `path`, doing neither less nor more than a plain
// truncating open for writing would allow: where that open is refused, so is
// this (CannotOpen, nothing changed). Otherwise:
// - A regular file (or a missing one) is normally replaced atomically: a
//   reader sees the old file or the new one, never a part; a failure leaves
//   the old file as it was and no temporary file behind; the replaced file
//   keeps its owner, group and permission bits.
// - Where a rename cannot give that same result, the file is written in
//   place, as a plain write would: a file with more than one link, one whose
//   owner, group or extended attributes the new file could not take over, a
//   mount point, a directory where no file can be created or renamed, or no
//   room for a second copy. The room the image needs is reserved first
//   where the file system allows it, so a full disk or a file size limit
//   still fails before the old contents are touched.
// - A symbolic link keeps pointing where it pointed; the file it names is
//   written as above. A failed write through a dangling link leaves the link
//   dangling.
// - Anything else that exists at `path` (a device, a FIFO) is written
//   through in place.
// While the temporary file exists, a signal whose default action ends the
// process removes it and then ends the process as that signal would; a
// signal ignored by the caller stays ignored.
// With WrittenBytes::Released the contents of `data` are lost, success or not.
ReplaceResult replace_file_contents(const char* path, const uint8_t* data, size_t size,
                                    WrittenBytes written = WrittenBytes::Kept);

// What replace_file_contents(path, ..., size) would meet before it writes
// its first byte, with the same outcome and reason: CannotOpen where the plain
// open would be refused (a directory, a missing folder, a path through a
// file, a write-protected file), WriteFailed for a size past the file size
// limit or a device that refuses even an empty write; Written where the write
// would go ahead. Nothing is created, truncated or written, and a FIFO is not
// opened. A full disk shows only when the bytes are written.
ReplaceResult check_output_path(const char* path, size_t size);

// Contents made a piece at a time (a text encoding of an image, say), whose
// whole length is known before the first piece: never held whole in memory.
class GeneratedContents {
public:
    // The room every piece given to next() has, at least.
    static constexpr size_t kPieceRoom = size_t{1} << 20;

    virtual ~GeneratedContents() = default;
    virtual uint64_t size() const = 0;
    // Starts again from the first byte: a write may be begun twice, unless
    // source_memory() says the contents cannot be made twice.
    virtual void rewind() = 0;
    // Puts the next bytes into `out`, at most `room`; 0 only at the end.
    virtual size_t next(uint8_t* out, size_t room) = 0;
    // Released when the contents give back the memory they are made from as
    // they go: then they are made once, and a write that runs out of room is
    // not begun again in place.
    virtual WrittenBytes source_memory() const { return WrittenBytes::Kept; }
};

// The same as replace_file_contents for contents made while they are written.
ReplaceResult replace_file_generated(const char* path, GeneratedContents& contents);

// The temporary name the image is written under beside `output_name` (a name
// without a directory), told apart by `tag`: never longer than `longest`, and
// never longer than the output's own name where that is longer than
// kShortTemporaryName, so that it fits wherever the output's name fits. Empty
// when `longest` leaves no room for a name that can be told apart.
constexpr size_t kShortTemporaryName = 32;
std::string temporary_name_for(const std::string& output_name, size_t longest, uint32_t tag);

}  // namespace vantrel
