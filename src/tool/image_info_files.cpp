// The inspector's file access: the image read whole, and the unpacked files
// written into the --extract directory.
#include "tool/image_info_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "format/layout.h"
#include "support/binfile.h"
#include "support/replace_file.h"

// Loads a file into memory and writes unpacked parts to disk, handing file errors back as text for
// the caller to show. Reading first classifies the path, then opens it and holds the read to the
// size found by that check. The read flag turns true only after the whole sequence succeeds, so it
// must be tested before the bytes are used. The writing half shares no state with the reading
// half.
ImageFile read_image_file(const char* path) {
    ImageFile image;
    const InputFile input = examine_input(path);
    switch (input.kind) {
    case InputKind::Readable:
        break;
    case InputKind::Unopenable: {
        // Open it once more for the reason.
        FILE* f = std::fopen(path, "rb");
        image.error = std::string("cannot open it: ") + (f ? "it vanished" : std::strerror(errno));
        if (f) std::fclose(f);
        return image;
    }
    case InputKind::NotRegular:
        image.error = "it is not a regular file";
        return image;
    case InputKind::Unsizable:
        image.error = "cannot take its size";
        return image;
    case InputKind::TooLarge:
        image.error = "it has " + std::to_string(input.size) + " bytes; a download image has at most " +
                      std::to_string(kLargestImage);
        return image;
    }

    FILE* f = std::fopen(path, "rb");
    if (!f) {
        image.error = std::string("cannot open it: ") + std::strerror(errno);
        return image;
    }
    image.bytes.resize(static_cast<size_t>(input.size));
    const size_t got = std::fread(image.bytes.data(), 1, image.bytes.size(), f);
    // One byte more would mean the file grew while we read it.
    const bool at_end = std::fgetc(f) == EOF && !std::ferror(f);
    std::fclose(f);
    // Both directions of change are refused: with 4096 bytes sized, a file cut to 4000 gives got =
    // 4000, and one grown to 4097 leaves a byte for fgetc. An empty file passes with got = 0.
    if (got != image.bytes.size() || !at_end) {
        image.error = "its " + std::to_string(input.size) + " bytes could not be read whole";
        image.bytes.clear();
        return image;
    }
    image.read = true;
    return image;
}

// Stops at the first failure, leaving files already written in place. A directory that already
// exists is no error, and the error_code overload reports failure without throwing.
std::string write_unpacked_files(const std::string& directory, const Unpacking& unpacked) {
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure) return "cannot create the directory " + directory + ": " + failure.message();
    for (const UnpackedFile& file : unpacked.files) {
        const std::string path = (std::filesystem::path(directory) / file.name).string();
        const ReplaceResult result = replace_file_contents(path.c_str(), file.bytes.data(), file.bytes.size());
        if (result.outcome != ReplaceOutcome::Written)
            return "cannot write " + path + (result.reason.empty() ? std::string() : ": " + result.reason);
    }
    return std::string();
}
