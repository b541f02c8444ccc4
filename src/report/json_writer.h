// JSON written the one way every report writes it: members one a line, two
// spaces a level, strings escaped so that any path stays valid JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// `text` as a JSON string, quotes included: quote, backslash and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string json_string(const std::string& text);

// Writes nested objects and arrays with commas and two-space indentation.
class JsonWriter {
public:
    void begin_object(const char* key = nullptr) { open(key, '{'); }
    void end_object() { close('}'); }
    void begin_array(const char* key = nullptr) { open(key, '['); }
    void end_array() { close(']'); }

    void number(const char* key, uint64_t value) { raw(key, std::to_string(value)); }
    void boolean(const char* key, bool value) { raw(key, value ? "true" : "false"); }
    void string(const char* key, const std::string& value) { raw(key, json_string(value)); }
    void null(const char* key) { raw(key, "null"); }
    void optional_string(const char* key, const char* value) {
        if (value)
            string(key, value);
        else
            null(key);
    }

    std::string finish() { return std::move(out_) + "\n"; }

private:
    void item(const char* key) {
        if (!first_) out_ += ',';
        if (depth_ > 0) out_ += '\n' + std::string(2 * depth_, ' ');
        if (key) out_ += json_string(key) + ": ";
        first_ = false;
    }
    void raw(const char* key, const std::string& value) {
        item(key);
        out_ += value;
    }
    void open(const char* key, char bracket) {
        item(key);
        out_ += bracket;
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        if (!first_) out_ += '\n' + std::string(2 * depth_, ' ');
        out_ += bracket;
        first_ = false;
    }

    std::string out_;
    size_t depth_ = 0;
    bool first_ = true;
};
