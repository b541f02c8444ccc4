// How info, unpack, diff, verify and convert take an image: opened as a file or
// given in memory, told to be an image at all, read from its records.
#pragma once

#include <string>
#include <vector>

#include "jobs/image_files.h"
#include "request/status.h"
#include "support/byte_source.h"

namespace vantrel {

// How a file that is no image is told to become one: on the command line,
// and on the page, whose Pack view makes images.
constexpr char kCommandLinePackAdvice[] = "use 'vantrel_image pack'";
constexpr char kPagePackAdvice[] = "pack it in the Pack view";

// Why the file `name` whose bytes are `bytes` is refused before it is
// inspected: it cannot be a download image at all (empty or too short, an ELF
// or Intel HEX program, text, no boot message where the record stands), and
// how to make one. Empty when it may be one, valid or damaged. When
// bytes.failed() afterwards the answer is void.
// `advice` tells how to make an image in the front end's words.
std::string refusal_of_image_file(ByteSource& bytes, const std::string& name,
                                  const char* advice = kCommandLinePackAdvice);

// Decodes `file`, named `name`, as info reads a download image
// (decode_image_file) and refuses in info's words a file that cannot be one:
// empty, or the one-line message with the name. Records that give no image
// are named as the file of records they are. When file.failed() afterwards
// the answer is void.
std::string take_image_file(ByteSource& file, const std::string& name, const ImageReading& reading,
                            ImageBytes& image, const char* advice = kCommandLinePackAdvice);

// Opens the download image at `path` as info reads it: its bytes, or the
// image its Intel HEX or S-records give (byte 0 at `base` when given), and
// refuses in info's words a file that cannot be a download image. Empty, or
// the one-line message, the path included.
// Bytes in `memory` (when given) are taken as the file `path` names would be,
// and are held to the same largest size.
std::string open_inspected_image(const std::string& path, const ImageReading& reading, OpenedImage& opened,
                                 const MemoryImage& memory = MemoryImage(),
                                 const char* advice = kCommandLinePackAdvice);

}  // namespace vantrel
