// The image's identity as the reports write it.
#include "report/image_identity_report.h"

#include "report/shown_text.h"
#include "support/hex_text.h"

namespace vantrel {

std::string identity_words(const ImageIdentity& identity) {
    return "SHA-256 " + sha256_hex(identity.sha256) + ", CRC-32 " + hex32(identity.crc32);
}

// JSON has no hexadecimal numbers, so a checksum shown elsewhere as 0x0000ABCD is 43981 here.
void write_identity(JsonWriter& json, const ImageIdentity& identity) {
    json.string("sha256", sha256_hex(identity.sha256));
    json.number("crc32", identity.crc32);
}

// The name comes last because it may hold spaces; the three columns before it cannot, so they can
// still be split off.
std::string digest_line(const ImageIdentity& identity, const std::string& name) {
    return sha256_hex(identity.sha256) + "  " + hex32(identity.crc32) + "  " + std::to_string(identity.size) +
           "  " + shown(name) + "\n";
}

}  // namespace vantrel
