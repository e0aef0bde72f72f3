#pragma once

// The HTTP front: cpp-httplib's server, handing each API request to the
// Board and serving the page's files. Nothing here decides anything.

#include "board/Board.h"

#include <string>

struct HttpSettings {
    std::string host;
    int port = 0;
    std::string pageDir;  // empty: no page
    bool trustProxy = false;
};

// Before any thread starts: SIGTERM and SIGINT go to the server's own
// listener for them, and a closed pipe is an error rather than a signal.
void blockStopSignals();

// Serves until SIGTERM or SIGINT; false when it cannot listen.
bool serveHttp(Board& board, const HttpSettings& settings);
