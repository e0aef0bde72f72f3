/*
 * Parsing is a single recursive-descent pass: parseJson resets the result, a Reader walks the
 * bytes with one cursor, and read picks the kind of each value from its first character. object
 * and array call back into read one level deeper, filling a tree of JsonValue in place. The
 * helpers share the cursor and report failure by returning false, which ends the whole parse. The
 * lookups on JsonValue then search the finished tree by name.
 */
#include "shell/win32/board/Json.h"

#include <cstring>

namespace {

// Holds bare pointers into the caller's text, so that string must outlive the Reader and stay
// unchanged. One Reader serves one document, since neither the cursor nor the value count is ever
// reset.
class Reader {
public:
    explicit Reader(const std::string& text) : at(text.data()), end(text.data() + text.size()) {}

    bool document(JsonValue& value) {
        if (!read(value, 0)) return false;
        // Anything but white space after the value is refused, so "1 2" fails although its first
        // value reads well.
        skipSpace();
        return at == end;
    }

private:
    bool read(JsonValue& value, int depth) {
        // Depth starts at 0 for the outermost value, so 17 nested arrays pass and an 18th fails.
        // This bounds the recursion, and the count bounds the nodes made across the whole
        // document.
        if (depth > MAX_JSON_DEPTH || ++values > MAX_JSON_VALUES) return false;
        skipSpace();
        if (at == end) return false;
        switch (*at) {
            case '{': return object(value, depth);
            case '[': return array(value, depth);
            case '"': value.kind = JsonValue::Kind::string; return string(value.text);
            case 't':
                value.kind = JsonValue::Kind::boolean;
                value.truth = true;
                return word("true");
            // Leaves truth at its default of false, which relies on read being handed a fresh
            // JsonValue.
            case 'f': value.kind = JsonValue::Kind::boolean; return word("false");
            case 'n': value.kind = JsonValue::Kind::null; return word("null");
            default: value.kind = JsonValue::Kind::number; return number(value);
        }
    }

    bool object(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::object;
        ++at;
        skipSpace();
        if (take('}')) return true;
        do {
            skipSpace();
            std::pair<std::string, JsonValue> member;
            // After a comma a new name is required, so {"a":1,} is refused here.
            if (at == end || *at != '"' || !string(member.first)) return false;
            skipSpace();
            if (!take(':') || !read(member.second, depth + 1)) return false;
            // Repeated names are all kept, in document order.
            value.members.push_back(std::move(member));
            skipSpace();
        } while (take(','));
        return take('}');
    }

    bool array(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::array;
        ++at;
        skipSpace();
        if (take(']')) return true;
        do {
            value.items.emplace_back();
            // With a trailing comma, as in [1,], read meets the bracket, falls through to number
            // and fails there.
            if (!read(value.items.back(), depth + 1)) return false;
            skipSpace();
        } while (take(','));
        return take(']');
    }

    bool string(std::string& out) {
        ++at;  // the opening quote
        while (at != end) {
            // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative
            // and fall under the control character test below.
            const unsigned char c = static_cast<unsigned char>(*at++);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at == end) return false;
            const char escaped = *at++;
            switch (escaped) {
                case '"':
                case '\\':
                case '/': out += escaped; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t code = 0;
                    if (!hex4(code)) return false;
                    appendUtf8(out, code);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    bool hex4(uint32_t& code) {
        // Checked once up front, so the loop can advance four times without testing for the end.
        if (end - at < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const char c = *at++;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Surrogates stand as themselves: nothing here needs the characters past
    // the first plane.
    static void appendUtf8(std::string& out, uint32_t code) {
        // For example, 0xE9 becomes the bytes C3 A9, and 0x20AC becomes E2 82 AC.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool number(JsonValue& value) {
        const bool negative = take('-');
        if (at == end || !digit(*at)) return false;
        if (*at == '0' && end - at > 1 && digit(at[1])) return false;  // no leading zeros
        uint64_t magnitude = 0;
        bool fits = true;
        // Digits past 2^63 are read but not added up.
        for (; at != end && digit(*at); ++at) {
            const uint64_t d = static_cast<uint64_t>(*at - '0');
            // The first test keeps magnitude * 10 from wrapping. After 922337203685477580 a digit
            // 8 still fits, giving exactly 2^63, while a 9 does not.
            if (magnitude > (UINT64_C(1) << 63) / 10 || magnitude * 10 > (UINT64_C(1) << 63) - d) fits = false;
            if (fits) magnitude = magnitude * 10 + d;
        }
        bool whole = true;
        if (take('.')) {
            whole = false;
            if (!digits()) return false;
        }
        if (at != end && (*at == 'e' || *at == 'E')) {
            whole = false;
            ++at;
            // Takes one sign at most: in "1e+-5" the minus is left for digits, which finds none
            // and fails.
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        // The loop lets 2^63 through for the sake of the lowest int64_t; without a minus sign it
        // is one too large.
        if (!negative && magnitude == (UINT64_C(1) << 63)) fits = false;
        value.integral = whole && fits;
        // A fraction, an exponent or an oversized number is still valid JSON: it is accepted with
        // integral false and integer left at 0.
        if (value.integral)
            value.integer = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    bool digits() {
        const char* from = at;
        while (at != end && digit(*at)) ++at;
        return at != from;
    }

    bool word(const char* w) {
        const size_t length = std::strlen(w);
        // The length is compared first so that memcmp stays inside the text.
        if (static_cast<size_t>(end - at) < length || std::memcmp(at, w, length) != 0) return false;
        at += length;
        return true;
    }

    bool take(char c) {
        if (at == end || *at != c) return false;
        ++at;
        return true;
    }

    void skipSpace() {
        while (at != end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) ++at;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    const char* at;
    const char* end;
    int values = 0;
};

}  // namespace

// The pointer leads into this value's own members, so it lasts only while they are left unchanged.
const JsonValue* JsonValue::member(const char* name) const {
    if (kind != Kind::object) return nullptr;
    for (const auto& each : members)
        if (each.first == name) return &each.second;
    return nullptr;
}

bool JsonValue::integerMember(const char* name, int64_t& value) const {
    const JsonValue* found = member(name);
    // Goes by how the number was written: 1.0 and 1e3 are refused although their values are whole.
    // On failure the caller's value keeps what it had.
    if (!found || found->kind != Kind::number || !found->integral) return false;
    value = found->integer;
    return true;
}

bool JsonValue::stringMember(const char* name, std::string& value) const {
    const JsonValue* found = member(name);
    if (!found || found->kind != Kind::string) return false;
    value = found->text;
    return true;
}

bool parseJson(const std::string& text, JsonValue& value) {
    value = JsonValue();
    if (text.size() > MAX_JSON_BYTES) return false;
    // When this is false, value may hold the part read before the error.
    return Reader(text).document(value);
}
