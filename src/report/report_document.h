// The opening every JSON document the programs and libraries print shares:
// its object, and first in it the version of the contract its members keep.
// Members are added within a version, never renamed or removed; a change
// that would rename, remove or change the meaning of one raises it.
#pragma once

#include "report/json_writer.h"

namespace vantrel {

constexpr unsigned kReportSchemaVersion = 1;

// Opens the document's object and writes "schema_version".
inline void begin_report_document(JsonWriter& json) {
    json.begin_object();
    json.number("schema_version", kReportSchemaVersion);
}

}  // namespace vantrel
