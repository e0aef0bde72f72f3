#include "shell/win32/ReplayKeeper.h"

#include "game/Game.h"
#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"
#include "shell/win32/ReplayFolder.h"

#include <windows.h>

#include <ctime>

namespace {

// replays/ in the folder the program's file is in.
std::string replaysBesideProgram() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length > 0 && length < MAX_PATH ? length : 0);
    const size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return folder + "\\replays";
}

}  // namespace

ReplayKeeper::ReplayKeeper(GameHost& realHost, Clock& realClock) : recorder(realHost, realClock) {}

void ReplayKeeper::attach(Game& g, uint8_t program) {
    game = &g;
    recorder.attach(g);
    // The game reads its pictures from gfx/ in the folder it runs in.
    recorder.describe(hashPictures("."), QUARZO_VERSION, program);
}

void ReplayKeeper::runUnderTicket(const std::string& ticket, int32_t seed) { recorder.runUnderTicket(ticket, seed); }

void ReplayKeeper::beginFrame() { recorder.beginFrame(); }

void ReplayKeeper::endFrame() {
    recorder.endFrame();
    if (recorder.gameEnded()) keep(false);
    publishProgress();
}

void ReplayKeeper::finishAtExit() {
    if (!recorder.recording()) return;
    // Closed during the name entry: the row is saved with the name typed so far.
    keep(game && game->entryRow > 0);
    publishProgress();
}

// The name is in the header only when the score made a row.
void ReplayKeeper::keep(bool madeRowAnyway) {
    FinishedReplay finished;
    const Replay replay = recorder.take();
    finished.header = replay.header;
    finished.madeRow = madeRowAnyway || (replay.header.finished && !replay.header.name.empty());
    finished.bytes = writeReplay(replay);
    const std::string folder = replaysBesideProgram();
    if (writeReplayFile(folder, finished.header, finished.madeRow, static_cast<int64_t>(std::time(nullptr)),
                        finished.bytes, finished.path))
        pruneReplays(folder, KEPT_OTHERS);
    if (onFinished) onFinished(finished);
}

void ReplayKeeper::publishProgress() {
    recordingNow = recorder.recording();
    lastCheckpointFrame = recorder.checkpointFrame();
    lastCheckpointHash = recorder.checkpointHash();
}

RecordingProgress ReplayKeeper::progress() const {
    // The pause and the game over run inside a frame step: the game tells them as they happen.
    const bool stopped = game && (game->state == STATE_PAUSED || game->showingGameOver);
    return {recordingNow.load(), stopped, lastCheckpointFrame.load(), lastCheckpointHash.load()};
}
