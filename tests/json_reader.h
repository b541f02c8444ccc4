// A strict reader of one JSON text, so that the tests can check that the
// inspector's --json output parses and holds the values it should.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;                                        // a String's value, UTF-8
    std::vector<JsonValue> items;                            // an Array's
    std::vector<std::pair<std::string, JsonValue>> members;  // an Object's, in order

    bool has(const std::string& key) const;
    // The member or item, or a Null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const;
    uint64_t integer() const { return static_cast<uint64_t>(number); }
};

// Reads `text` as exactly one JSON value with nothing but white space around
// it. Returns false and says where in `error` for anything else.
bool parse_json(const std::string& text, JsonValue& out, std::string& error);
