// The policy of replace_file.h on its own: from what was seen at the output
// path (a snapshot of the target) to the way the bytes go there, or the
// refusal. No file is touched here; replace_file.cpp takes the snapshot and
// carries the route out, and a dry run (check_output_path) decides without
// carrying out.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "support/replace_file.h"

namespace vantrel {

// What stands at a name.
enum class FileKind {
    Missing,
    Regular,
    Directory,
    Fifo,
    CharacterDevice,
    BlockDevice,
    Socket,
    Other,
};

// The owner, group and permission bits a replaced file had, which the new
// file that takes its name is given.
struct KeptAttributes {
    uint32_t mode = 0;  // the permission bits, 07777
    uint32_t owner = 0;
    uint32_t group = 0;
};

// What a dry run looks at besides, to answer for the write it does not make.
// None of it is asked when the file is written: the write itself tells.
struct DryRunLooks {
    // Where the path is written through as a plain write goes (a device, a
    // FIFO, a path that cannot be worked out): the path looked up following
    // its links (0 or errno) and what it names ...
    int path_stat_error = 0;
    FileKind path_kind = FileKind::Missing;
    // ... for a FIFO, whether it may be written (0 or errno): it is not opened,
    // for its reader would see an end of data ...
    int fifo_access_error = 0;
    // ... for anything else, opened for writing, neither created nor
    // truncated (0 or errno), then an empty write where it is not a regular
    // file, and the close (0, or the first of them to fail).
    int path_open_error = 0;
    int path_write_error = 0;
    // A missing target: whether a new file may be made in its directory.
    int new_name_error = 0;
    // A regular target once opened: an empty write where it has turned out not
    // to be a regular file, and the close (0, or the first to fail).
    int opened_write_error = 0;
};

// What was seen at the output path, in the order it is looked at.
struct TargetSnapshot {
    // The path ends in a slash after a name that is not a directory.
    bool slash_after_file = false;
    // The path was followed, one symbolic link at a time, to a name in a
    // directory that is open: false for a path ending in a slash, a loop of
    // links, a missing directory on the way.
    bool resolved = false;
    // At least one symbolic link was followed (a dangling one where `kind` is
    // Missing). The route is the same as for the name it leads to.
    bool through_link = false;
    // What stands at the name the links lead to, not following it further.
    FileKind kind = FileKind::Missing;

    // A missing target: the whole path opened again without reading or
    // writing it (0: something has appeared meanwhile; ENOENT: still missing;
    // anything else: the system refuses to follow the path).
    int reopen_error = ENOENT;
    // Its directory takes new entries but never loses one (append-only,
    // immutable): a temporary file there could be neither renamed nor removed.
    bool directory_keeps_entries = false;

    // A regular target, opened for writing as a plain write opens it, not
    // truncated: 0 or errno (a read-only file, another user's file).
    int open_error = 0;
    // The open file asked what it is: 0 or errno.
    int opened_stat_error = 0;
    FileKind opened_kind = FileKind::Regular;
    // The open file is the one found at the name (not swapped meanwhile).
    bool opened_is_target = true;
    uint64_t link_count = 1;
    KeptAttributes attributes;
    // A file mounted over the name (a bind mount): no rename replaces it.
    bool mount_point = false;
    // Extended attributes other than security labels (an access control
    // list, a user's notes), which a new file would not have.
    bool extended_attributes = false;

    // The process's file size limit, where there is one.
    std::optional<uint64_t> size_limit;

    // Set for a dry run only.
    std::optional<DryRunLooks> dry_run;
};

enum class Route {
    Refuse,            // nothing is written: `outcome` and `error` say why
    WriteThrough,      // a plain truncating write through the path (a device,
                       // a FIFO, a directory, a path that cannot be worked out)
    WriteThroughOpen,  // written through the file already open: a regular file
                       // swapped meanwhile for a device or a FIFO
    CreateNew,         // a new file at the name the links lead to
    ReplaceExisting,   // the regular file at that name, replaced
};

struct RouteDecision {
    Route route = Route::Refuse;
    // Refuse: the outcome and the errno whose text is the reason.
    ReplaceOutcome outcome = ReplaceOutcome::Written;
    int error = 0;
    // CreateNew, ReplaceExisting: written whole under a temporary name beside
    // the target and renamed over it (true), or written in place (false).
    bool by_rename = false;
    // ReplaceExisting by rename: what the new file takes over from the old.
    KeptAttributes keep;
};

// Where the path is written through as a plain write goes, before any
// look at the file itself: the looks of a dry run depend on it.
bool written_through(const TargetSnapshot& target);

// The route `size` bytes take to the target, or the refusal, with no I/O.
RouteDecision decide_route(const TargetSnapshot& target, uint64_t size);

// What the dry run answers for a decision: the refusal, or Written.
ReplaceResult dry_run_result(const RouteDecision& decision);

// The text of a refusal's reason: the system's words for `error`.
std::string reason_for(int error);

}  // namespace vantrel
