// The provenance statement pack and edit write beside an image: an in-toto
// Statement (v1) whose subject is the image file and whose predicate is SLSA
// Provenance (v1): this tool as the builder, the request's words as the
// external parameters, every file read as a resolved dependency with its
// digest. The same facts give the same bytes: nothing in it depends on the
// time, the machine or the folder, unless a time is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/image_identity.h"
#include "support/sha256.h"

namespace vantrel {

// A file the image was made from.
struct ProvenanceInput {
    std::string name;  // the path as given
    std::string role;  // "boot2", "app1", "app2", "third", or "image" (edit's)
    std::string format;
    uint64_t size = 0;
    std::string sha256;  // 64 hex digits, of the file as sha256sum sees it
};

struct ProvenanceFacts {
    std::string command;                 // "pack" or "edit"
    std::vector<std::string> arguments;  // the request's words as given
    std::string subject;                 // the image file's name as given
    std::string subject_sha256;          // 64 hex digits: the file as sha256sum sees it
    ImageIdentity image;                 // the image's own bytes, however the file holds them
    std::string format;                  // how the file holds them: "raw", "Intel HEX", "S-record"
    std::vector<ProvenanceInput> inputs;
    std::string version;                 // this tool's
    bool time_given = false;             // SOURCE_DATE_EPOCH: the build's time
    uint64_t time = 0;                   // seconds since 1970-01-01 UTC
};

// The identifiers the statement uses, stated once.
extern const char kStatementType[];     // "https://in-toto.io/Statement/v1"
extern const char kProvenanceType[];    // "https://slsa.dev/provenance/v1"

std::string render_provenance(const ProvenanceFacts& facts);

// `seconds` since 1970 as RFC 3339 in UTC: "2027-01-03T00:00:00Z".
std::string utc_time_text(uint64_t seconds);

}  // namespace vantrel
