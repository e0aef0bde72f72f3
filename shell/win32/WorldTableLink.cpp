/*
 * Connects the program's replay recorder to the board client. start finds an address, builds the
 * client and hooks the keeper's finished games; afterFrameStep then passes checkpoints from the
 * keeper to the client, or a ticket the other way. Until an address parses, board stays null and
 * afterFrameStep returns at once.
 */
#include "shell/win32/WorldTableLink.h"

#include "shell/win32/WinHttpTransport.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr size_t MAX_BOARD_FILE_BYTES = 4096;

std::string programFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path cut to fit returns MAX_PATH itself, so that length counts as failure like 0, and the
    // current directory stands in.
    if (length == 0 || length >= MAX_PATH) return ".";
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/"));
}

std::string boardFile(const std::string& folder) {
    std::ifstream in(folder + "\\board.txt", std::ios::binary);
    std::string text;
    char buffer[MAX_BOARD_FILE_BYTES];
    in.read(buffer, sizeof buffer);
    // A file shorter than the buffer fails the read, yet gcount still holds the bytes that came; a
    // missing file gives 0 and so an empty text.
    text.assign(buffer, static_cast<size_t>(in.gcount()));
    return firstLine(text);
}

}  // namespace

void WorldTableLink::start(const char* commandLine, Game& game, HWND window, ReplayKeeper& replayKeeper) {
    const std::string folder = programFolder();
    std::string url = boardOption(commandLine ? commandLine : "");
    if (url.empty()) url = boardFile(folder);
    BoardAddress address;
    if (!parseBoardAddress(url, address)) return;

    // Set before the client is built: its watcher thread starts in the constructor and calls away,
    // which goes through keeper.
    keeper = &replayKeeper;
    BoardClientOptions options;
    options.unsentFolder = folder + "\\replays\\unsent";
    options.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    // A minimised window is the page's hidden tab.
    options.away = [this, window] { return keeper->progress().stopped || IsIconic(window); };
    board = std::make_unique<BoardClient>(std::make_unique<WinHttpTransport>(address), options);
    game.worldTable = board.get();
    // A game the program ends before its end cannot be sent.
    keeper->onFinished = [this](const FinishedReplay& replay) {
        if (replay.header.finished && !replay.header.ticket.empty())
            board->gameEnded(keeper->progress().checkpointFrame, keeper->progress().checkpointHash,
                             std::string(replay.bytes.begin(), replay.bytes.end()));
    };
}

void WorldTableLink::afterFrameStep() {
    if (!board) return;
    const RecordingProgress progress = keeper->progress();
    // Must come before progress: gameStarted makes the handed ticket current and resets the frame
    // counts that progress compares against.
    if (progress.recording && !wasRecording) board->gameStarted();
    wasRecording = progress.recording;
    if (progress.recording) {
        board->progress(progress.checkpointFrame, progress.checkpointHash);
        return;
    }
    BoardTicket ticket;
    // True can also come with an empty ticket, when the one handed over grew too old.
    if (board->ticketForNextGame(ticket)) keeper->runUnderTicket(ticket.ticket, ticket.seed);
}
