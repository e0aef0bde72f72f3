#pragma once

// Where the board is: one http:// or https:// address, from the program's
// command line (--board URL) or the first line of board.txt beside it.

#include <cstdint>
#include <string>

struct BoardAddress {
    bool secure = false;
    std::string host;
    uint16_t port = 0;
    std::string basePath;  // before /api/..., without a trailing slash
};

// False for anything but http://HOST[:PORT][/PATH] or https://...
bool parseBoardAddress(const std::string& text, BoardAddress& address);

// The URL after --board on a command line, or an empty one.
std::string boardOption(const std::string& commandLine);

// The first line of a board.txt, its surrounding white space gone.
std::string firstLine(const std::string& file);
