#pragma once

// The HTTP front: cpp-httplib's parsing and routing, handing each API
// request to the Board and serving the page's files. Every request is read
// whole first by the gatekeeper (board/Gatekeeper.h), within 20 s of its first
// byte; only then does a handling thread take it, so slow clients hold none.
// An answer must be taken within 60 s.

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
