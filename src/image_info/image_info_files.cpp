// The inspector's file access: the image read whole, and the unpacked files
// written into the --extract directory.
#include "image_info/image_info_files.h"

#include <filesystem>
#include <system_error>

#include "format/layout.h"
#include "support/replace_file.h"

// Reads an image in one go, with kLargestImage handed to the reader as its limit, and writes
// unpacked parts to disk. Neither function prints: failure comes back in the WholeFile or as a
// message that is empty on success.
WholeFile read_image_file(const char* path) {
    return read_whole_file(path, kLargestImage, "a download image");
}

std::string write_unpacked_files(const std::string& directory, const Unpacking& unpacked) {
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    // The error code is tested rather than the return value, since create_directories also returns
    // false for a directory that already exists.
    if (failure) return "cannot create the directory " + directory + ": " + failure.message();
    for (const UnpackedFile& file : unpacked.files) {
        const std::string path = (std::filesystem::path(directory) / file.name).string();
        const ReplaceResult result = replace_file_contents(path.c_str(), file.bytes.data(), file.bytes.size());
        // The first failure ends the loop, and files replaced before it stay replaced.
        if (result.outcome != ReplaceOutcome::Written)
            return "cannot write " + path + (result.reason.empty() ? std::string() : ": " + result.reason);
    }
    return std::string();
}
