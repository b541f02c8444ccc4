// Putting a finished image at its output path whole: it is written beside the
// target under a temporary name and renamed over it once complete, wherever
// that does what a plain write would do; elsewhere it is written in place.
#include "support/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "support/file_system.h"
#include "support/image_buffer.h"
#include "support/temporary_file.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#endif

namespace vantrel {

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

using file_system::close_file;
using file_system::create_exclusive;
using file_system::Directory;
using file_system::is_regular;
using file_system::rewind_file;
using file_system::stat_t;
using file_system::unlink_within;

// ---------------------------------------------------------------------------
// The platform's file calls that only the replacement makes.

constexpr size_t kLongestName = 255;

#ifdef _WIN32
bool cut_file(int fd, size_t size) {
    return _chsize_s(fd, static_cast<__int64>(size)) == 0;
}
int open_plain_write(const char* path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_existing_for_writing(const char* path) {
    return _open(path, _O_WRONLY | _O_BINARY);
}
// Whether a new file could be made in `directory`: it must be there.
int new_name_refusal(const Directory& directory) {
    stat_t st;
    return file_system::stat_path(directory.empty() ? "." : directory.c_str(), &st) == 0 ? 0 : errno;
}
int open_reading(const Directory& directory, const char* name) {
    return _open((directory + name).c_str(), _O_RDONLY | _O_BINARY);
}
size_t longest_name_in(const Directory&) {
    return kLongestName;
}
bool beyond_size_limit(size_t) {
    return false;
}
bool reserve_room(int, size_t, int*) {
    return true;
}
#else
bool cut_file(int fd, size_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}
int open_plain_write(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
}
// Never waits: not for a device's line, not for a FIFO's reader.
int open_existing_for_writing(const char* path) {
    return open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}
// Whether a new file could be made in `directory`, by the system's own
// rules (permissions, root's rights, a read-only file system): 0 or why not.
int new_name_refusal(Directory directory) {
    return faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}
int open_reading(Directory directory, const char* name) {
    return openat(directory, name, O_RDONLY | O_CLOEXEC);
}
size_t longest_name_in(Directory directory) {
    const long longest = fpathconf(directory, _PC_NAME_MAX);
    return longest > 0 && static_cast<size_t>(longest) < kLongestName ? static_cast<size_t>(longest) : kLongestName;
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

// The piece in which a complete temporary file is copied.
constexpr size_t kCopyPiece = size_t{1} << 20;

// The image: in the caller's memory, or, once that memory has been given
// back, in the complete temporary file open at `from_fd`.
struct ImageBytes {
    const uint8_t* data;
    size_t size;
    WrittenBytes written;
    int from_fd = -1;
    // Only the path is checked (check_output_path): every decision up to the
    // first byte is taken, and nothing is created, truncated or written.
    bool probe = false;
    GeneratedContents* generated = nullptr;  // made while written, instead of `data`
};

// Writes every byte or says why not. Released bytes go back a slice at a
// time, each as soon as it is in the file.
bool write_all(int fd, const uint8_t* data, size_t size, WrittenBytes written, int* error) {
    // An image of one slice or less is written in one piece and kept: giving
    // back its few pages costs more than the memory is worth, and the process
    // ends moments later.
    const bool release = written == WrittenBytes::Released && size > kReleaseSlice;
    while (size > 0) {
        const size_t slice = release && size > kReleaseSlice ? kReleaseSlice : size;
        if (!file_system::write_fully(fd, data, slice, error)) {
            if (*error == 0) *error = EIO;  // a write that made no progress
            return false;
        }
        if (release) release_image_pages(data, slice);
        data += slice;
        size -= slice;
    }
    return true;
}

bool copy_all(int from_fd, int to_fd, size_t size, int* error) {
    std::vector<uint8_t> piece(std::min(size, kCopyPiece));
    while (size > 0) {
        const long n = file_system::read_some(from_fd, piece.data(), std::min(size, piece.size()));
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

// Contents made a piece at a time, from their first byte, into one buffer.
bool write_generated(int fd, GeneratedContents& contents, size_t size, int* error) {
    std::vector<uint8_t> piece(GeneratedContents::kPieceRoom);
    contents.rewind();
    while (size > 0) {
        const size_t length = contents.next(piece.data(), piece.size());
        if (length == 0 || length > size) {
            *error = EIO;  // the contents disagree with their own length
            return false;
        }
        if (!write_all(fd, piece.data(), length, WrittenBytes::Kept, error)) return false;
        size -= length;
    }
    return true;
}

bool write_image(int fd, const ImageBytes& bytes, int* error) {
    if (bytes.from_fd >= 0) return copy_all(bytes.from_fd, fd, bytes.size, error);
    if (bytes.generated) return write_generated(fd, *bytes.generated, bytes.size, error);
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

// An empty write to an open device: one that refuses every write (a full
// one) refuses it too, and a device that takes data takes nothing from it.
ReplaceResult probe_write(int fd) {
    static const uint8_t kNothing[1] = {0};
    return file_system::write_some(fd, kNothing, 0) < 0 ? write_failed(errno) : written();
}

// A name that ends in a slash after something that is not a directory: the
// system says "Is a directory" of it, though it is the path that goes through
// a file. 0 for any other path.
int slash_after_a_file(const char* path) {
    std::string before(path);
    if (before.empty() || before.back() != '/') return 0;
    while (!before.empty() && before.back() == '/') before.pop_back();
    stat_t st;
    if (before.empty() || file_system::stat_path(before.c_str(), &st) != 0) return 0;
    return (st.st_mode & S_IFMT) == S_IFDIR ? 0 : ENOTDIR;
}

// What a plain write through `path` would meet before its first byte, with
// nothing created or truncated: a missing or refused path, a device that
// refuses even an empty write. A FIFO is not opened (its reader would see an
// end of data), only its permissions asked.
ReplaceResult probe_through(const char* path) {
    stat_t st;
    if (file_system::stat_path(path, &st) != 0) return cannot_open(errno);  // what creating it would meet
#ifndef _WIN32
    if (S_ISFIFO(st.st_mode)) return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? written() : cannot_open(errno);
#endif
    const int fd = open_existing_for_writing(path);
    if (fd < 0) return cannot_open(errno);
    return closed(fd, is_regular(st) ? written() : probe_write(fd));
}

// A plain truncating write through `path`: for what is not a regular file
// (a device, a FIFO) and wherever the path cannot be worked out.
ReplaceResult write_through(const char* path, const ImageBytes& bytes) {
    if (const int error = slash_after_a_file(path)) return cannot_open(error);
    if (bytes.probe) return probe_through(path);
    const int fd = open_plain_write(path);
    if (fd < 0) return cannot_open(errno);
    int error = 0;
    return closed(fd, write_image(fd, bytes, &error) ? written() : write_failed(error));
}

// ---------------------------------------------------------------------------
// The temporary file beside the target (temporary_file.h removes it if a
// signal ends the process meanwhile).

uint32_t next_tag() {
    static uint32_t counter = 0;
    ++counter;
    return (static_cast<uint32_t>(std::time(nullptr)) * 2654435761u) ^ (file_system::process_id() << 12) ^
           (counter * 40503u);
}

// Creates a new empty file under a free temporary name for `target_name`.
bool create_beside(TemporaryFile& temporary, const std::string& target_name) {
    const size_t longest = longest_name_in(temporary.directory());
    return temporary.create([&](unsigned) { return temporary_name_for(target_name, longest, next_tag()); });
}

// The owner, group and permission bits of `old`, as a truncating write
// would have kept them. False where they cannot all be carried over.
bool take_over(const TemporaryFile& temporary, const stat_t& old) {
#ifdef _WIN32
    (void)temporary;
    (void)old;
    return true;
#else
    const int fd = temporary.fd();
    stat_t mine;
    if (fstat(fd, &mine) != 0) return false;
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
#endif
}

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
Attempt write_and_rename(const Target& target, const stat_t* old, const ImageBytes& bytes, TemporaryFile& temporary) {
    if (!create_beside(temporary, target.name)) return {Route::NotPossible, {}};
    int error = 0;
    // A new file that cannot take over the old one's owner and permissions,
    // or no room for a second copy: a write in place may still do what a
    // plain write does.
    if ((old && !take_over(temporary, *old)) || !reserve_room(temporary.fd(), bytes.size, &error)) {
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
bool take_from_temporary(const TemporaryFile& temporary, ImageBytes* bytes) {
    bytes->from_fd = open_reading(temporary.directory(), temporary.name().c_str());
    return bytes->from_fd >= 0;
}

void drop_temporary_source(TemporaryFile& temporary, ImageBytes* bytes) {
    if (bytes->from_fd >= 0) close_file(bytes->from_fd);
    bytes->from_fd = -1;
    temporary.remove();
}

// A new file at the target, by a rename where `by_rename` allows it. A
// failure leaves nothing there: a dangling link stays dangling.
ReplaceResult create_new(const char* path, const Target& target, ImageBytes bytes, bool by_rename,
                         EndingSignalGuard& signals) {
    if (beyond_size_limit(bytes.size)) return write_failed(EFBIG);
    if (bytes.probe) {
        const int refusal = new_name_refusal(target.directory);
        return refusal == 0 ? written() : cannot_open(refusal);
    }
    TemporaryFile temporary(signals, target.directory);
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

ReplaceResult replace(const char* path, const ImageBytes& bytes, EndingSignalGuard& signals) {
    Target target;
    target.directory = directory_of(path);
    target.name = std::string(path).substr(target.directory.size());
    target.exists = file_system::stat_path(path, &target.st) == 0;
    if (target.name.empty() || (target.exists && !is_regular(target.st))) return write_through(path, bytes);
    if (!target.exists) return create_new(path, target, bytes, true, signals);
    // Refused where a plain open for writing is refused (a read-only file).
    // The check is closed again at once: an open file cannot be renamed over.
    const int probe = open_existing_for_writing(path);
    if (probe < 0) return cannot_open(errno);
    _close(probe);
    if (beyond_size_limit(bytes.size)) return write_failed(EFBIG);
    if (bytes.probe) return written();
    TemporaryFile temporary(signals, target.directory);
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
                               EndingSignalGuard& signals) {
    if (beyond_size_limit(bytes.size)) return write_failed(EFBIG);
    TemporaryFile temporary(signals, target.directory);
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

ReplaceResult replace(const char* path, const ImageBytes& bytes, EndingSignalGuard& signals) {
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
    // A probe does not create it should it have gone meanwhile.
    const int fd =
        bytes.probe ? open_existing_for_writing(path) : open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return cannot_open(errno);
    stat_t old;
    if (fstat(fd, &old) != 0) return closed(fd, write_failed(errno));
    if (!S_ISREG(old.st_mode)) {
        // Swapped for a device or a FIFO meanwhile: written through.
        if (bytes.probe) return closed(fd, probe_write(fd));
        int error = 0;
        return closed(fd, write_image(fd, bytes, &error) ? written() : write_failed(error));
    }
    if (bytes.probe) return closed(fd, beyond_size_limit(bytes.size) ? write_failed(EFBIG) : written());
    // A rename gives a new file: right only where nothing ties the old one
    // to its place (other links, a mount, attributes the new file lacks).
    const bool rename_keeps_all = same_file(file_system::identity_of(old), file_system::identity_of(target.st)) &&
                                  old.st_nlink == 1 && !is_mount_point(target) &&
                                  !directory_keeps_its_entries(target) && !has_extended_attributes(fd);
    return closed(fd, replace_existing(target, fd, old, rename_keeps_all, bytes, signals));
}
#endif

}  // namespace

ReplaceResult replace_file_contents(const char* path, const uint8_t* data, size_t size, WrittenBytes written) {
    EndingSignalGuard signals;
    return replace(path, ImageBytes{data, size, written}, signals);
}

ReplaceResult check_output_path(const char* path, size_t size) {
    EndingSignalGuard signals;
    ImageBytes probe{nullptr, size, WrittenBytes::Kept};
    probe.probe = true;
    return replace(path, probe, signals);
}

ReplaceResult replace_file_generated(const char* path, GeneratedContents& contents) {
    EndingSignalGuard signals;
    if (static_cast<size_t>(contents.size()) != contents.size()) return write_failed(EFBIG);
    ImageBytes bytes{nullptr, static_cast<size_t>(contents.size()), contents.source_memory()};
    bytes.generated = &contents;
    return replace(path, bytes, signals);
}

}  // namespace vantrel
