// The provenance statement as JSON, by the one JSON writer.
#include "report/provenance.h"

#include <cinttypes>
#include <cstdio>

#include "report/json_writer.h"
#include "support/hex_text.h"

namespace vantrel {

// Builds a provenance statement from a filled ProvenanceFacts, by a fixed sequence of JsonWriter
// calls. render_provenance writes the subject first, then the predicate with the request and its
// inputs, then the builder and, if given, the time. Each begin call needs its matching end call in
// the right place, since the nesting rests on their order alone. write_digest gives the subject
// and the inputs the same digest shape, and utc_time_text turns the given seconds into a date by
// integer arithmetic, without the machine's clock or time zone.
const char kStatementType[] = "https://in-toto.io/Statement/v1";
// A const at namespace scope is private to its source file by default; the extern declaration in
// the included header is what lets other files link to these two.
const char kProvenanceType[] = "https://slsa.dev/provenance/v1";

namespace {

// What this tool's build type and builder are called: URNs of its own, so
// that the statement names no address it does not own.
constexpr char kBuildTypePrefix[] = "urn:vantrel:build-type:";  // + the command, ":v1"
constexpr char kBuilderId[] = "urn:vantrel:builder:vantrel_image";

void write_digest(JsonWriter& json, const std::string& sha256) {
    json.begin_object("digest");
    json.string("sha256", sha256);
    json.end_object();
}

}  // namespace

// For 0 seconds, days is 719468, era 4 and day_of_era 135080; that gives year_of_era 369,
// day_of_year 306, month_index 10, and so 1970-01-01.
std::string utc_time_text(uint64_t seconds) {
    // Days to a civil date in the proleptic Gregorian calendar, by eras of
    // 400 years (146097 days), counted from 0000-03-01.
    const int64_t days = static_cast<int64_t>(seconds / 86400) + 719468;
    const uint64_t in_day = seconds % 86400;
    const int64_t era = days / 146097;
    const int64_t day_of_era = days - era * 146097;
    // Leap days are taken out before dividing by 365: one per 4 years, less one per century. The
    // last term keeps day 146096, the era's final day, in year 399 instead of 400.
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Counted from March, month lengths repeat as 153 days per five months, and February with its
    // varying end comes last.
    const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 is March
    const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    // January and February belong to the next civil year, as the counted year starts in March.
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    char text[96];
    // %04 is only a minimum width: years past 9999 take more digits, and the buffer has room for
    // the largest uint64_t input.
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02u:%02u:%02uZ", year, month, day,
                  static_cast<unsigned>(in_day / 3600), static_cast<unsigned>(in_day / 60 % 60),
                  static_cast<unsigned>(in_day % 60));
    return text;
}

std::string render_provenance(const ProvenanceFacts& facts) {
    JsonWriter json;
    json.begin_object();
    json.string("_type", kStatementType);
    json.begin_array("subject");
    json.begin_object();
    json.string("name", facts.subject);
    write_digest(json, facts.subject_sha256);
    json.begin_object("annotations");
    json.string("format", facts.format);
    // These describe the image's own bytes, whereas the subject's digest covers the file that
    // holds them; for a record file the two differ.
    json.number("image_size", facts.image.size);
    json.string("image_sha256", sha256_hex(facts.image.sha256));
    json.number("image_crc32", facts.image.crc32);
    json.end_object();
    json.end_object();
    json.end_array();
    json.string("predicateType", kProvenanceType);

    json.begin_object("predicate");
    json.begin_object("buildDefinition");
    json.string("buildType", std::string(kBuildTypePrefix) + facts.command + ":v1");
    json.begin_object("externalParameters");
    json.string("command", facts.command);
    json.begin_array("arguments");
    // Array elements carry no member name, hence the null.
    for (const std::string& word : facts.arguments) json.string(nullptr, word);
    json.end_array();
    json.end_object();
    json.begin_array("resolvedDependencies");
    for (const ProvenanceInput& input : facts.inputs) {
        json.begin_object();
        json.string("name", input.name);
        write_digest(json, input.sha256);
        json.begin_object("annotations");
        json.string("role", input.role);
        json.string("format", input.format);
        json.number("size", input.size);
        json.end_object();
        json.end_object();
    }
    json.end_array();
    json.end_object();

    json.begin_object("runDetails");
    json.begin_object("builder");
    json.string("id", kBuilderId);
    json.begin_object("version");
    json.string("vantrel_image", facts.version);
    json.end_object();
    json.end_object();
    // Without a given time the member is left out, so equal facts keep giving equal bytes. The one
    // time serves as both start and finish.
    if (facts.time_given) {
        json.begin_object("metadata");
        json.string("startedOn", utc_time_text(facts.time));
        json.string("finishedOn", utc_time_text(facts.time));
        json.end_object();
    }
    json.end_object();
    json.end_object();
    json.end_object();
    return json.finish();
}

}  // namespace vantrel
