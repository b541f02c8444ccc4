// Times two commands as whole processes, in turn (A B, B A, A B ...), from just
// before each start to just after it is reaped: medians, and the ratio A/B pair
// by pair.
//
//   vantrel_paired_runs [--runs N] [--warmup N] A_OUT B_OUT -- A ARGS... -- B ARGS...
//
// Each command (looked up on PATH, as a shell does) runs with standard input
// closed and standard output written to its file (created or truncated, as a
// shell's > does); standard error stays. Pairing keeps the ratio meaningful when the machine's speed drifts. Prints
// one line of figures (see kFields) and exits 0; 1 when a run fails or cannot
// start, 2 on a usage error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace vantrel {

namespace {

// Wall seconds and their ratio, then the CPU seconds (user + system) of each
// and their ratio, a figure that waiting for a busy processor does not move;
// a peak is never below this program's own resident size, which a started
// command inherits in the accounting.
constexpr char kFields[] =
    "a_median_s b_median_s ratio_median ratio_min ratio_max a_minor_faults b_minor_faults a_peak_kib b_peak_kib "
    "a_cpu_s b_cpu_s cpu_ratio_median";

struct Command {
    std::vector<char*> argv;  // ends with nullptr
    std::string output;
};

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;
    long minor_faults = 0;
    long peak_kib = 0;
};

double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs the command once; false (with a message) when it cannot start or fails.
bool run_once(const Command& command, Run& run) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, 0);
    posix_spawn_file_actions_addopen(&actions, 1, command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);

    const double start = now_seconds();
    pid_t pid = 0;
    const int spawn_error = posix_spawnp(&pid, command.argv[0], &actions, nullptr, command.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0) {
        std::fprintf(stderr, "vantrel_paired_runs: cannot start %s: %s\n", command.argv[0], std::strerror(spawn_error));
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::fprintf(stderr, "vantrel_paired_runs: wait for %s failed: %s\n", command.argv[0], std::strerror(errno));
        return false;
    }
    run.seconds = now_seconds() - start;
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.minor_faults = usage.ru_minflt;
    run.peak_kib = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "vantrel_paired_runs: %s failed (wait status %d)\n", command.argv[0], status);
        return false;
    }
    return true;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

bool parse_count(const char* text, int low, int high, int& count) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    count = static_cast<int>(value);
    return true;
}

int usage_error() {
    std::fprintf(stderr, "usage: vantrel_paired_runs [--runs N] [--warmup N] A_OUT B_OUT -- A ARGS... -- B ARGS...\n");
    return 2;
}

}  // namespace

}  // namespace vantrel

int main(int argc, char* argv[]) {
    using namespace vantrel;
    int runs = 31, warmup = 3;
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0 && argv[i][2] != '\0'; i += 2) {
        const bool ok = std::strcmp(argv[i], "--runs") == 0     ? parse_count(argv[i + 1], 1, 1000, runs)
                        : std::strcmp(argv[i], "--warmup") == 0 ? parse_count(argv[i + 1], 0, 100, warmup)
                                                                : false;
        if (!ok) return usage_error();
    }
    if (argc - i < 6) return usage_error();
    Command a, b;
    a.output = argv[i++];
    b.output = argv[i++];
    if (std::strcmp(argv[i++], "--") != 0) return usage_error();
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        a.argv.push_back(argv[i]);
    if (i == argc) return usage_error();
    for (++i; i < argc; ++i)
        b.argv.push_back(argv[i]);
    if (a.argv.empty() || b.argv.empty()) return usage_error();
    a.argv.push_back(nullptr);
    b.argv.push_back(nullptr);

    Run run;
    for (int w = 0; w < warmup; ++w) {
        if (!run_once(a, run) || !run_once(b, run)) return 1;
    }
    std::vector<double> a_seconds, b_seconds, ratios, a_cpu, b_cpu, cpu_ratios;
    std::vector<long> a_faults, b_faults;
    long a_peak = 0, b_peak = 0;
    for (int r = 0; r < runs; ++r) {
        // Every other pair starts with B, so that neither command always
        // follows the other (whose written file may still be settling).
        Run ra, rb;
        const bool ok = r % 2 == 0 ? run_once(a, ra) && run_once(b, rb) : run_once(b, rb) && run_once(a, ra);
        if (!ok) return 1;
        a_seconds.push_back(ra.seconds);
        b_seconds.push_back(rb.seconds);
        ratios.push_back(ra.seconds / rb.seconds);
        a_cpu.push_back(ra.cpu_seconds);
        b_cpu.push_back(rb.cpu_seconds);
        if (rb.cpu_seconds > 0) cpu_ratios.push_back(ra.cpu_seconds / rb.cpu_seconds);
        a_faults.push_back(ra.minor_faults);
        b_faults.push_back(rb.minor_faults);
        a_peak = std::max(a_peak, ra.peak_kib);
        b_peak = std::max(b_peak, rb.peak_kib);
    }
    std::printf("# %s\n", kFields);
    // A CPU time too short for the clock to see gives no ratio: shown as 0.
    const double cpu_ratio = cpu_ratios.empty() ? 0.0 : median(cpu_ratios);
    std::printf("%.6f %.6f %.4f %.4f %.4f %ld %ld %ld %ld %.6f %.6f %.4f\n", median(a_seconds), median(b_seconds),
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median(a_faults), median(b_faults), a_peak, b_peak,
                median(a_cpu), median(b_cpu), cpu_ratio);
    return 0;
}
