#pragma once

// A small JSON reader for the board's answers: the whole grammar, so any
// answer is either read or refused, with limits on nesting and size that no
// board answer comes near, so hostile bytes cost little and read nothing out
// of bounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr size_t MAX_JSON_BYTES = 1u << 20;
constexpr int MAX_JSON_DEPTH = 16;
// Values in one document: a table of 100 rows holds about 900.
constexpr int MAX_JSON_VALUES = 10000;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool truth = false;
    bool integral = false;  // a number without fraction or exponent that fits 64 bits
    int64_t integer = 0;
    std::string text;  // a string, its escapes resolved (UTF-8)
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // An object's member (the first of that name), or none.
    const JsonValue* member(const char* name) const;
    // A member that is an integer, or a string, by name; false when it is
    // missing or of another kind.
    bool integerMember(const char* name, int64_t& value) const;
    bool stringMember(const char* name, std::string& value) const;
};

// False for anything that is not one JSON value (with white space around
// it), or that passes the limits.
bool parseJson(const std::string& text, JsonValue& value);
