// diff and verify: two download images read in windows and compared, or an
// image compared with what pack's inputs give, built in memory as pack builds it.
#pragma once

#include <string>

#include "request/requests.h"

// Exit statuses of diff and verify.
constexpr int kCompareMatch = 0;  // identical; verify: also a read-back padded with 0xFF
constexpr int kCompareDifferent = 1;
constexpr int kCompareCannotRun = 2;  // an image or input that cannot be read, or a refused packing

struct CompareOutcome {
    int status = kCompareMatch;
    bool usage = false;   // the failure is a mistake of the command line
    std::string report;   // the text or JSON rendering for standard output; empty when none
    std::string error;    // one line for standard error when the run failed
    std::string verdict;  // verify: one line for standard error when the image does not match
};

// Print nothing and throw nothing.
CompareOutcome run_diff(const DiffOptions& options);
CompareOutcome run_verify(const VerifyOptions& options);
