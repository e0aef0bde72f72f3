// The board client over WinHTTP against a real quarzo-board on loopback
// (board-client.sh starts it): a ticket and the table come through, a file
// made while the board is away is kept and sent once it is back, and a board
// that takes connections and never answers holds nothing up.

#include "shell/win32/WinHttpTransport.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

BoardAddress addressFrom(const char* variable) {
    BoardAddress address;
    const char* url = std::getenv(variable);
    EXPECT_TRUE(url && parseBoardAddress(url, address)) << variable;
    return address;
}

// The live board or, while away is set, the address where nothing listens.
class SwitchedTransport final : public BoardTransport {
public:
    SwitchedTransport(std::atomic<bool>& a)
        : away(a), live(addressFrom("QUARZO_BOARD_URL")), dead(addressFrom("QUARZO_DEAD_URL")) {}
    HttpAnswer request(const char* method, const std::string& path, const std::string& body,
                       const char* contentType) override {
        return (away ? dead : live).request(method, path, body, contentType);
    }

private:
    std::atomic<bool>& away;
    WinHttpTransport live;
    WinHttpTransport dead;
};

bool eventually(const std::function<bool()>& holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

BoardClientOptions optionsIn(const std::string& dir) {
    BoardClientOptions options;
    options.unsentFolder = dir + "/unsent";
    options.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    options.away = [] { return false; };
    options.retryMilliseconds = 500;
    return options;
}

bool folderEmpty(const std::string& dir) {
    std::error_code error;
    return fs::is_empty(dir, error) || error;
}

}  // namespace

TEST(BoardClientOverWinHttp, KeepsTheFileWhileTheBoardIsAwayAndSendsItOnceBack) {
    const std::string dir = makeTempDir("quarzo-board-wine");
    std::atomic<bool> boardAway{false};
    BoardClient client(std::make_unique<SwitchedTransport>(boardAway), optionsIn(dir));
    BoardTicket ticket;
    ASSERT_TRUE(eventually([&] { return client.ticketForNextGame(ticket); }));
    EXPECT_GE(ticket.seed, 0);
    WorldTableView view;
    ASSERT_TRUE(eventually([&] { return client.view(view); })) << "the table came";

    client.gameStarted();
    client.progress(60, 0x1234);
    boardAway = true;
    client.gameEnded(60, 0x1234, "not a replay at all");
    ASSERT_TRUE(eventually([&] { return client.view(view) && view.outcome == "waiting for the network"; }));
    EXPECT_FALSE(folderEmpty(dir + "/unsent"));

    boardAway = false;
    // The board reads it, and refuses it finally: the file goes.
    ASSERT_TRUE(eventually([&] { return client.view(view) && view.outcome.rfind("refused: ", 0) == 0; }));
    EXPECT_EQ(view.outcome, "refused: not a replay file");
    EXPECT_TRUE(folderEmpty(dir + "/unsent"));
    fs::remove_all(dir);
}

TEST(BoardClientOverWinHttp, ABoardThatNeverAnswersHoldsNothingUp) {
    const std::string dir = makeTempDir("quarzo-board-silent");
    const auto began = std::chrono::steady_clock::now();
    {
        BoardClient client(std::make_unique<WinHttpTransport>(addressFrom("QUARZO_SILENT_URL")), optionsIn(dir));
        BoardTicket ticket;
        WorldTableView view;
        for (int frame = 0; frame < 120; ++frame) {
            EXPECT_FALSE(client.ticketForNextGame(ticket));
            EXPECT_FALSE(client.view(view));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    // Well under the requests' own timeouts.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    fs::remove_all(dir);
}
