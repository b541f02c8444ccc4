// Runs the packer and the image inspector as processes in a scratch directory:
// stdin closed, stdout and stderr captured apart, exit status as a shell sees it.
#include "e2e/tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "gbk.h"

namespace vantrel {

namespace {

// A variable that is set but empty counts as not set, so VAR= on a command line restores the
// default.
std::string env_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Splits at white space only and knows no quoting, so a launcher and its options become separate
// words, and a launcher path cannot contain a space.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A file that cannot be opened gives "", the same as an empty one. Callers that need the
// difference ask Scratch::exists.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Works depth first, since rmdir takes only empty directories. lstat does not follow symbolic
// links, so a link is unlinked itself and its target outside the tree stays untouched. Failures
// are ignored, which lets destructors call this.
void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken permissions away from a directory; without them its entries could
        // be neither listed nor removed.
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") remove_tree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// CR LF back to LF; notes any line feed that came without its carriage return.
std::string fold_crlf(const std::string& text, bool* bare) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped; a lone one stays in the
        // output.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        // This looks back in the input, not in `out`, where the carriage return is already gone.
        // In "a\r\n\n" the first line feed passes and the second sets the flag. The flag is never
        // cleared here, so several texts can share it.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) *bare = true;
        out += text[i];
    }
    return out;
}

}  // namespace

Scratch::Scratch() {
    const std::string base = env_or("TMPDIR", "/tmp");
    std::string templ = base + "/vantrel-e2e-XXXXXX";
    // mkdtemp replaces the X's in place and creates the directory, so it needs the string's own
    // writable buffer. If this throws, the destructor does not run and there is nothing to remove.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
}

Scratch::~Scratch() { remove_tree(dir_); }

void Scratch::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path(name));
}

std::string Scratch::read(const std::string& name) const { return slurp(path(name)); }

bool Scratch::exists(const std::string& name) const {
    struct stat st;
    // lstat makes a symbolic link count as existing even when its target does not.
    return lstat(path(name).c_str(), &st) == 0;
}

std::vector<std::string> Scratch::listing() const { return listing_of(dir_); }

std::vector<std::string> Scratch::listing_of(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    // readdir promises no order, so sorting is what makes listings comparable. A directory that
    // cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

bool under_launcher() { return !env_or("VANTREL_TOOL_LAUNCHER", "").empty(); }

bool image_under_launcher() { return !env_or("VANTREL_IMAGE_LAUNCHER", "").empty(); }

namespace {

// Copies of the programs that any user can reach and run, made once per
// program and removed with their folder when the tests end.
class CopiesForAnyUser {
public:
    ~CopiesForAnyUser() {
        if (!dir_.empty()) remove_tree(dir_);
    }

    std::string copy_of(const std::string& program) {
        for (const auto& [original, copy] : copies_)
            if (original == program) return copy;
        if (dir_.empty()) {
            std::string templ = env_or("TMPDIR", "/tmp") + "/vantrel-programs-XXXXXX";
            if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
            dir_ = templ;
            // mkdtemp makes the folder for its owner alone (0700); other users need read and
            // search permission to run what is in it.
            if (chmod(dir_.c_str(), 0755) != 0) throw std::runtime_error("cannot open " + dir_ + " to every user");
        }
        // The running number keeps programs with the same base name apart: /a/tool copied first
        // becomes 0-tool, /b/tool after it 1-tool.
        const std::string copy = dir_ + "/" + std::to_string(copies_.size()) + "-" +
                                 program.substr(program.find_last_of('/') + 1);
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << slurp(program);
        // Closing flushes the data, so a late write error shows in the check below. It also
        // matters for running the copy, as Linux refuses to execute a file that is open for
        // writing. The copy is recorded only after the check, so a failed one is never handed out
        // again.
        out.close();
        if (!out || chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("cannot copy " + program + " to " + copy);
        copies_.emplace_back(program, copy);
        return copy;
    }

private:
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> copies_;
};

std::string for_any_user(const std::string& program) {
    static CopiesForAnyUser copies;
    // A bare name is found on PATH, which every user shares.
    return program.find('/') == std::string::npos ? program : copies.copy_of(program);
}

// Runs the executable named by the variable `program` (or `built` when it is
// not set), through `program`_LAUNCHER, with `program`_CRLF line ends.
// Runs `command` (through a launcher when `launched`) and captures its output.
RunResult run_command(std::vector<std::string> command, bool launched, const Scratch& where,
                      const RunOptions& options) {

    // The captures live outside the scratch directory, so that a test sees
    // there only what the packer left.
    char out_name[] = "/tmp/vantrel-out-XXXXXX";
    char err_name[] = "/tmp/vantrel-err-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot create capture files");
    int input_pipe[2] = {-1, -1};
    if (options.stdin_open_pipe && pipe(input_pipe) != 0) throw std::runtime_error("cannot create a pipe");

    const pid_t child = fork();
    if (child == 0) {
        // The child leaves through _exit, not exit, here and below: exit would run the test
        // program's static destructors, which include the removal of the shared program copies,
        // and flush its buffered output a second time. A program path that is relative and
        // contains a slash is resolved from this new directory.
        if (chdir(where.dir().c_str()) != 0) _exit(120);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (options.stdin_open_pipe) {
            dup2(input_pipe[0], 0);
            close(input_pipe[0]);
            close(input_pipe[1]);
        } else if (launched) {
            // A launcher needs a valid handle; end of input ends the pause too.
            const int null_fd = open("/dev/null", O_RDONLY);
            dup2(null_fd, 0);
        } else {
            close(0);
        }
        // Runs after the redirection, so limits or a change of user set here cannot disturb it,
        // and before exec, so they and the environment carry over to the program.
        if (options.in_child) options.in_child();
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; 127 is what a shell reports for a command it cannot
        // find.
        _exit(127);
    }
    close(out_fd);
    close(err_fd);
    // The write end stays open, and silent, until the program has ended.
    if (input_pipe[0] >= 0) close(input_pipe[0]);
    int wait_status = 0;
    // The child has not been waited for yet, so its process id cannot be reused while the callback
    // sends signals to it.
    if (options.while_running) options.while_running(child);
    // Waiting before reading is possible because the output goes to files: with pipes, a program
    // that filled one would block while the runner waited for it.
    waitpid(child, &wait_status, 0);
    if (input_pipe[1] >= 0) close(input_pipe[1]);

    RunResult result;
    result.exited = WIFEXITED(wait_status);
    // A program ended by a signal has no exit status, so it gets -1, which no exit status can
    // equal, and `signal` holds the number.
    result.status = result.exited ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    result.out = slurp(out_name);
    result.err = slurp(err_name);
    unlink(out_name);
    unlink(err_name);
    return result;
}

// The variable names grow from `program`: VANTREL_IMAGE leads to VANTREL_IMAGE_LAUNCHER and
// VANTREL_IMAGE_CRLF. The command is the launcher's words, then the executable, then the
// arguments, so a launcher "wine" gives: wine, executable, pack, and so on.
RunResult run_program(const std::string& program, const char* built, const Scratch& where,
                      const std::vector<std::string>& args, const RunOptions& options) {
    const std::vector<std::string> launcher = split_words(env_or((program + "_LAUNCHER").c_str(), ""));
    std::vector<std::string> command = launcher;
    const std::string executable = env_or(program.c_str(), built);
    // With a launcher the program is started from its original place, even when any_user is set.
    command.push_back(options.any_user && launcher.empty() ? for_any_user(executable) : executable);
    command.insert(command.end(), args.begin(), args.end());
    RunResult result = run_command(command, !launcher.empty(), where, options);
    if (env_or((program + "_CRLF").c_str(), "") == "1") {
        // Both streams report into one flag, so it tells that a bare line feed occurred, not in
        // which stream.
        result.out = fold_crlf(result.out, &result.bare_line_feed);
        result.err = fold_crlf(result.err, &result.bare_line_feed);
    }
    return result;
}

}  // namespace

RunResult run_tool(const Scratch& where, const std::vector<std::string>& args, const RunOptions& options) {
    return run_program("VANTREL_TOOL", VANTREL_TOOL_PATH, where, args, options);
}

RunResult run_image(const Scratch& where, const std::vector<std::string>& args, const RunOptions& options) {
    return run_program("VANTREL_IMAGE", VANTREL_IMAGE_PATH, where, args, options);
}

RunResult run_image_info(const Scratch& where, const std::vector<std::string>& args, const RunOptions& options) {
    return run_program("VANTREL_IMAGE_INFO", VANTREL_IMAGE_INFO_PATH, where, args, options);
}

RunResult run_other_program(const Scratch& where, const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), args.begin(), args.end());
    // No variable overrides the program and no line ends are folded, so the output is exactly what
    // it printed. Default options leave standard input closed.
    return run_command(command, false, where, {});
}

std::string no_program_boots_note(bool two_programs, unsigned status1, unsigned status2) {
    // Only the low eight bits of a status count, so 256 is treated as 0. With one program status2
    // is ignored: statuses 0 and 2 give the note for one program, but "" for two.
    if (status1 % 256 != 0 || (two_programs && status2 % 256 != 0)) return std::string();
    return two_programs ? "vantrel_image: note: no program will boot: APP1 and APP2 both have status 0 "
                          "(eInvalidStat); give --app1-status or --app2-status another status\n"
                        : "vantrel_image: note: no program will boot: APP1, the only program, has status 0 "
                          "(eInvalidStat); give --app1-status another status\n";
}

// Text without the label, or without a line feed after it, comes back unchanged. Otherwise
// everything between the two is replaced and the line feed stays.
std::string without_tool_name(const std::string& out) {
    static const std::string label = gbk("可 执 行文 件 名:");
    const size_t at = out.find(label);
    if (at == std::string::npos) return out;
    const size_t name_start = at + label.size();
    const size_t end = out.find('\n', name_start);
    if (end == std::string::npos) return out;
    return out.substr(0, name_start) + "<tool>" + out.substr(end);
}

bool has_ended(int pid) {
    siginfo_t ended = {};
    // With WNOHANG, waitid also returns 0 while the child still runs and then leaves si_pid at 0,
    // which is why the structure starts zeroed. WNOWAIT keeps an ended child collectable. A
    // failing call counts as ended, so a polling loop stops.
    return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0;
}

std::function<void(int pid)> signal_while_writing(const Scratch& where, const std::string& temporary_prefix,
                                                  int signal_number, bool* caught) {
    *caught = false;
    // The folder is captured by reference and `caught` as a pointer, so both must outlive the run;
    // the prefix is copied.
    return [&where, temporary_prefix, signal_number, caught](int pid) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            for (const std::string& name : where.listing()) {
                // rfind with position 0 can match only at the start of the name, which makes it a
                // prefix test.
                if (name.rfind(temporary_prefix, 0) != 0) continue;
                // Hold it still, make sure the write is not over, then end it.
                kill(pid, SIGSTOP);
                int status = 0;
                // kill only sends the request. Waiting with WUNTRACED returns once the process has
                // really stopped, so the file check that follows cannot race with a process still
                // writing.
                waitpid(pid, &status, WUNTRACED);
                *caught = where.exists(name);
                kill(pid, signal_number);
                // A stopped process does not act on most signals until it is continued, so the
                // signal is sent first and is already pending when the process resumes.
                kill(pid, SIGCONT);
                return;
            }
            if (has_ended(pid)) return;  // over already; the runner collects it
        }
    };
}

std::string bytes_from(uint32_t seed, size_t size) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes with any
    // library. Each byte is the low eight bits of one draw, so a shorter file is a prefix of a
    // longer one with the same seed.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

std::string sha256sum_of(const Scratch& s, const std::string& name) {
    // Both names stand in single quotes for the shell and so must not contain one. Error output is
    // discarded, and a missing file gives "" just as a missing sha256sum does.
    FILE* pipe = popen(("cd '" + s.dir() + "' && sha256sum '" + name + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return std::string();
    char line[256] = "";
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    // The printed line is the digest followed by the file name; 256 bits make 64 hex digits, and
    // the rest is cut off.
    return read ? std::string(line, 64) : std::string();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace vantrel
