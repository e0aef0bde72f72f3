/*
 * Sends HTTP requests to one board through WinHTTP, over a session and connection opened once and
 * shared by all requests. Both public calls only choose the extra header; send does the exchange,
 * blocking the calling thread within the timeouts. An answer is filled in only after its whole
 * body has been read, so a failure at an earlier stage returns it as constructed.
 */
#include "shell/win32/WinHttpTransport.h"

#include <string>

namespace {

constexpr int RESOLVE_MS = 10000;
constexpr int CONNECT_MS = 10000;
// A replay is played back before its answer: a minute, not a moment.
constexpr int SEND_MS = 30000;
constexpr int RECEIVE_MS = 60000;
// 1,048,576 bytes; a longer body counts as a failed read, not a shortened one.
constexpr size_t MAX_ANSWER_BYTES = 1u << 20;

// The board's addresses and paths are ASCII.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class Request {
public:
    // Takes ownership of the handle, which may be null. Copying is deleted because two owners
    // would close it twice.
    explicit Request(HINTERNET h) : handle(h) {}
    ~Request() {
        if (handle) WinHttpCloseHandle(handle);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    HINTERNET handle;
};

bool readBody(HINTERNET request, std::string& body) {
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) return false;
        if (available == 0) return true;
        // Checked before growing the buffer, so the limit also bounds the memory used.
        if (body.size() + available > MAX_ANSWER_BYTES) return false;
        const size_t at = body.size();
        body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(request, &body[at], available, &read)) return false;
        // Trims to what arrived: if 8192 bytes were offered and 5000 read, the body ends at +
        // 5000. The next round appends there.
        body.resize(at + read);
    }
}

// The answer's ETag, ASCII as the board writes it; empty without one.
std::string etagOf(HINTERNET request) {
    wchar_t tag[128];
    // Counted in bytes, not characters. On success it excludes the terminator: a tag of 12
    // characters gives 24, and the loop runs 12 times.
    DWORD size = sizeof tag;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_ETAG, WINHTTP_HEADER_NAME_BY_INDEX, tag, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return "";
    std::string text;
    for (DWORD i = 0; i < size / sizeof(wchar_t); ++i) text += tag[i] < 0x80 ? static_cast<char>(tag[i]) : '?';
    return text;
}

}  // namespace

WinHttpTransport::WinHttpTransport(const BoardAddress& a) : address(a) {
    session =
        WinHttpOpen(L"quarzo", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return;
    WinHttpSetTimeouts(session, RESOLVE_MS, CONNECT_MS, SEND_MS, RECEIVE_MS);
    connection = WinHttpConnect(session, wide(address.host).c_str(), address.port, 0);
}

WinHttpTransport::~WinHttpTransport() {
    // Closed in the reverse of the order they were opened in.
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
}

HttpAnswer WinHttpTransport::request(const char* method, const std::string& path, const std::string& body,
                                     const char* contentType) {
    return send(method, path, body, contentType ? L"Content-Type: " + wide(contentType) : L"");
}

HttpAnswer WinHttpTransport::get(const std::string& path, const std::string& etag) {
    // If-None-Match lets the server answer 304 without a body when the tag still fits.
    return send("GET", path, "", etag.empty() ? L"" : L"If-None-Match: " + wide(etag));
}

HttpAnswer WinHttpTransport::send(const char* method, const std::string& path, const std::string& body,
                                  const std::wstring& headers) {
    HttpAnswer answer;
    if (!connection) return answer;
    // WINHTTP_FLAG_REFRESH asks proxies on the way for a fresh copy, not a cached one.
    Request request(WinHttpOpenRequest(connection, wide(method).c_str(), wide(address.basePath + path).c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       WINHTTP_FLAG_REFRESH | (address.secure ? WINHTTP_FLAG_SECURE : 0)));
    if (!request.handle) return answer;
    // Passed as both the data length and the total length, since the whole body goes in one call.
    // The header length of -1 makes WinHTTP measure the string itself.
    const DWORD length = static_cast<DWORD>(body.size());
    // A POST always says its length, an empty one too, as the board requires.
    if (!WinHttpSendRequest(request.handle, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1L),
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()), length, length,
                            0) ||
        !WinHttpReceiveResponse(request.handle, nullptr))
        return answer;
    DWORD status = 0;
    DWORD size = sizeof status;
    // With the number flag the status arrives as a DWORD, not as text.
    if (!WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return answer;
    std::string read;
    if (!readBody(request.handle, read)) return answer;
    // Statuses such as 404 pass through here as complete answers; judging them is left to the
    // caller.
    answer.status = static_cast<int>(status);
    answer.body = std::move(read);
    answer.etag = etagOf(request.handle);
    return answer;
}
