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
#include <optional>
#include <vector>

#include "support/file_system.h"
#include "support/image_buffer.h"
#include "support/replace_route.h"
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
std::optional<uint64_t> file_size_limit() {
    return std::nullopt;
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

// The caller's file size limit, past which a write fails with EFBIG.
std::optional<uint64_t> file_size_limit() {
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<uint64_t>(limit.rlim_cur);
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
    return {ReplaceOutcome::CannotOpen, reason_for(error)};
}
ReplaceResult write_failed(int error) {
    return {ReplaceOutcome::WriteFailed, reason_for(error)};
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

// The owner, group and permission bits of the replaced file, as a truncating
// write would have kept them. False where they cannot all be carried over.
bool take_over(const TemporaryFile& temporary, const KeptAttributes& old) {
#ifdef _WIN32
    (void)temporary;
    (void)old;
    return true;
#else
    const int fd = temporary.fd();
    stat_t mine;
    if (fstat(fd, &mine) != 0) return false;
    if ((mine.st_uid != old.owner || mine.st_gid != old.group) && fchown(fd, old.owner, old.group) != 0)
        return false;
    return fchmod(fd, static_cast<mode_t>(old.mode & 07777)) == 0;
#endif
}

// ---------------------------------------------------------------------------
// Looking at the target: the snapshot that decide_route (replace_route.h)
// decides from, and what the routes need to carry the decision out.

// Where the image goes: the name a write of the output path lands on, in
// its directory, after every symbolic link on the way.
struct Target {
#ifdef _WIN32
    Directory directory;
#else
    Directory directory = -1;
#endif
    std::string name;
    bool exists = false;
    bool through_link = false;
    stat_t st{};  // when it exists, not following a link
    int fd = -1;  // the regular file there, open for writing (a real write only)

    Target() = default;
    ~Target() {
#ifndef _WIN32
        if (directory >= 0) close(directory);
#endif
        if (fd >= 0) close_file(fd);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Hands the open file over to the route that closes it.
    int take_fd() {
        const int open_fd = fd;
        fd = -1;
        return open_fd;
    }
};

FileKind kind_of(const stat_t& st) {
    switch (st.st_mode & S_IFMT) {
    case S_IFREG: return FileKind::Regular;
    case S_IFDIR: return FileKind::Directory;
    case S_IFCHR: return FileKind::CharacterDevice;
#ifdef S_IFIFO
    case S_IFIFO: return FileKind::Fifo;
#endif
#ifdef S_IFBLK
    case S_IFBLK: return FileKind::BlockDevice;
#endif
#ifdef S_IFSOCK
    case S_IFSOCK: return FileKind::Socket;
#endif
    default: return FileKind::Other;
    }
}

// A name that ends in a slash after something that is not a directory: the
// system says "Is a directory" of it, though it is the path that goes through
// a file.
bool slash_after_a_file(const char* path) {
    std::string before(path);
    if (before.empty() || before.back() != '/') return false;
    while (!before.empty() && before.back() == '/') before.pop_back();
    stat_t st;
    if (before.empty() || file_system::stat_path(before.c_str(), &st) != 0) return false;
    return (st.st_mode & S_IFMT) != S_IFDIR;
}

// An empty write to an open device: one that refuses every write (a full
// one) refuses it too, and a device that takes data takes nothing from it.
// 0 or errno.
int empty_write_error(int fd) {
    static const uint8_t kNothing[1] = {0};
    return file_system::write_some(fd, kNothing, 0) < 0 ? errno : 0;
}

// Closes the dry run's `fd` after `error` (0 or the errno of what went
// before): the first failure of the two.
int closed_after(int fd, int error) {
    if (close_file(fd) != 0 && error == 0) return errno;
    return error;
}

// What a plain write through `path` would meet before its first byte, with
// nothing created or truncated. A FIFO is not opened (its reader would see
// an end of data), only its permissions asked.
void look_through(const char* path, DryRunLooks* looks) {
    stat_t st;
    if (file_system::stat_path(path, &st) != 0) {
        looks->path_stat_error = errno;
        return;
    }
    looks->path_kind = kind_of(st);
#ifndef _WIN32
    if (S_ISFIFO(st.st_mode)) {
        looks->fifo_access_error = faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? 0 : errno;
        return;
    }
#endif
    const int fd = open_existing_for_writing(path);
    if (fd < 0) {
        looks->path_open_error = errno;
        return;
    }
    looks->path_write_error = closed_after(fd, is_regular(st) ? 0 : empty_write_error(fd));
}

// Where a look goes no further than the name: a device or FIFO, written
// through, or a name no file stands at yet; a dry run's looks taken. True
// when the look ends here.
bool look_ends_at_the_name(TargetSnapshot& snapshot, const Target& target, const char* path, bool dry_run) {
    if (written_through(snapshot)) {
        if (dry_run) look_through(path, &*snapshot.dry_run);
        return true;
    }
    if (!target.exists) {
        if (dry_run) snapshot.dry_run->new_name_error = new_name_refusal(target.directory);
        return true;
    }
    return false;
}

#ifdef _WIN32
std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

TargetSnapshot look_at(const char* path, bool dry_run, Target* target) {
    TargetSnapshot snapshot;
    if (dry_run) snapshot.dry_run.emplace();
    snapshot.slash_after_file = slash_after_a_file(path);
    target->directory = directory_of(path);
    target->name = std::string(path).substr(target->directory.size());
    target->exists = file_system::stat_path(path, &target->st) == 0;
    snapshot.resolved = !target->name.empty();
    snapshot.kind = target->exists ? kind_of(target->st) : FileKind::Missing;
    snapshot.size_limit = file_size_limit();
    if (look_ends_at_the_name(snapshot, *target, path, dry_run)) return snapshot;
    // Refused where a plain open for writing is refused (a read-only file).
    // The check is closed again at once: an open file cannot be renamed over.
    const int probe = open_existing_for_writing(path);
    if (probe < 0) {
        snapshot.open_error = errno;
        return snapshot;
    }
    _close(probe);
    snapshot.opened_kind = FileKind::Regular;
    snapshot.attributes = {static_cast<uint32_t>(target->st.st_mode & 07777), 0, 0};
    return snapshot;
}
#else
constexpr int kMostLinksFollowed = 40;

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
        target->through_link = true;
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

// Looks at what stands at `path` as a write of it would meet it. A real
// write (not `dry_run`) leaves an existing regular file open for writing in
// `target->fd`, as a plain write opens it, only not truncated; a dry run
// opens nothing it does not close again, creates nothing, and looks further
// at what the write would meet before its first byte.
TargetSnapshot look_at(const char* path, bool dry_run, Target* target) {
    TargetSnapshot snapshot;
    if (dry_run) snapshot.dry_run.emplace();
    snapshot.slash_after_file = slash_after_a_file(path);
    snapshot.resolved = find_target(path, target);
    snapshot.through_link = target->through_link;
    snapshot.size_limit = file_size_limit();
    if (snapshot.resolved) {
        snapshot.kind = target->exists ? kind_of(target->st) : FileKind::Missing;
        if (!target->exists) {
#ifdef O_PATH
            const int probe = open(path, O_PATH | O_CLOEXEC);
            if (probe >= 0) close(probe);
            snapshot.reopen_error = probe >= 0 ? 0 : errno;
#endif
            if (snapshot.reopen_error == ENOENT) snapshot.directory_keeps_entries = directory_keeps_its_entries(*target);
        }
    }
    if (look_ends_at_the_name(snapshot, *target, path, dry_run)) return snapshot;
    // Opened as a plain write opens it, only not truncated: refused where
    // that is refused (a read-only file, another user's file), by the
    // system's own rules. A dry run does not create it should it have gone
    // meanwhile.
    const int fd =
        dry_run ? open_existing_for_writing(path) : open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        snapshot.open_error = errno;
        return snapshot;
    }
    stat_t old;
    if (fstat(fd, &old) != 0) {
        snapshot.opened_stat_error = errno;
        close(fd);
        return snapshot;
    }
    snapshot.opened_kind = kind_of(old);
    snapshot.opened_is_target =
        same_file(file_system::identity_of(old), file_system::identity_of(target->st));
    snapshot.link_count = static_cast<uint64_t>(old.st_nlink);
    snapshot.attributes = {static_cast<uint32_t>(old.st_mode & 07777), static_cast<uint32_t>(old.st_uid),
                           static_cast<uint32_t>(old.st_gid)};
    if (snapshot.opened_kind == FileKind::Regular) {
        snapshot.mount_point = is_mount_point(*target);
        snapshot.directory_keeps_entries = directory_keeps_its_entries(*target);
        snapshot.extended_attributes = has_extended_attributes(fd);
    }
    if (dry_run) {
        snapshot.dry_run->opened_write_error =
            closed_after(fd, snapshot.opened_kind == FileKind::Regular ? 0 : empty_write_error(fd));
    } else {
        target->fd = fd;
    }
    return snapshot;
}
#endif

// ---------------------------------------------------------------------------
// The routes: each carries out one decision.

enum class Step {
    Finished,       // done, well or not: `result` says
    NotPossible,    // a rename cannot give what a plain write would; nothing changed
    RenameRefused,  // the temporary file holds the whole image, the target refused the rename
};

struct Attempt {
    Step step;
    ReplaceResult result;
};

// The normal way: the image written whole under a temporary name beside the
// target, then renamed over it. `old` is what the new file takes over from
// the file it replaces, when there is one.
Attempt write_and_rename(const Target& target, const KeptAttributes* old, const ImageBytes& bytes,
                         TemporaryFile& temporary) {
    if (!create_beside(temporary, target.name)) return {Step::NotPossible, {}};
    int error = 0;
    // A new file that cannot take over the old one's owner and permissions,
    // or no room for a second copy: a write in place may still do what a
    // plain write does.
    if ((old && !take_over(temporary, *old)) || !reserve_room(temporary.fd(), bytes.size, &error)) {
        temporary.remove();
        return {Step::NotPossible, {}};
    }
    if (!write_image(temporary.fd(), bytes, &error)) {
        temporary.remove();
        // Out of room after all, and the bytes are still at hand.
        const bool room = error == ENOSPC
#ifdef EDQUOT
                          || error == EDQUOT
#endif
            ;
        if (room && bytes.written == WrittenBytes::Kept && bytes.from_fd < 0) return {Step::NotPossible, {}};
        return {Step::Finished, write_failed(error)};
    }
    if (!temporary.close(&error)) {
        temporary.remove();
        return {Step::Finished, write_failed(error)};
    }
    if (!temporary.rename_over(target.name)) return {Step::RenameRefused, {}};
    return {Step::Finished, written()};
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
    TemporaryFile temporary(signals, target.directory);
    if (by_rename) {
        const Attempt attempt = write_and_rename(target, nullptr, bytes, temporary);
        if (attempt.step == Step::Finished) return attempt.result;
        if (attempt.step == Step::RenameRefused && !take_from_temporary(temporary, &bytes))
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

// The existing regular file at the target, open for writing at `fd` (on
// Windows not open: an open file cannot be renamed over): replaced by a
// rename where the decision allows it, else written in place.
ReplaceResult replace_existing(const char* path, const Target& target, int fd, const RouteDecision& decision,
                               ImageBytes bytes, EndingSignalGuard& signals) {
    TemporaryFile temporary(signals, target.directory);
    if (decision.by_rename) {
        const Attempt attempt = write_and_rename(target, &decision.keep, bytes, temporary);
        if (attempt.step == Step::Finished) return attempt.result;
        if (attempt.step == Step::RenameRefused && !take_from_temporary(temporary, &bytes))
            return write_failed(errno);
    }
#ifdef _WIN32
    (void)fd;
    const int in_place = _open(path, _O_WRONLY | _O_BINARY);
    if (in_place < 0) {
        drop_temporary_source(temporary, &bytes);
        return cannot_open(errno);
    }
    const ReplaceResult result = closed(in_place, fill_in_place(in_place, bytes));
#else
    (void)path;
    const ReplaceResult result = fill_in_place(fd, bytes);
#endif
    drop_temporary_source(temporary, &bytes);
    return result;
}

ReplaceResult carry_out(const RouteDecision& decision, const char* path, Target& target, const ImageBytes& bytes,
                        EndingSignalGuard& signals) {
    switch (decision.route) {
    case Route::Refuse:
        return dry_run_result(decision);  // the refusal's result; the target's file is closed with it
    case Route::WriteThrough:
        return write_through(path, bytes);
    case Route::WriteThroughOpen: {
        const int fd = target.take_fd();
        int error = 0;
        return closed(fd, write_image(fd, bytes, &error) ? written() : write_failed(error));
    }
    case Route::CreateNew:
        return create_new(path, target, bytes, decision.by_rename, signals);
    case Route::ReplaceExisting: {
        const int fd = target.take_fd();
        const ReplaceResult result = replace_existing(path, target, fd, decision, bytes, signals);
        return fd >= 0 ? closed(fd, result) : result;
    }
    }
    return write_failed(EINVAL);
}

ReplaceResult replace(const char* path, const ImageBytes& bytes, EndingSignalGuard& signals) {
    Target target;
    const TargetSnapshot snapshot = look_at(path, false, &target);
    return carry_out(decide_route(snapshot, bytes.size), path, target, bytes, signals);
}

}  // namespace

ReplaceResult replace_file_contents(const char* path, const uint8_t* data, size_t size, WrittenBytes written) {
    EndingSignalGuard signals;
    return replace(path, ImageBytes{data, size, written}, signals);
}

// The dry run: decided, not carried out.
ReplaceResult check_output_path(const char* path, size_t size) {
    Target target;
    return dry_run_result(decide_route(look_at(path, true, &target), size));
}

ReplaceResult replace_file_generated(const char* path, GeneratedContents& contents) {
    EndingSignalGuard signals;
    if (static_cast<size_t>(contents.size()) != contents.size()) return write_failed(EFBIG);
    ImageBytes bytes{nullptr, static_cast<size_t>(contents.size()), contents.source_memory()};
    bytes.generated = &contents;
    return replace(path, bytes, signals);
}

}  // namespace vantrel
