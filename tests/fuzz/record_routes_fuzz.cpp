// Fuzzes the records readers' routes against each other: any text, read as
// Intel HEX and as S-records on every route this CPU has, gives the scalar
// path's contents or its fault word for word, read whole and a window at a
// time. Where a line holds a record whose checksum is wrong, a second text
// with the checksums mended is compared too, so that mutated records reach
// the data and address checks rather than stopping at the checksum.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/intel_hex.h"
#include "format/record_routes.h"
#include "format/srecord.h"
#include "format/text_records.h"
#include "fuzz_support.h"
#include "support/byte_source.h"

namespace vantrel {

namespace {

LoadedContents read_on(bool srecord, const std::string& text, RecordRoute route, bool windows) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    if (!windows)
        return srecord ? read_srecord(data, text.size(), ContentsShape{}, route)
                       : read_intel_hex(data, text.size(), ContentsShape{}, route);
    MemoryBytes source(data, text.size());
    TextLines lines(source);
    const auto reader = srecord ? srecord_reader(lines, route) : intel_hex_reader(lines, route);
    return read_records(*reader, ContentsShape{});
}

void compare_routes(const std::string& text) {
    for (bool srecord : {false, true}) {
        for (bool windows : {false, true}) {
            const LoadedContents scalar = read_on(srecord, text, RecordRoute::Scalar, windows);
            for (RecordRoute route : available_record_routes()) {
                if (route == RecordRoute::Scalar) continue;
                const LoadedContents vector = read_on(srecord, text, route, windows);
                const char* format = srecord ? "S-records" : "Intel HEX";
                FUZZ_CHECK(vector.ok == scalar.ok, "%s on %s: ok %d, the scalar path %d (%s / %s)", format,
                           record_route_name(route), vector.ok, scalar.ok, describe_fault(vector.fault).c_str(),
                           describe_fault(scalar.fault).c_str());
                if (scalar.ok) {
                    FUZZ_CHECK(vector.load_address == scalar.load_address && vector.bytes == scalar.bytes,
                               "%s on %s: other contents", format, record_route_name(route));
                } else {
                    FUZZ_CHECK(describe_fault(vector.fault) == describe_fault(scalar.fault),
                               "%s on %s: '%s', the scalar path '%s'", format, record_route_name(route),
                               describe_fault(vector.fault).c_str(), describe_fault(scalar.fault).c_str());
                }
            }
        }
    }
}

const char kUpperDigits[] = "0123456789ABCDEF";

// The text with the last two digits of every line that is a record of hex
// digits made its right checksum (Intel HEX or S-record, by its mark).
std::string mend_checksums(std::string text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const bool intel = text[start] == ':';
        const size_t first = intel ? start + 1 : start + 2;
        if ((intel || text[start] == 'S') && end >= first + 4 && (end - first) % 2 == 0) {
            unsigned sum = 0;
            bool digits = true;
            for (size_t i = first; i + 2 < end; i += 2) {
                const int high = hex_digit(static_cast<uint8_t>(text[i]));
                const int low = hex_digit(static_cast<uint8_t>(text[i + 1]));
                if (high < 0 || low < 0) {
                    digits = false;
                    break;
                }
                sum += static_cast<unsigned>(high << 4 | low);
            }
            if (digits) {
                const unsigned checksum = (intel ? 0x100 - (sum & 0xFF) : ~sum) & 0xFF;
                text[end - 2] = kUpperDigits[checksum >> 4];
                text[end - 1] = kUpperDigits[checksum & 0xF];
            }
        }
        start = end + 1;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input_text[0] = '\0';
    const std::string text(reinterpret_cast<const char*>(data), size);
    compare_routes(text);
    const std::string mended = mend_checksums(text);
    if (mended != text) compare_routes(mended);
    return 0;
}

}  // namespace vantrel
