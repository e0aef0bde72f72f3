// What the board refuses from a request's head alone, before any thread
// handles it, and how it finds where a request ends.

#include "board/RequestHead.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestHead, FindsTheHeadAndTheBodysLength) {
    struct Case {
        const char* what;
        std::string in;
        RequestHead::State state;
        // This is the length the head declares, not what has arrived: the test appends only the
        // four bytes "body", while one case declares 12.
        size_t bodyBytes;
    };
    const std::string get = "GET /api/table HTTP/1.1\r\nHost: b\r\n\r\n";
    const Case cases[] = {
        {"a whole head", get, RequestHead::State::whole, 0},
        {"a head still coming", "GET /api/table HTTP/1.1\r\nHost: b\r\n", RequestHead::State::partial, 0},
        {"lines ending in LF alone", "POST /api/runs HTTP/1.1\nContent-Length: 12\n\n", RequestHead::State::whole, 12},
        {"any case of the name, blanks around the value", "POST / HTTP/1.1\r\ncOnTeNt-LeNgTh:  7 \r\n\r\n",
         RequestHead::State::whole, 7},
        {"the same length twice", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n",
         RequestHead::State::whole, 3},
    };
    // The partial case stays partial with "body" added, because its text still holds no empty line
    // to end the head.
    for (const Case& c : cases) {
        // The head is what came, up to and with its empty line; the body follows it.
        const RequestHead head = readRequestHead(c.in + "body");
        EXPECT_EQ(head.state, c.state) << c.what;
        // For a whole head the count stops at the empty line, so the appended "body" must not be
        // in it. An unfinished head reports 0.
        EXPECT_EQ(head.headBytes, c.state == RequestHead::State::whole ? c.in.size() : 0) << c.what;
        EXPECT_EQ(head.bodyBytes, c.bodyBytes) << c.what;
    }
}

TEST(RequestHead, RefusesWhatTheHeadAloneShows) {
    struct Case {
        const char* what;
        std::string in;
        int status;
    };
    // 1048577 is 1024 * 1024 + 1, one byte over the limit. The 23-digit length does not fit in 64
    // bits, so it must be refused as too large and not wrap round to a small number. The long head
    // has no empty line, so its refusal cannot wait for the head to end.
    const Case cases[] = {
        {"a chunked body", "POST /api/runs HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 413},
        {"any transfer coding", "POST /api/runs HTTP/1.1\r\ntransfer-encoding: gzip\r\n\r\n", 413},
        {"a body over 1 MB", "POST /api/runs HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
        {"a length of many digits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 400},
        {"a length that is not a number", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"a head over 16 KB", "GET / HTTP/1.1\r\nX: " + std::string(MAX_HEAD_BYTES, 'x'), 431},
    };
    for (const Case& c : cases) {
        const RequestHead head = readRequestHead(c.in);
        EXPECT_EQ(head.state, RequestHead::State::refused) << c.what;
        EXPECT_EQ(head.status, c.status) << c.what;
    }
}

// Expect: 100-continue is answered by the reader, so its line is marked to be taken out.
TEST(RequestHead, MarksTheExpectLine) {
    const std::string in = "POST /api/runs HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n";
    const RequestHead head = readRequestHead(in);
    ASSERT_EQ(head.state, RequestHead::State::whole);
    // The marked span takes in the line's own CRLF, so cutting it out leaves no stray empty line
    // that would end the head before Content-Length.
    EXPECT_EQ(in.substr(head.expectAt, head.expectBytes), "Expect: 100-continue\r\n");
}

TEST(RequestHead, ARefusalIsAWholeAnswerInTheApisJson) {
    const std::string text = refusalText(503, "the board is busy; try again later", 5);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(text.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
    EXPECT_NE(text.find("Retry-After: 5\r\n"), std::string::npos);
    EXPECT_NE(text.find("Connection: close\r\n"), std::string::npos);
    // The 4 skips the empty line's CRLF pair. The comparison runs to the end of the text, so
    // anything after the JSON fails too.
    EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), R"({"error":"the board is busy; try again later"})");
}

}  // namespace
