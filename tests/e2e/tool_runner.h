// Runs the packer and the image inspector as processes in a scratch directory:
// stdin closed, stdout and stderr captured apart, exit status as a shell sees it.
//
// The packer to run is VANTREL_TOOL (default: this build's), started through
// VANTREL_TOOL_LAUNCHER when that is set (for example `wine`); with
// VANTREL_TOOL_CRLF=1 every console line end is expected as CR LF. The image
// inspector is run the same way under VANTREL_IMAGE_INFO, VANTREL_IMAGE_INFO_LAUNCHER
// and VANTREL_IMAGE_INFO_CRLF, vantrel_image under VANTREL_IMAGE, VANTREL_IMAGE_LAUNCHER
// and VANTREL_IMAGE_CRLF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// A fresh directory, removed with everything in it at the end of the test.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::vector<std::string> listing() const;  // names in the directory, sorted
    static std::vector<std::string> listing_of(const std::string& directory);

private:
    std::string dir_;
};

// `size` bytes that follow from `seed`: input files for a test to pack.
std::string bytes_from(uint32_t seed, size_t size);

// What sha256sum prints for a file in the scratch directory (64 hex digits),
// or "" where there is no sha256sum.
std::string sha256sum_of(const Scratch& s, const std::string& name);

// Whether `part` stands anywhere in `text`.
bool contains(const std::string& text, const std::string& part);

struct RunResult {
    int status = -1;        // the exit status, 0 to 255, when it exited
    bool exited = false;    // false: ended by a signal
    int signal = 0;
    std::string out;        // standard output and standard error, CR LF folded
    std::string err;        // to LF under VANTREL_TOOL_CRLF
    bool bare_line_feed = false;  // under VANTREL_TOOL_CRLF, a "\n" without its "\r"
};

struct RunOptions {
    // Runs in the child just before the packer starts (limits, signals).
    std::function<void()> in_child;
    // Runs in the test while the packer runs, with its process id.
    std::function<void(int pid)> while_running;
    // Standard input is a pipe that stays open, and empty, until the program
    // has ended (instead of closed): a program that reads it would wait.
    bool stdin_open_pipe = false;
    // Runs a copy of the program in a folder that every user may enter, for
    // a child that drops to another user in `in_child`: the build tree may
    // lie where only its owner can go (a home folder, a 0700 temporary one).
    bool any_user = false;
};

// True once the started process `pid` has ended; it is left for the runner
// to reap.
bool has_ended(int pid);

// A `while_running` that waits (at most a minute) for a file whose name
// starts with `temporary_prefix` to appear in `where`, holds the process still
// with SIGSTOP, sets `*caught` when the file is still there, then sends
// `signal_number` and lets the process go on to receive it. `*caught` stays
// false when the run was over before the file could be caught.
std::function<void(int pid)> signal_while_writing(const Scratch& where, const std::string& temporary_prefix,
                                                  int signal_number, bool* caught);

RunResult run_tool(const Scratch& where, const std::vector<std::string>& args, const RunOptions& options = {});

// The same for vantrel_image_info.
RunResult run_image_info(const Scratch& where, const std::vector<std::string>& args, const RunOptions& options = {});

// The same for vantrel_image.
RunResult run_image(const Scratch& where, const std::vector<std::string>& args, const RunOptions& options = {});

// Another program (objcopy, say) run the same way, by its path, with no
// launcher: it judges what the programs under test wrote.
RunResult run_other_program(const Scratch& where, const std::string& program, const std::vector<std::string>& args);

// True when vantrel_image runs through a launcher.
bool image_under_launcher();

// True when the packer runs through a launcher: tests of process limits,
// file systems and POSIX file types skip themselves then.
bool under_launcher();

// The console output with the executable's name line made independent of how
// the packer was started: its name is replaced by "<tool>".
std::string without_tool_name(const std::string& out);

// What vantrel_image pack and edit say on standard error of an image whose
// every program has status 0 (statuses as given, 0 to 255): the note that no
// program will boot, or "" when one will.
std::string no_program_boots_note(bool two_programs, unsigned status1, unsigned status2);

}  // namespace vantrel
