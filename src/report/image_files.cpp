// The inspector's file access: the image opened for reading in pieces, and
// the unpacked files put into the --extract directory and nowhere else.
#include "report/image_files.h"

#include <algorithm>

#include "format/image_file_kind.h"
#include "format/layout.h"
#include "format/record_image.h"
#include "support/directory_output.h"

namespace {

// A multiple of 4: each piece of an XIP program starts on a whole word.
constexpr size_t kPieceSize = ByteSource::kLargestView;
// restore_unpacked_bytes gets one piece at a time and not its position in the file, so a word
// split between two pieces could not be put back.
static_assert(kPieceSize % 4 == 0, "pieces of an unpacked file start on a whole word");

// Parts are matched by name alone. write_unpacked_files uses the answer to tell a name that will
// be replaced from one left by an earlier extraction.
bool is_written(const Unpacking& unpacked, const std::string& name) {
    return std::any_of(unpacked.files.begin(), unpacked.files.end(),
                       [&](const UnpackedFile& file) { return file.name == name; });
}

// Why `name` may not be written or removed, or an empty string.
std::string refusal(const OutputDirectory& directory, const std::string& name, const NameState& state,
                    const FileIdentity& image, bool written) {
    // The tests run in order and the first that applies gives the message, so the image itself is
    // named as such even when it is also write-protected. `written` changes only the wording,
    // since a stale name is refused on the same grounds as one to be replaced.
    const std::string path = directory.path_of(name);
    // A link to the image would be replaced by the part: refused as a hard link is.
    if (same_file(state.identity, image) || same_file(state.resolved, image))
        return path + " is the image being read; choose another directory";
    if (state.holds == NameHolds::Directory) return path + " is a directory";
    if (state.holds == NameHolds::RegularFile && !state.writable)
        return path + " is write-protected; it is not " + (written ? "replaced" : "removed");
    return std::string();
}

// Copies one part out of the image and returns an empty string or the error. Once begin_file has
// succeeded, each way out goes through abandon_file or finish_file, so no file is left open in
// `directory`. `piece` is scratch space of kPieceSize bytes, lent by the caller so that one
// allocation serves every part.
std::string write_file(OutputDirectory& directory, const UnpackedFile& file, ByteSource& image,
                       std::vector<uint8_t>& piece) {
    std::string error;
    if (!directory.begin_file(file.name, &error)) return error;
    // A part of kPieceSize + 10 bytes takes two rounds, the second with a length of 10. A part of
    // size 0 takes none and goes straight to finish_file.
    for (uint64_t at = 0; at < file.size; at += kPieceSize) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(file.size - at, kPieceSize));
        // The pointer may be used only after failed() has been asked, since a view that failed
        // gives no bytes to copy.
        const uint8_t* stored = image.view(file.offset + at, length);
        if (image.failed()) {
            directory.abandon_file();
            return "the image could not be read";  // the caller names the file's own failure
        }
        const uint8_t* bytes = stored;
        // The view is read-only, so the words are restored in the scratch copy; other parts are
        // written straight from the view.
        if (file.xip_words) {
            std::copy(stored, stored + length, piece.begin());
            restore_unpacked_bytes(file, piece.data(), length);
            bytes = piece.data();
        }
        if (!directory.write(bytes, length, &error)) {
            directory.abandon_file();
            return error;
        }
    }
    return directory.finish_file(&error) ? std::string() : error;
}

}  // namespace

bool open_image_file(const char* path, ReadOnlyFile& image, std::string* error) {
    return image.open(path, kLargestImage, "a download image", error);
}

// There are three results to tell apart. True with image.from_records unset means `file` itself
// holds the image's bytes and nothing was decoded; true with it set means image.decoded holds
// them. False with an empty error means reading `file` failed, and the caller has to ask `file`
// for the reason.
bool decode_image_file(ByteSource& file, const RecordBase& base, ImageBytes& image, std::string* error) {
    error->clear();
    const ImageFileKind kind = identify_image_file(file);
    // This comes before `kind` is used, because a kind judged from a failed read means nothing.
    // The error stays empty on purpose.
    if (file.failed()) return false;
    if (kind != ImageFileKind::IntelHex && kind != ImageFileKind::SRecord) {
        // A base has a meaning only where records carry addresses, so giving one with any other
        // kind of file is an error rather than ignored.
        if (!base.given) return true;
        *error = "--base is for an image given as Intel HEX or S-records; this file holds the image's bytes";
        return false;
    }
    // The records are read whole: their image is laid out from all of them.
    std::vector<uint8_t> text(static_cast<size_t>(file.size()));
    // The text is gathered in views of at most kLargestView bytes, each copied to its own offset
    // before the next is asked for. An empty text asks for no view.
    for (uint64_t at = 0; at < text.size(); at += ByteSource::kLargestView) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(text.size() - at, ByteSource::kLargestView));
        const uint8_t* view = file.view(at, length);
        if (file.failed()) return false;
        std::copy(view, view + length, text.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Only the two record kinds get this far, so whatever is not S-records is Intel HEX.
    image.format = kind == ImageFileKind::SRecord ? FileFormat::SRecord : FileFormat::IntelHex;
    LoadedContents contents = read_record_image(text.data(), text.size(), image.format, base.given, base.address);
    if (!contents.ok) {
        *error = describe_fault(contents.fault);
        return false;
    }
    image.from_records = true;
    // An address found in the records wins; base.address stands in only when they gave none.
    image.base = contents.has_address ? contents.load_address : base.address;
    image.decoded = std::move(contents.bytes);
    return true;
}

// For an image that was not read from records the report is left untouched. The JSON rendering
// relies on that: it writes the format and base only when record_format is set.
void note_image_source(ImageReport& report, const ImageBytes& image) {
    if (!image.from_records) return;
    report.record_format = file_format_name(image.format);
    report.record_base = image.base;
}

// Works in three passes: look at every name, write the parts, then remove the stale names. An
// error in a later pass returns at once and undoes nothing, so parts already written stay.
std::string write_unpacked_files(Extraction& extraction, ByteSource& bytes, const FileIdentity& image) {
    OutputDirectory directory;
    std::string error;
    if (!directory.open(extraction.directory, &error)) return error;

    // Every name is looked at before anything is written or removed.
    std::vector<std::string> stale;
    // The loop runs over kUnpackedNames, not over the parts, so a part must take its name from
    // that list or it would be written without having been looked at.
    for (const char* name : kUnpackedNames) {
        NameState state;
        if (!directory.look(name, &state, &error)) return error;
        const bool written = is_written(extraction.unpacked, name);
        const std::string refused = refusal(directory, name, state, image, written);
        if (!refused.empty()) return "cannot extract into " + extraction.directory + ": " + refused;
        // Directories were refused just above, so what is left here can be removed. If an image
        // gives only the first of two part names and both exist, the first is replaced and the
        // second becomes stale.
        if (!written && state.holds != NameHolds::Nothing) stale.push_back(name);
    }

    std::vector<uint8_t> piece(kPieceSize);
    for (const UnpackedFile& file : extraction.unpacked.files) {
        error = write_file(directory, file, bytes, piece);
        if (!error.empty()) return error;
    }
    // Removal waits until every part is written, so a failed write costs no file of an earlier
    // extraction. A name is added to `removed` only once it is gone, which keeps the list true
    // even when a later removal fails.
    for (const std::string& name : stale) {
        if (!directory.remove(name, &error)) return error;
        extraction.removed.push_back(name);
    }
    return std::string();
}
