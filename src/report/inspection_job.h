// The inspector's one job, shared by every front end that inspects or unpacks
// an image: read it, check it, extract it on request, render the report.
#pragma once

#include <string>
#include <vector>

// Exit statuses of an inspection.
constexpr int kInspectionValid = 0;
constexpr int kInspectionInvalid = 1;
constexpr int kInspectionCannotRun = 2;  // an unreadable image, an extraction refused or failed

struct InspectionRequest {
    std::string image;
    bool json = false;
    bool extract = false;
    std::string extract_dir;
    std::string svg;  // when not empty: the map drawn as SVG is written to this file
};

struct InspectionOutcome {
    int status = kInspectionValid;
    std::vector<std::string> notes;  // one-line messages for standard error, shown before `report`
    std::string report;              // the text or JSON rendering for standard output; empty when none
    std::string verdict;             // a one-line message for standard error after `report`, or empty
};

// Prints nothing and throws nothing: the caller writes `notes`, `report` and
// `verdict`, and turns a failure to write the report into kInspectionCannotRun.
InspectionOutcome run_inspection(const InspectionRequest& request);
