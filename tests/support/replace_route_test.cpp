// The replacement's policy from snapshots of the target: every route and
// every refusal, for a write and for a dry run, with no file touched (any
// user runs these; what the system says of real files is the end-to-end
// tests' part).
#include "support/replace_route.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// ---- Snapshots --------------------------------------------------------------

TargetSnapshot missing() {
    // A resolved path with nothing at its name. The cases below change one or two fields of this
    // snapshot, so what it sets here is the baseline for each "Missing" case.
    TargetSnapshot s;
    s.resolved = true;
    s.kind = FileKind::Missing;
    // Asking for the name again must still answer ENOENT for the file to be created. With 0 here
    // the table expects WriteThrough, because something now stands at the name, and with EACCES it
    // expects a refusal carrying that same error.
    s.reopen_error = ENOENT;
    return s;
}

// A regular file with one link, mode 0640, owned by 1000:100, opened for
// writing and found to be the file at the name.
TargetSnapshot regular() {
    TargetSnapshot s;
    s.resolved = true;
    s.kind = FileKind::Regular;
    // What was found at the name and what the open then reached are separate fields, so a case can
    // change one alone to act out a swap between the two looks: kind stays Regular while
    // opened_kind becomes Fifo, or opened_is_target becomes false.
    s.opened_kind = FileKind::Regular;
    s.opened_is_target = true;
    s.link_count = 1;
    // Mode, owner and group, in that order. replaced_by_rename() repeats these three numbers as
    // the expected kept values, so a change here has to be made there too.
    s.attributes = {0640, 1000, 100};
    return s;
}

// Sets nothing about an opened file, so those fields keep their defaults. The cases use it for
// kinds that are written through rather than replaced.
TargetSnapshot standing(FileKind kind) {
    TargetSnapshot s;
    s.resolved = true;
    s.kind = kind;
    return s;
}

// A path that could not be followed to a name (a loop of links, a missing
// directory, a trailing slash).
TargetSnapshot unresolved() {
    // The kind is left at its default, since an unfollowed path has no name to look at. The cases
    // built on this add either slash_after_file or a dry run's path_stat_error.
    TargetSnapshot s;
    s.resolved = false;
    return s;
}

// The same snapshot changed by `change`.
TargetSnapshot with(TargetSnapshot s, const std::function<void(TargetSnapshot&)>& change) {
    // The snapshot came in by value, so the edit touches this call's own copy and calls can be
    // nested freely.
    change(s);
    return s;
}

// The same snapshot as a dry run takes it, its own looks changed by `change`.
TargetSnapshot dry(TargetSnapshot s, const std::function<void(DryRunLooks&)>& change = nullptr) {
    // The presence of dry_run is what marks a snapshot as a dry run's; emplace() fills it with
    // default looks, which by themselves report no failure. That is why dry(missing()) and
    // dry(regular()) are expected to go ahead.
    s.dry_run.emplace();
    // The default argument makes an empty std::function, and calling one throws, so it is tested
    // first.
    if (change) change(*s.dry_run);
    return s;
}

// What a dry run sees of a path written through: it is there, of `kind`.
TargetSnapshot dry_through(TargetSnapshot s, FileKind kind, const std::function<void(DryRunLooks&)>& change = nullptr) {
    // The inner change runs after path_kind is set and could override it. Capturing by reference
    // is sound because dry() calls the lambda before it returns.
    return dry(std::move(s), [&](DryRunLooks& d) {
        d.path_kind = kind;
        if (change) change(d);
    });
}

// ---- Decisions ----------------------------------------------------------------

struct Expected {
    // The one field without a default, and the first in order: route() fills it alone with
    // Expected{r}, and refused() adds the next two by position. Reordering the fields would break
    // both.
    Route route;
    ReplaceOutcome outcome = ReplaceOutcome::Written;  // Refuse only
    int error = 0;                                      // Refuse only
    bool by_rename = false;
    uint32_t kept_mode = 0;  // ReplaceExisting by rename
    uint32_t kept_owner = 0;
    uint32_t kept_group = 0;
};

// by_rename and the kept fields stay at their defaults, and the tests don't compare them for a
// refusal.
Expected refused(ReplaceOutcome outcome, int error) {
    return {Route::Refuse, outcome, error};
}
Expected cannot_open(int error) {
    return refused(ReplaceOutcome::CannotOpen, error);
}
Expected write_failed(int error) {
    return refused(ReplaceOutcome::WriteFailed, error);
}
// by_rename is compared just for CreateNew and ReplaceExisting. For WriteThrough and
// WriteThroughOpen the default false makes no claim.
Expected route(Route r, bool by_rename = false) {
    Expected e{r};
    e.by_rename = by_rename;
    return e;
}
// The kept values are expected only on this path, where a new file takes the old one's place and
// has to be given its mode and owner. The in-place cases use route(Route::ReplaceExisting, false)
// and leave them at zero, unchecked.
Expected replaced_by_rename() {
    Expected e = route(Route::ReplaceExisting, true);
    e.kept_mode = 0640;
    e.kept_owner = 1000;
    e.kept_group = 100;
    return e;
}

// One row of the table. Whether it is a dry run is told by target.dry_run rather than by a field
// of its own; the name becomes the test's name and the failure text.
struct Case {
    const char* name;
    TargetSnapshot target;
    uint64_t size;
    Expected expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The size to be written in each case. Against kLimit, 4096 > 1000 gives EFBIG; a limit of kSize
// itself is still allowed, as MissingAtTheSizeLimitIsCreated shows, so the limit is inclusive.
constexpr uint64_t kSize = 4096;
constexpr uint64_t kLimit = 1000;  // a file size limit below kSize

// Built on the first call and shared by the parameterised suite and the loop in
// DecideRouteWithoutDryRun, so a new row is tested in both. Rows that set two obstacles at once
// pin which one is reported: for a missing name the size limit comes before new_name_error, and
// for a regular file it comes before opened_write_error.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // A missing name.
        {"MissingIsCreatedByRename", missing(), kSize, route(Route::CreateNew, true)},
        {"DanglingLinkIsCreatedWhereItPoints", with(missing(), [](TargetSnapshot& s) { s.through_link = true; }),
         kSize, route(Route::CreateNew, true)},
        {"MissingInADirectoryThatKeepsItsEntriesIsCreatedInPlace",
         with(missing(), [](TargetSnapshot& s) { s.directory_keeps_entries = true; }), kSize,
         route(Route::CreateNew, false)},
        {"MissingBehindALinkTheSystemWillNotFollowIsRefused",
         with(missing(), [](TargetSnapshot& s) { s.reopen_error = EACCES; }), kSize, cannot_open(EACCES)},
        {"MissingThatAppearedMeanwhileIsWrittenThrough",
         with(missing(), [](TargetSnapshot& s) { s.reopen_error = 0; }), kSize, route(Route::WriteThrough)},
        {"MissingPastTheSizeLimitIsRefusedFirst",
         with(missing(), [](TargetSnapshot& s) { s.size_limit = kLimit; }), kSize, write_failed(EFBIG)},
        {"MissingAtTheSizeLimitIsCreated", with(missing(), [](TargetSnapshot& s) { s.size_limit = kSize; }), kSize,
         route(Route::CreateNew, true)},
        {"DryRunMissingInADirectoryNoFileMayBeMadeInIsRefused",
         dry(missing(), [](DryRunLooks& d) { d.new_name_error = EACCES; }), kSize, cannot_open(EACCES)},
        {"DryRunMissingOnAReadOnlyFileSystemIsRefused",
         dry(missing(), [](DryRunLooks& d) { d.new_name_error = EROFS; }), kSize, cannot_open(EROFS)},
        {"DryRunMissingPastTheSizeLimitSaysSoBeforeTheDirectory",
         dry(with(missing(), [](TargetSnapshot& s) { s.size_limit = kLimit; }),
             [](DryRunLooks& d) { d.new_name_error = EACCES; }),
         kSize, write_failed(EFBIG)},
        {"DryRunMissingWhereAFileMayBeMadeGoesAhead", dry(missing()), kSize, route(Route::CreateNew, true)},

        // A regular file.
        {"RegularFileIsReplacedByANewFileKeepingModeAndOwner", regular(), kSize, replaced_by_rename()},
        {"RegularFileBehindALinkIsReplacedAndTheLinkKept",
         with(regular(), [](TargetSnapshot& s) { s.through_link = true; }), kSize, replaced_by_rename()},
        {"HardLinkedFileIsWrittenInPlace", with(regular(), [](TargetSnapshot& s) { s.link_count = 2; }), kSize,
         route(Route::ReplaceExisting, false)},
        {"MountPointIsWrittenInPlace", with(regular(), [](TargetSnapshot& s) { s.mount_point = true; }), kSize,
         route(Route::ReplaceExisting, false)},
        {"FileWithExtendedAttributesIsWrittenInPlace",
         with(regular(), [](TargetSnapshot& s) { s.extended_attributes = true; }), kSize,
         route(Route::ReplaceExisting, false)},
        {"FileInADirectoryThatKeepsItsEntriesIsWrittenInPlace",
         with(regular(), [](TargetSnapshot& s) { s.directory_keeps_entries = true; }), kSize,
         route(Route::ReplaceExisting, false)},
        {"FileSwappedForAnotherBeforeTheOpenIsWrittenInPlace",
         with(regular(), [](TargetSnapshot& s) { s.opened_is_target = false; }), kSize,
         route(Route::ReplaceExisting, false)},
        {"ReadOnlyFileIsRefused", with(regular(), [](TargetSnapshot& s) { s.open_error = EACCES; }), kSize,
         cannot_open(EACCES)},
        {"BusyProgramFileIsRefused", with(regular(), [](TargetSnapshot& s) { s.open_error = ETXTBSY; }), kSize,
         cannot_open(ETXTBSY)},
        {"OpenFileThatCannotBeAskedFails", with(regular(), [](TargetSnapshot& s) { s.opened_stat_error = EIO; }),
         kSize, write_failed(EIO)},
        {"FileSwappedForAFifoIsWrittenThroughTheOpenFile",
         with(regular(), [](TargetSnapshot& s) { s.opened_kind = FileKind::Fifo; }), kSize,
         route(Route::WriteThroughOpen)},
        {"FileSwappedForADeviceIsWrittenThroughEvenPastTheSizeLimit",
         with(regular(),
              [](TargetSnapshot& s) {
                  // Both fields matter: the name held a regular file, but the open reached a
                  // device, and a size limit that would refuse a regular file must not stop the
                  // write. The opened kind is therefore judged before the limit.
                  s.opened_kind = FileKind::CharacterDevice;
                  s.size_limit = kLimit;
              }),
         kSize, route(Route::WriteThroughOpen)},
        {"RegularFilePastTheSizeLimitIsRefused", with(regular(), [](TargetSnapshot& s) { s.size_limit = kLimit; }),
         kSize, write_failed(EFBIG)},
        {"ReadOnlyFilePastTheSizeLimitIsRefusedForTheOpen",
         with(regular(),
              [](TargetSnapshot& s) {
                  // Either field alone would refuse, with different answers. EACCES is expected
                  // rather than EFBIG, so a failed open outranks the size limit.
                  s.open_error = EACCES;
                  s.size_limit = kLimit;
              }),
         kSize, cannot_open(EACCES)},
        {"DryRunRegularFileGoesAhead", dry(regular()), kSize, replaced_by_rename()},
        {"DryRunRegularFileWhoseCloseFailsIsRefused",
         dry(regular(), [](DryRunLooks& d) { d.opened_write_error = EIO; }), kSize, write_failed(EIO)},
        {"DryRunRegularFilePastTheSizeLimitSaysSoBeforeTheClose",
         dry(with(regular(), [](TargetSnapshot& s) { s.size_limit = kLimit; }),
             [](DryRunLooks& d) { d.opened_write_error = EIO; }),
         kSize, write_failed(EFBIG)},
        {"DryRunFileSwappedForAFullDeviceIsRefused",
         dry(with(regular(), [](TargetSnapshot& s) { s.opened_kind = FileKind::CharacterDevice; }),
             [](DryRunLooks& d) { d.opened_write_error = ENOSPC; }),
         kSize, write_failed(ENOSPC)},

        // Anything else at the name: written through, never replaced.
        {"CharacterDeviceIsWrittenThrough", standing(FileKind::CharacterDevice), kSize, route(Route::WriteThrough)},
        {"BlockDeviceIsWrittenThrough", standing(FileKind::BlockDevice), kSize, route(Route::WriteThrough)},
        {"FifoIsWrittenThrough", standing(FileKind::Fifo), kSize, route(Route::WriteThrough)},
        {"SocketIsLeftToThePlainWrite", standing(FileKind::Socket), kSize, route(Route::WriteThrough)},
        {"DirectoryIsLeftToThePlainWrite", standing(FileKind::Directory), kSize, route(Route::WriteThrough)},
        {"DeviceIsWrittenThroughPastTheSizeLimit",
         with(standing(FileKind::CharacterDevice), [](TargetSnapshot& s) { s.size_limit = kLimit; }), kSize,
         route(Route::WriteThrough)},
        {"DeviceBehindALinkIsWrittenThrough",
         with(standing(FileKind::CharacterDevice), [](TargetSnapshot& s) { s.through_link = true; }), kSize,
         route(Route::WriteThrough)},
        {"UnresolvedPathIsLeftToThePlainWrite", unresolved(), kSize, route(Route::WriteThrough)},
        {"SlashAfterAFileIsRefusedAsNotADirectory",
         with(unresolved(), [](TargetSnapshot& s) { s.slash_after_file = true; }), kSize, cannot_open(ENOTDIR)},
        {"DryRunSlashAfterAFileIsRefusedAsNotADirectory",
         dry(with(unresolved(), [](TargetSnapshot& s) { s.slash_after_file = true; }),
             [](DryRunLooks& d) { d.path_stat_error = ENOTDIR; }),
         kSize, cannot_open(ENOTDIR)},
        {"DryRunLoopOfLinksIsRefused", dry(unresolved(), [](DryRunLooks& d) { d.path_stat_error = ELOOP; }), kSize,
         cannot_open(ELOOP)},
        {"DryRunMissingDirectoryIsRefused", dry(unresolved(), [](DryRunLooks& d) { d.path_stat_error = ENOENT; }),
         kSize, cannot_open(ENOENT)},
        {"DryRunDirectoryIsRefusedAsTheOpenRefusesIt",
         dry_through(standing(FileKind::Directory), FileKind::Directory,
                     [](DryRunLooks& d) { d.path_open_error = EISDIR; }),
         kSize, cannot_open(EISDIR)},
        {"DryRunWritableDeviceGoesAhead", dry_through(standing(FileKind::CharacterDevice), FileKind::CharacterDevice),
         kSize, route(Route::WriteThrough)},
        {"DryRunFullDeviceIsRefused",
         dry_through(standing(FileKind::CharacterDevice), FileKind::CharacterDevice,
                     [](DryRunLooks& d) { d.path_write_error = ENOSPC; }),
         kSize, write_failed(ENOSPC)},
        {"DryRunDeviceThatMayNotBeOpenedIsRefused",
         dry_through(standing(FileKind::BlockDevice), FileKind::BlockDevice,
                     [](DryRunLooks& d) { d.path_open_error = EACCES; }),
         kSize, cannot_open(EACCES)},
        {"DryRunWritableFifoGoesAhead", dry_through(standing(FileKind::Fifo), FileKind::Fifo), kSize,
         route(Route::WriteThrough)},
        {"DryRunFifoWithoutWritePermissionIsRefused",
         dry_through(standing(FileKind::Fifo), FileKind::Fifo, [](DryRunLooks& d) { d.fifo_access_error = EACCES; }),
         kSize, cannot_open(EACCES)},
        {"DryRunFileThatAppearedMeanwhileIsJudgedAsThePlainWrite",
         dry_through(with(missing(), [](TargetSnapshot& s) { s.reopen_error = 0; }), FileKind::Regular,
                     [](DryRunLooks& d) { d.path_open_error = EACCES; }),
         kSize, cannot_open(EACCES)},
    };
    return table;
}

// Adds nothing to the fixture; it exists so that both TEST_P bodies below run once for each row of
// the table.
class DecideRoute : public testing::TestWithParam<Case> {};

// Checks only the fields that have a meaning for the expected route, since a decision may leave
// the others at whatever it likes.
TEST_P(DecideRoute, TakesTheRouteOrRefusal) {
    const Case& c = GetParam();
    const RouteDecision decision = decide_route(c.target, c.size);
    const Expected& e = c.expected;
    // Fatal on purpose: with the wrong route, the comparisons below would read fields that don't
    // apply and bury the real failure.
    ASSERT_EQ(decision.route, e.route);
    if (e.route == Route::Refuse) {
        EXPECT_EQ(decision.outcome, e.outcome);
        EXPECT_EQ(decision.error, e.error) << std::strerror(decision.error);
        return;
    }
    if (e.route == Route::CreateNew || e.route == Route::ReplaceExisting) {
        EXPECT_EQ(decision.by_rename, e.by_rename);
    }
    // A file written in place is not replaced by a new one, so the values to keep are compared
    // only where the rename is expected.
    if (e.route == Route::ReplaceExisting && e.by_rename) {
        EXPECT_EQ(decision.keep.mode, e.kept_mode);
        EXPECT_EQ(decision.keep.owner, e.kept_owner);
        EXPECT_EQ(decision.keep.group, e.kept_group);
    }
}

// What the dry run answers for the same snapshot: the refusal in the words
// a write would give, or that the write would go ahead.
TEST_P(DecideRoute, DryRunAnswersTheDecisionWithoutCarryingItOut) {
    const Case& c = GetParam();
    // Runs for every row, including those without dry_run, so turning a decision into an answer
    // must work for either kind of snapshot.
    const ReplaceResult result = dry_run_result(decide_route(c.target, c.size));
    if (c.expected.route == Route::Refuse) {
        EXPECT_EQ(result.outcome, c.expected.outcome);
        // The reason is exactly the system's text for the error, with no prefix. For EFBIG it must
        // equal strerror(EFBIG).
        EXPECT_EQ(result.reason, std::strerror(c.expected.error));
    } else {
        // Written here means that the write would go ahead, whichever of the four other routes was
        // chosen, and an empty reason goes with it.
        EXPECT_EQ(result.outcome, ReplaceOutcome::Written);
        EXPECT_EQ(result.reason, "");
    }
}

// The case name becomes the test's name, so GoogleTest needs it to be unique in the table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Snapshots, DecideRoute, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The looks that only a dry run takes never turn a write away: without them
// the decision is the route the write itself then tries.
TEST(DecideRouteWithoutDryRun, LeavesToTheWriteWhatOnlyTheDryRunLooksAt) {
    // Takes each dry-run row, drops its looks and decides again. DryRunLoopOfLinksIsRefused, for
    // example, loses its ELOOP and must then come out as something other than Refuse.
    for (const Case& c : cases()) {
        if (!c.target.dry_run) continue;
        // A copy, because the table is shared and const; the reset below must not reach the other
        // tests.
        TargetSnapshot written = c.target;
        written.dry_run.reset();
        const RouteDecision decision = decide_route(written, c.size);
        // Among the dry-run rows these two errors come from the snapshot itself, through
        // size_limit and slash_after_file, so they still refuse once the looks are gone. A new
        // dry-run row that gets EFBIG or ENOTDIR from a look alone would be sorted wrongly here
        // and would need this condition changed.
        const bool refused_before_looking = c.expected.route == Route::Refuse &&
                                            (c.expected.error == EFBIG || c.expected.error == ENOTDIR);
        if (refused_before_looking) {
            EXPECT_EQ(decision.route, Route::Refuse) << c.name;
        } else {
            EXPECT_NE(decision.route, Route::Refuse) << c.name;
        }
    }
}

// A missing name counts as written through only when reopen_error is 0, meaning that something has
// appeared there. ENOENT and EACCES both give false, one leading to creation and the other to a
// refusal.
TEST(WrittenThrough, IsWhereThePathIsNotARegularFileOrAMissingOne) {
    EXPECT_FALSE(written_through(missing()));
    EXPECT_FALSE(written_through(regular()));
    EXPECT_TRUE(written_through(unresolved()));
    EXPECT_TRUE(written_through(with(missing(), [](TargetSnapshot& s) { s.reopen_error = 0; })));
    EXPECT_FALSE(written_through(with(missing(), [](TargetSnapshot& s) { s.reopen_error = EACCES; })));
    // Each remaining kind, including Other, which has no row in the table above.
    for (FileKind kind : {FileKind::Directory, FileKind::Fifo, FileKind::CharacterDevice, FileKind::BlockDevice,
                          FileKind::Socket, FileKind::Other})
        EXPECT_TRUE(written_through(standing(kind))) << static_cast<int>(kind);
}

}  // namespace

}  // namespace vantrel
