// The input files of pack: each one looked at for its size and whether it can
// be an input at all, and later read straight into its place in the image.
#include "image/pack_inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string named(const char* role, const std::string& path) {
    return std::string(role) + " file '" + path + "'";
}

// Why `path` cannot be opened, asked of the system once more.
std::string open_failure(const std::string& path) {
    // The reason comes from a second attempt at opening, and errno is read straight after it,
    // before another library call can overwrite it.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::strerror(errno);
    // The second attempt can succeed where the first failed. errno then says nothing of the
    // earlier failure, so the handle is closed and a fixed phrase is given instead.
    std::fclose(f);
    return "it could not be opened a moment ago";
}

}  // namespace

// A look starts out unusable with size 0, so the failing cases below fill in only `problem`. What
// was examined is kept in every case, because read_input_into() hands it to the read for
// comparison.
InputLook look_at_input(const std::string& path, const char* role) {
    InputLook look;
    look.path = path;
    look.role = role;
    const InputFile input = examine_input(path.c_str());
    look.examined = input;
    switch (input.kind) {
    case InputKind::Readable:
        look.usable = true;
        look.size = static_cast<uint32_t>(input.size);
        break;
    case InputKind::Unopenable:
        look.problem = "cannot open " + named(role, path) + ": " + open_failure(path);
        break;
    case InputKind::NotRegular:
        look.problem = named(role, path) + " is not a regular file";
        break;
    case InputKind::Unsizable:
        look.problem = "cannot take the size of " + named(role, path);
        break;
    case InputKind::TooLarge:
        look.problem = named(role, path) + " has " + std::to_string(input.size) + " bytes; an input has at most " +
                       std::to_string(kLargestInput);
        break;
    }
    return look;
}

// The caller must have room for `look.size` bytes at `at`. After a failure, the bytes there must
// not be taken for the input.
std::string read_input_into(const InputLook& look, uint8_t* at) {
    const std::string& path = look.path;
    const char* role = look.role;
    const size_t size = look.size;
    const ReadResult result = read_input(path.c_str(), look.examined, at, size);
    switch (result.outcome) {
    case ReadOutcome::Read:
        return std::string();
    case ReadOutcome::CannotOpen:
        return "cannot open " + named(role, path) + ": " + result.reason;
    case ReadOutcome::Changed:
        return named(role, path) + " changed after its size was taken: " +
               describe_input_change(result, look.examined);
    // A short read leaves the switch for the message below, which gives both counts: 1000 bytes
    // read of a 4096-byte input reads "got 1000 of 4096 bytes".
    case ReadOutcome::Short:
        break;
    }
    return "short read of " + named(role, path) + ": got " + std::to_string(result.got) + " of " +
           std::to_string(size) + " bytes (did it change while packing?)";
}
