#pragma once

// A Windows program's link to the world table, as the page's: a ticket for
// the next game while the title shows, progress reports from the recorder's
// checkpoints while a game under a ticket runs (every 300 frames from the
// first, around a pause, the game over or a minimised window, and the last
// at the end), the replay sent after the game (never one without points: it
// makes no row), and the board's best rows for the attract sequence, read
// again every half minute and after each game answered. A file the board did
// not take waits in a folder of its own and is sent again at start and every
// minute until the board answers finally or its ticket is past use. The network is used on threads
// of the client's own, one lane for each kind of wait: reports, tickets, and
// files with the table. So nothing the game's thread calls waits on it, and a
// report never waits behind a submission or a ticket that takes its time.
//
// The board takes a game only if it begins soon after its ticket was issued,
// so a ticket is held for the next game for a minute at most: one fetched
// 40 s ago is replaced, and one 50 s old is withdrawn if no fresh one came.

#include "game/WorldTable.h"
#include "shell/win32/board/Answers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct HttpAnswer {
    int status = 0;  // 0: no answer (no network, no board, timed out)
    std::string body;
    std::string etag;  // the ETag header, where the transport reads it
};

// The board's HTTP; it may block as long as its timeouts, and is called from
// each lane's thread, so from several at once.
class BoardTransport {
public:
    virtual ~BoardTransport() = default;
    virtual HttpAnswer request(const char* method, const std::string& path, const std::string& body,
                               const char* contentType) = 0;
    // A GET sent with If-None-Match: etag unless etag is empty, so that what
    // has not changed is answered 304. A transport without headers asks
    // plainly: the board then answers 200 every time, which works as well.
    virtual HttpAnswer get(const std::string& path, const std::string& /*etag*/) {
        return request("GET", path, "", nullptr);
    }
};

struct BoardClientOptions {
    std::string unsentFolder;      // made on first need
    std::function<int64_t()> now;  // Unix seconds
    // Milliseconds on a clock that never jumps, for a ticket's age; a steady clock when empty.
    std::function<int64_t()> elapsedMilliseconds;
    std::function<bool()> away;     // play has stopped (a pause, the game over) or the window is minimised
    int retryMilliseconds = 60000;  // between rounds of sending kept files, and asking again
    int tableMilliseconds = 30000;  // between reads of the table
    int watchMilliseconds = 100;    // between looks at away
};

class BoardClient final : public WorldTable {
public:
    BoardClient(std::unique_ptr<BoardTransport> transport, BoardClientOptions options);
    // Waits a moment for a request under way; one that hangs is left to end
    // with the program.
    ~BoardClient() override;
    BoardClient(const BoardClient&) = delete;
    BoardClient& operator=(const BoardClient&) = delete;

    // The game's thread, while no game is recorded: true when the ticket to
    // run the next game under changes, to the one given, which is empty when
    // the one handed over grew too old and none replaced it (the next game
    // then runs under none). Asks for one when there is none, or when it is
    // about to expire or grows old.
    bool ticketForNextGame(BoardTicket& ticket);
    // A game started, under the ticket last handed over if any.
    void gameStarted();
    // After each frame step of a game: the recorder's last checkpoint.
    void progress(uint32_t frame, uint64_t hash);
    // The game ended; file is its replay. Kept and sent if it ran under a ticket.
    void gameEnded(uint32_t frame, uint64_t hash, const std::string& file);

    bool view(WorldTableView& view) override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
};
