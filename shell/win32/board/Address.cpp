/*
 * Finds and takes apart the board's address. parseBoardAddress works from the left: the scheme,
 * then host and port up to the first slash, then the path. It fills a local address and copies it
 * out at the end, so a refused text leaves the caller's address untouched.
 */
#include "shell/win32/board/Address.h"

#include <cctype>
#include <sstream>

namespace {

constexpr size_t MAX_ADDRESS_BYTES = 2048;

std::string trimmed(const std::string& text) {
    const size_t from = text.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return "";
    return text.substr(from, text.find_last_not_of(" \t\r\n") - from + 1);
}

// Looks at the characters only, not at the shape of the name; brackets and colons are let through
// for IPv6 addresses.
bool validHost(const std::string& host) {
    if (host.empty()) return false;
    for (const char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '[' || c == ']' || c == ':'))
            return false;
    return true;
}

}  // namespace

bool parseBoardAddress(const std::string& text, BoardAddress& address) {
    if (text.size() > MAX_ADDRESS_BYTES) return false;
    BoardAddress read;
    std::string rest;
    if (text.rfind("https://", 0) == 0) {
        read.secure = true;
        rest = text.substr(8);
    } else if (text.rfind("http://", 0) == 0) {
        rest = text.substr(7);
    } else {
        return false;
    }
    // Bytes past ASCII fail whether char is signed or not: they are below the space or above the
    // tilde. A query or fragment would end up in front of the API path added later.
    for (const char c : rest)
        if (c <= ' ' || c > '~' || c == '?' || c == '#') return false;
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    read.basePath = slash == std::string::npos ? "" : rest.substr(slash);
    while (!read.basePath.empty() && read.basePath.back() == '/') read.basePath.pop_back();
    if (authority.find('@') != std::string::npos) return false;
    // host:port, the host perhaps an IPv6 address in brackets
    const size_t colon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    long port = read.secure ? 443 : 80;
    // The last colon starts a port only when it follows the bracket: [::1]:8080 splits into [::1]
    // and 8080, while [::1] alone keeps the default port.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string digits = authority.substr(colon + 1);
        // Five digits at most keep stol in range; 99999 passes here and fails the range test
        // below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::stol(digits);
        authority.resize(colon);
    }
    if (port < 1 || port > 65535 || !validHost(authority)) return false;
    read.host = authority;
    read.port = static_cast<uint16_t>(port);
    address = read;
    return true;
}

// Splits at white space and knows no quotes. A --board with no word after it gives an empty
// string.
std::string boardOption(const std::string& commandLine) {
    std::istringstream words(commandLine);
    std::string word;
    while (words >> word)
        if (word == "--board" && words >> word) return word;
    return "";
}

std::string firstLine(const std::string& file) { return trimmed(file.substr(0, file.find('\n'))); }
