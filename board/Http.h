#pragma once

// The HTTP front: cpp-httplib's server, handing each API request to the
// Board and serving the page's files. Every request is read whole first, on
// one thread and without blocking, within 20 s of its first byte; only then
// does a handling thread take it, so slow clients hold none. Refused from the
// head alone: a body of no stated length (chunked) or over 1 MB (413), a
// head over 16 KB (431), a request too slow (408), no room (503). At most 512
// connections and 64 MB of bodies are held at once; an answer must be taken
// within 60 s.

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
