// Tests of the JSON writer: strings escaped so that any path stays valid JSON.
#include "report/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// Holds json_string and JsonWriter to exact output. The first test escapes a table of strings and
// also has nlohmann::json::accept parse each result, so an expectation that is not JSON itself
// fails as well. The second makes one fixed series of calls in both layouts: members between
// paired begin and end calls, then finish, which returns the text.
TEST(JsonWriter, EscapesStrings) {
    const struct {
        // A std::string, because the NUL case needs its explicit length of 5; built from a plain
        // literal it would end after "nul".
        std::string in;
        std::string out;
    } cases[] = {
        {"", "\"\""},
        {"flash.bin", "\"flash.bin\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\ttab\r", "\"line\\nnext\\ttab\\r\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1f\x7f", "\"\\u001f\x7f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"gbk \xb5\xda", "\"gbk \\ufffd\\ufffd\""},       // not UTF-8
        {"\xc0\x80", "\"\\ufffd\\ufffd\""},               // overlong
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},    // a surrogate
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},               // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_string(c.in), c.out);
        EXPECT_TRUE(nlohmann::json::accept(json_string(c.in))) << json_string(c.in);
    }
}

TEST(JsonWriter, LaysMembersOutIndentedOrOnOneLine) {
    const auto write = [](JsonLayout layout) {
        JsonWriter json(layout);
        json.begin_object();
        json.string("format", "Intel HEX");
        json.number("size", 4);
        // With false the value is ignored and null is written, so an absent address cannot be
        // taken for address 0.
        json.optional_number("file_address", false, 0);
        // Numbers come out in decimal: 0x11003000 is 285212672 + 12288 = 285224960.
        json.optional_number("load_address", true, 0x11003000);
        json.begin_array("empty");
        json.end_array();
        json.begin_array("words");
        // Array elements have no name, hence the null pointer.
        json.number(nullptr, 1);
        json.number(nullptr, 2);
        json.end_array();
        json.null("problem");
        json.end_object();
        return json.finish();
    };
    EXPECT_EQ(write(JsonLayout::Indented),
              "{\n"
              "  \"format\": \"Intel HEX\",\n"
              "  \"size\": 4,\n"
              "  \"file_address\": null,\n"
              "  \"load_address\": 285224960,\n"
              "  \"empty\": [],\n"
              "  \"words\": [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"problem\": null\n"
              "}\n");
    // On one line the text ends at the closing brace, without the newline that ends the indented
    // form.
    EXPECT_EQ(write(JsonLayout::OneLine),
              "{\"format\": \"Intel HEX\", \"size\": 4, \"file_address\": null, \"load_address\": 285224960, "
              "\"empty\": [], \"words\": [1, 2], \"problem\": null}");
}

}  // namespace

}  // namespace vantrel
