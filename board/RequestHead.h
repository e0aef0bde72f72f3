#pragma once

// A request's head, read before any thread handles it: whether it is whole,
// how long its body is, and what the board refuses from the head alone (a
// body of no stated length or over 1 MB, a head over 16 KB, two lengths).

#include <cstddef>
#include <string>

constexpr size_t MAX_HEAD_BYTES = 16 * 1024;

struct RequestHead {
    enum class State { partial, whole, refused } state = State::partial;
    size_t headBytes = 0;  // up to and with the empty line
    size_t bodyBytes = 0;
    // The Expect: 100-continue line, answered by the reader and so taken out of the head.
    size_t expectAt = 0;
    size_t expectBytes = 0;
    int status = 0;  // of a refusal
    const char* reason = nullptr;
};

// Lines end in CRLF or LF alone; the head ends at the first empty one.
RequestHead readRequestHead(const std::string& in);

// A whole HTTP answer refusing a request, in the API's JSON, closing the connection.
std::string refusalText(int status, const char* reason, int retryAfter = 0);
