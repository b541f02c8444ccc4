// How every report names an image's identity: its SHA-256 and CRC-32 in words
// ("SHA-256 …, CRC-32 0x…"), as the JSON members "sha256" and "crc32", and as
// one line of `info --digest`.
#pragma once

#include <string>

#include "report/json_writer.h"
#include "support/image_identity.h"

namespace vantrel {

// "SHA-256 <64 hex digits>, CRC-32 0x<8 hex digits>".
std::string identity_words(const ImageIdentity& identity);

// The members "sha256" (64 lowercase hex digits, as sha256sum prints them)
// and "crc32" (a number, as every other checksum in the reports).
void write_identity(JsonWriter& json, const ImageIdentity& identity);

// "SHA256  CRC32  SIZE  NAME" for one image: the digest, the checksum as
// 0x and eight digits, the size in bytes, the name as given; a newline ends it.
std::string digest_line(const ImageIdentity& identity, const std::string& name);

}  // namespace vantrel
