#pragma once

// The board client's HTTP through WinHTTP, a system DLL: one session for the
// program, one blocking request at a time on each of the client's threads, each with
// timeouts so a board that never answers costs a retry, not a hang.

#include "shell/win32/board/Address.h"
#include "shell/win32/board/Client.h"

#include <windows.h>
#include <winhttp.h>

class WinHttpTransport final : public BoardTransport {
public:
    explicit WinHttpTransport(const BoardAddress& address);
    ~WinHttpTransport() override;
    WinHttpTransport(const WinHttpTransport&) = delete;
    WinHttpTransport& operator=(const WinHttpTransport&) = delete;

    HttpAnswer request(const char* method, const std::string& path, const std::string& body,
                       const char* contentType) override;
    HttpAnswer get(const std::string& path, const std::string& etag) override;

private:
    HttpAnswer send(const char* method, const std::string& path, const std::string& body, const std::wstring& headers);

    BoardAddress address;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
};
