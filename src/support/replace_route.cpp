// The policy of replace_file.h on its own: from a snapshot of the target to
// the route the bytes take, or the refusal. No I/O.
#include "support/replace_route.h"

#include <cstring>

namespace vantrel {

namespace {

RouteDecision refuse(ReplaceOutcome outcome, int error) {
    RouteDecision decision;
    decision.route = Route::Refuse;
    decision.outcome = outcome;
    decision.error = error;
    return decision;
}

RouteDecision take(Route route, bool by_rename = false) {
    RouteDecision decision;
    decision.route = route;
    decision.by_rename = by_rename;
    return decision;
}

// What a plain write through the path would meet before its first byte, as
// the dry run saw it.
RouteDecision through_as_seen(const DryRunLooks& looks) {
    // What creating it would meet, where nothing is there.
    if (looks.path_stat_error != 0) return refuse(ReplaceOutcome::CannotOpen, looks.path_stat_error);
    if (looks.path_kind == FileKind::Fifo) {
        if (looks.fifo_access_error != 0) return refuse(ReplaceOutcome::CannotOpen, looks.fifo_access_error);
        return take(Route::WriteThrough);
    }
    if (looks.path_open_error != 0) return refuse(ReplaceOutcome::CannotOpen, looks.path_open_error);
    if (looks.path_write_error != 0) return refuse(ReplaceOutcome::WriteFailed, looks.path_write_error);
    return take(Route::WriteThrough);
}

}  // namespace

bool written_through(const TargetSnapshot& target) {
    if (!target.resolved) return true;  // the plain write has its say
    if (target.kind == FileKind::Missing) return target.reopen_error == 0;  // it appeared meanwhile
    return target.kind != FileKind::Regular;  // a device, a FIFO, a directory ...
}

RouteDecision decide_route(const TargetSnapshot& target, uint64_t size) {
    // A write past the file size limit fails with EFBIG in every route that
    // makes or fills a regular file; saying so first keeps the old file and
    // spends no temporary file.
    const bool too_big = target.size_limit && size > *target.size_limit;

    if (written_through(target)) {
        // The system says "Is a directory" of "file/", though it is the path
        // that goes through a file.
        if (target.slash_after_file) return refuse(ReplaceOutcome::CannotOpen, ENOTDIR);
        if (target.dry_run) return through_as_seen(*target.dry_run);
        return take(Route::WriteThrough);
    }

    if (target.kind == FileKind::Missing) {
        // Whether the links on the way may be followed at all (in a shared
        // sticky directory, say) is the system's own judgement.
        if (target.reopen_error != ENOENT) return refuse(ReplaceOutcome::CannotOpen, target.reopen_error);
        if (too_big) return refuse(ReplaceOutcome::WriteFailed, EFBIG);
        if (target.dry_run && target.dry_run->new_name_error != 0)
            return refuse(ReplaceOutcome::CannotOpen, target.dry_run->new_name_error);
        // A failure leaves nothing there: a dangling link stays dangling.
        return take(Route::CreateNew, !target.directory_keeps_entries);
    }

    // A regular file: refused where a plain open for writing is refused.
    if (target.open_error != 0) return refuse(ReplaceOutcome::CannotOpen, target.open_error);
    if (target.opened_stat_error != 0) return refuse(ReplaceOutcome::WriteFailed, target.opened_stat_error);
    if (target.opened_kind != FileKind::Regular) {
        // Swapped for a device or a FIFO meanwhile: written through.
        if (target.dry_run && target.dry_run->opened_write_error != 0)
            return refuse(ReplaceOutcome::WriteFailed, target.dry_run->opened_write_error);
        return take(Route::WriteThroughOpen);
    }
    if (too_big) return refuse(ReplaceOutcome::WriteFailed, EFBIG);
    if (target.dry_run && target.dry_run->opened_write_error != 0)
        return refuse(ReplaceOutcome::WriteFailed, target.dry_run->opened_write_error);
    // A rename gives a new file: right only where nothing ties the old one
    // to its place (other links, a mount, attributes the new file lacks, a
    // directory that keeps its entries) and the file opened is the one found.
    const bool by_rename = target.opened_is_target && target.link_count == 1 && !target.mount_point &&
                           !target.directory_keeps_entries && !target.extended_attributes;
    RouteDecision decision = take(Route::ReplaceExisting, by_rename);
    if (by_rename) decision.keep = target.attributes;
    return decision;
}

std::string reason_for(int error) {
    return std::strerror(error);
}

ReplaceResult dry_run_result(const RouteDecision& decision) {
    if (decision.route == Route::Refuse) return {decision.outcome, reason_for(decision.error)};
    return {ReplaceOutcome::Written, std::string()};
}

}  // namespace vantrel
