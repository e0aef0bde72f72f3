/*
 * Reads an HTTP request's head from the bytes received so far and writes the plain-text answer for
 * a refusal. The reader starts from the first byte at each call and keeps nothing between calls,
 * so a caller can try again with a longer buffer. It ends with a whole head, a refusal with its
 * status, or a head marked as neither while the blank line has yet to come.
 */
#include "board/RequestHead.h"

#include "board/Board.h"
#include "board/Submission.h"

#include <cctype>
#include <cstring>

namespace {

// The name must be given in lower case, since only the request's text is folded.
bool sameName(const std::string& text, size_t at, size_t length, const char* name) {
    if (length != std::strlen(name)) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != name[i]) return false;
    return true;
}

// A header's value without the blanks around it.
std::string valueOf(const std::string& text, size_t from, size_t to) {
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    return text.substr(from, to - from);
}

RequestHead refusedHead(int status, const char* reason) {
    RequestHead head;
    head.state = RequestHead::State::refused;
    head.status = status;
    head.reason = reason;
    return head;
}

// The body's length from Content-Length; only what fits the board's limit is taken.
bool bodyLength(const std::string& value, size_t& length) {
    // Digits alone pass, so "+5", "-1" and "5, 5" are refused.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
    // Ten digits or more, leading zeros included, are reported as just over the limit without
    // being added up, so the sum below cannot overflow.
    if (value.size() > 9) {
        length = MAX_SUBMISSION_BYTES + 1;
        return true;
    }
    length = 0;
    for (const char c : value) length = length * 10 + static_cast<size_t>(c - '0');
    return true;
}

const char* statusText(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

}  // namespace

RequestHead readRequestHead(const std::string& in) {
    RequestHead head;
    bool lengthSeen = false;
    for (size_t at = 0, line = 0;; ++line) {
        const size_t newline = in.find('\n', at);
        // A line that ends at or past the limit is refused even if its newline has arrived.
        if (newline == std::string::npos || newline >= MAX_HEAD_BYTES)
            return in.size() >= MAX_HEAD_BYTES ? refusedHead(431, "request header too large") : head;
        // Lines may end in CR LF or LF alone. The first test keeps an empty line from looking back
        // into the one before it.
        const size_t end = newline > at && in[newline - 1] == '\r' ? newline - 1 : newline;
        if (end == at && line > 0) {
            head.state = RequestHead::State::whole;
            // Counts the blank line too, so the body starts at this offset: 18 for "GET /
            // HTTP/1.1" and a blank line, both ended by CR LF.
            head.headBytes = newline + 1;
            return head;
        }
        const size_t colon = in.find(':', at);
        // The search for the colon may run on into later lines or find none; both fail this test,
        // and the line is passed over.
        if (line > 0 && colon < end) {
            const std::string value = valueOf(in, colon + 1, end);
            if (sameName(in, at, colon - at, "transfer-encoding"))
                // Its length is known only once it is read: a body must say its length first.
                return refusedHead(413, "request body too large");
            if (sameName(in, at, colon - at, "content-length")) {
                size_t length = 0;
                // A repeated length must agree with the first: 5 and 5 pass, 5 and 6 are refused,
                // as the body's end would be in doubt.
                if (!bodyLength(value, length) || (lengthSeen && length != head.bodyBytes))
                    return refusedHead(400, "refused");
                if (length > MAX_SUBMISSION_BYTES) return refusedHead(413, "request body too large");
                head.bodyBytes = length;
                lengthSeen = true;
            }
            if (sameName(in, at, colon - at, "expect")) {
                // Marks the whole line with its line ending. If the header is repeated, the last
                // one stands.
                head.expectAt = at;
                head.expectBytes = newline + 1 - at;
            }
        }
        at = newline + 1;
    }
}

std::string refusalText(int status, const char* reason, int retryAfter) {
    const Answer answer = Board::refusal(status, reason, retryAfter);
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
                       "\r\nContent-Type: " + answer.contentType +
                       "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                       "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    // Zero or less leaves the header out.
    if (retryAfter > 0) text += "Retry-After: " + std::to_string(retryAfter) + "\r\n";
    return text + "\r\n" + answer.body;
}
