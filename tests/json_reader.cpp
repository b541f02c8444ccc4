// A strict reader of one JSON text, so that the tests can check that the
// inspector's --json output parses and holds the values it should.
#include "json_reader.h"

#include <cstdlib>

namespace {

// Parses one JSON text by recursive descent into a tree of JsonValue, which the tests then search
// by key or index. parse_json clears the output and runs a Reader over the text; value picks the
// routine for each value from its first character, and array and object call value again for what
// they hold. The routines share the position at_, which only moves forward, and the failure
// reason, and a false result is passed straight up to document. Lookups that find nothing return
// kNull, so they can be chained without checks.
const JsonValue kNull;

// Serves one text, as at_ and failure_ are never reset. The string, number, array and object
// routines expect at_ on the value's first character and on success leave it just past the last.
class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    bool document(JsonValue& out, std::string& error) {
        // Trailing white space is skipped before the end is tested. For "1 2" the value ends at
        // byte 1, space() moves to byte 2, and the text is refused there with no reason attached.
        const bool ok = value(out) && (space(), at_ == s_.size());
        if (!ok) error = "not JSON at byte " + std::to_string(at_) + (failure_.empty() ? "" : ": " + failure_);
        return ok;
    }

private:
    // Returns false in every case, so a caller can record the reason and give up in one statement.
    bool fail(const char* why) {
        if (failure_.empty()) failure_ = why;
        return false;
    }
    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    bool literal(const char* word) {
        const std::string w(word);
        // compare stops at the end of the text, so a cut-off "tru" is unequal and not read past. A
        // longer word such as "truex" passes here and is refused by whatever reads the next
        // character.
        if (s_.compare(at_, w.size(), w) != 0) return fail("unknown literal");
        at_ += w.size();
        return true;
    }
    bool digits() {
        const size_t from = at_;
        while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
        return at_ > from || fail("digit expected");
    }

    bool value(JsonValue& out) {
        space();
        if (at_ >= s_.size()) return fail("value expected");
        const char c = s_[at_];
        if (c == '{') return object(out);
        if (c == '[') return array(out);
        if (c == '"') {
            out.type = JsonValue::Type::String;
            return string(out.text);
        }
        if (c == 't' || c == 'f') {
            out.type = JsonValue::Type::Bool;
            out.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out.type = JsonValue::Type::Null;
            return literal("null");
        }
        // Any other character lands here too, and one that cannot start a number fails with "digit
        // expected".
        return number(out);
    }

    bool number(JsonValue& out) {
        const size_t from = at_;
        if (s_[at_] == '-') ++at_;
        // A leading zero stands alone: "01" is read as 0, and the 1 left over is then refused by
        // the caller.
        if (at_ < s_.size() && s_[at_] == '0')
            ++at_;
        else if (!digits())
            return false;
        if (at_ < s_.size() && s_[at_] == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
            if (!digits()) return false;
        }
        out.type = JsonValue::Type::Number;
        // The grammar was checked above, so strtod's wider syntax, such as hex or "inf", cannot
        // get in.
        out.number = std::strtod(s_.substr(from, at_ - from).c_str(), nullptr);
        return true;
    }

    bool hex4(uint32_t& unit) {
        // Covers all four reads below, which do no bounds check of their own.
        if (at_ + 4 > s_.size()) return fail("short \\u escape");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = s_[at_++];
            unit <<= 4;
            if (h >= '0' && h <= '9') unit |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') unit |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') unit |= static_cast<uint32_t>(h - 'A' + 10);
            else return fail("bad \\u escape");
        }
        return true;
    }

    // Writes the shortest encoding of the code point: 0x20AC becomes E2 82 AC. The caller has
    // already refused lone surrogates, and a joined pair is at most 0x10FFFF, so four bytes are
    // enough.
    static void put_utf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Appends to out, so the caller passes an empty string. Bytes from 0x80 up are copied as they
    // are, with no UTF-8 check.
    bool string(std::string& out) {
        ++at_;  // the opening quote
        while (true) {
            if (at_ >= s_.size()) return fail("unterminated string");
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and be
            // refused as control characters below.
            const unsigned char c = static_cast<unsigned char>(s_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return fail("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= s_.size()) return fail("unterminated escape");
            const char e = s_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t unit;
                if (!hex4(unit)) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    uint32_t low;
                    if (s_.compare(at_, 2, "\\u") != 0) return fail("lone high surrogate");
                    at_ += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return fail("bad low surrogate");
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return fail("lone low surrogate");
                }
                put_utf8(out, unit);
                break;
            }
            default:
                return fail("unknown escape");
            }
        }
    }

    bool array(JsonValue& out) {
        out.type = JsonValue::Type::Array;
        ++at_;
        space();
        // The empty array is handled only here. After a comma the loop demands a value, so "[1,]"
        // is refused.
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        while (true) {
            out.items.emplace_back();
            // The element is filled in place. The reference stays valid because nested calls add
            // to the element's own lists, not to this one.
            if (!value(out.items.back())) return false;
            space();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
            return fail("',' or ']' expected");
        }
    }

    bool object(JsonValue& out) {
        out.type = JsonValue::Type::Object;
        ++at_;
        space();
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        while (true) {
            space();
            if (at_ >= s_.size() || s_[at_] != '"') return fail("member name expected");
            std::string key;
            if (!string(key)) return false;
            space();
            if (at_ >= s_.size() || s_[at_] != ':') return fail("':' expected");
            ++at_;
            // Duplicate keys are all kept, in text order; lookups return the first.
            out.members.emplace_back(key, JsonValue());
            if (!value(out.members.back().second)) return false;
            space();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
            return fail("',' or '}' expected");
        }
    }

    // A reference, so the text must outlive the Reader.
    const std::string& s_;
    size_t at_ = 0;
    std::string failure_;
};

}  // namespace

// Tells a missing key from one that holds null.
bool JsonValue::has(const std::string& key) const {
    for (const auto& member : members)
        if (member.first == key) return true;
    return false;
}

// The result refers into this value or to kNull, so it must not be used after this value is
// destroyed or changed.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    for (const auto& member : members)
        if (member.first == key) return member.second;
    return kNull;
}

const JsonValue& JsonValue::operator[](size_t index) const {
    return index < items.size() ? items[index] : kNull;
}

bool parse_json(const std::string& text, JsonValue& out, std::string& error) {
    // The readers append to text, items and members, so anything left from an earlier parse would
    // mix with the new values. After a failure, out holds whatever was read up to that point.
    out = JsonValue();
    return Reader(text).document(out, error);
}
