// JSON written the one way every report writes it: members one a line, two
// spaces a level, strings escaped so that any path stays valid JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace vantrel {

// `text` as a JSON string, quotes included: quote, backslash and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string json_string(const std::string& text);

// How a writer lays its members out.
enum class JsonLayout {
    Indented,  // one member a line, two spaces a level: a document a program prints
    OneLine,   // {"a": 1, "b": null}: a small value handed on whole, as the page's summaries
};

// Writes nested objects and arrays with commas, laid out as `layout` says.
class JsonWriter {
public:
    explicit JsonWriter(JsonLayout layout = JsonLayout::Indented) : layout_(layout) {}

    void begin_object(const char* key = nullptr) { open(key, '{'); }
    void end_object() { close('}'); }
    void begin_array(const char* key = nullptr) { open(key, '['); }
    void end_array() { close(']'); }

    void number(const char* key, uint64_t value) { raw(key, std::to_string(value)); }
    void boolean(const char* key, bool value) { raw(key, value ? "true" : "false"); }
    void string(const char* key, const std::string& value) { raw(key, json_string(value)); }
    void null(const char* key) { raw(key, "null"); }
    // `value`, or null where there is none.
    void optional_number(const char* key, bool present, uint64_t value) {
        if (present)
            number(key, value);
        else
            null(key);
    }
    void optional_string(const char* key, const char* value) {
        if (value)
            string(key, value);
        else
            null(key);
    }

    // The text written: an indented document ends with a newline, as printed;
    // a one-line value has none.
    std::string finish() { return layout_ == JsonLayout::Indented ? std::move(out_) + "\n" : std::move(out_); }

private:
    void item(const char* key) {
        if (!first_) out_ += layout_ == JsonLayout::Indented ? "," : ", ";
        if (depth_ > 0) new_line();
        if (key) out_ += json_string(key) + ": ";
        first_ = false;
    }
    void new_line() {
        if (layout_ == JsonLayout::Indented) out_ += '\n' + std::string(2 * depth_, ' ');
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
        if (!first_) new_line();
        out_ += bracket;
        first_ = false;
    }

    JsonLayout layout_;
    std::string out_;
    size_t depth_ = 0;
    bool first_ = true;
};

}  // namespace vantrel
