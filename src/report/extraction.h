// What an extraction of an image's parts did, as the reports tell it.
#pragma once

#include <string>
#include <vector>

#include "format/image_unpacking.h"

namespace vantrel {

// What an extraction did: the files written, and the part names that held
// files from an earlier extraction and were removed.
struct Extraction {
    std::string directory;
    Unpacking unpacked;
    std::vector<std::string> removed;  // names from kUnpackedNames
};

}  // namespace vantrel
