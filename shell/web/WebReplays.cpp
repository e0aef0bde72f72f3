#include "shell/web/WebReplays.h"

#include "game/Game.h"
#include "game/Keys.h"
#include "replay/PicturesHash.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "shell/web/PageInput.h"
#include "shell/web/WatchReplay.h"

#include <emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr char PICTURES_DIR[] = "/play";

Game* liveGame = nullptr;
ReplayRecorder* liveRecorder = nullptr;
uint64_t picturesHash = 0;
// Ended games whose tapes the page is packing, by the number it was given.
std::map<int, ReplayHeader> packing;
int lastPacked = 0;
std::vector<uint8_t> fromPage;
std::vector<uint8_t> madeFile;
// The replay the page opened, its tape still packed; then unpacked, to watch.
PackedReplay opened;
bool openedValid = false;
Replay toWatch;
bool watchAsked = false;
std::string answer;
// The world table's ticket handed over for the next game, and the one the game being recorded runs under.
std::string handedTicket;
std::string gameTicket;
bool wasRecording = false;

EM_JS(void, tapeRecordedJs, (int id, const uint8_t* tape, size_t size),
      { Module.quarzoReplays.recorded(id, HEAPU8.slice(tape, tape + size)); });

EM_JS(void, gameEndedJs, (int id, const char* ticket, const char* checkpoint, const char* name), {
    Module.quarzoSubmissions.gameEnded(id, UTF8ToString(ticket), JSON.parse(UTF8ToString(checkpoint)),
                                       UTF8ToString(name));
});

EM_JS(void, watchEndedJs, (const char* result), { Module.quarzoReplays.watchEnded(UTF8ToString(result)); });

// Text from a file as a JSON string's contents: printable ASCII only.
std::string jsonText(const std::string& text) {
    std::string out;
    for (const char c : text) out += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? c : '?';
    return out;
}

const char* headerJson(const ReplayHeader& h, uint32_t tapeSize, size_t packedSize) {
    char text[200];
    std::snprintf(
        text, sizeof text,
        "{\"score\":%d,\"level\":%d,\"frames\":%u,\"finished\":%s,\"tapeSize\":%u,\"packedSize\":%zu,\"name\":\"",
        h.score, h.level, h.frames, h.finished ? "true" : "false", tapeSize, packedSize);
    answer = text + jsonText(h.name) + "\"}";
    return answer.c_str();
}

// A name the game could have typed, as the world table requires.
bool typableName(const std::string& name) {
    if (name.size() > MAX_NAME_BYTES) return false;
    for (const char c : name)
        if (c == KEY_BACKSPACE || c == KEY_ENTER || typedCharacter(static_cast<unsigned char>(c)) != c) return false;
    return true;
}

const char* refusal(const std::string& reason) {
    answer = "{\"error\":\"" + jsonText(reason) + "\"}";
    return answer.c_str();
}

void watchAskedReplay() {
    watchAsked = false;
    PlaybackResult result;
    bool stopped = false;
    // Whatever the live game's sources held before is let go, as when the page loses the focus.
    releaseAllKeys();
    const bool started = watchReplay(toWatch, result, stopped);
    toWatch = Replay();
    if (!started) {
        watchEndedJs("{\"error\":\"the game cannot start on this page's pictures\"}");
        return;
    }
    releaseAllKeys();
    char text[200];
    std::snprintf(text, sizeof text,
                  "{\"matched\":%s,\"stopped\":%s,\"score\":%d,\"level\":%d,\"frames\":%lld,\"firstDifference\":%lld}",
                  result.matched ? "true" : "false", stopped ? "true" : "false", result.score, result.level,
                  static_cast<long long>(result.frames), static_cast<long long>(result.firstDifference));
    watchEndedJs(text);
}

// The recorder takes the ticket it was handed when its next game starts.
void followTicket() {
    const bool recording = liveRecorder->recording();
    if (recording && !wasRecording) {
        gameTicket = handedTicket;
        handedTicket.clear();
    }
    wasRecording = recording;
}

// The last checkpoint written: its frame and its hash as the board reads it.
const char* checkpointJson() {
    char text[80];
    std::snprintf(text, sizeof text, "{\"frame\":%u,\"checkpoint\":\"%016" PRIx64 "\"}",
                  liveRecorder->checkpointFrame(), liveRecorder->checkpointHash());
    answer = text;
    return answer.c_str();
}

// Between games: the title, with no name being entered.
bool betweenGames() { return liveGame->state == STATE_TITLE && liveGame->entryRow == 0 && !liveRecorder->recording(); }

}  // namespace

void recordEveryGame(ReplayRecorder& recorder, Game& game) {
    liveGame = &game;
    liveRecorder = &recorder;
    picturesHash = hashPictures(PICTURES_DIR);
    recorder.attach(game);
    recorder.describe(picturesHash, QUARZO_VERSION, REPLAY_PROGRAM_WEB);
}

void betweenLiveFrameSteps() {
    if (liveRecorder->gameEnded()) {
        const std::string last = checkpointJson();
        const Replay replay = liveRecorder->take();
        gameEndedJs(lastPacked + 1, jsonText(gameTicket).c_str(), last.c_str(), replay.header.name.c_str());
        gameTicket.clear();
        packing[++lastPacked] = replay.header;
        tapeRecordedJs(lastPacked, replay.tape.data(), replay.tape.size());
    }
    followTicket();
    if (watchAsked && betweenGames()) watchAskedReplay();
}

// The page calls these (replays.js). Answers are JSON, valid until the next call.
extern "C" {

// Room for the bytes the page hands over next (a file, a packed or an unpacked tape).
EMSCRIPTEN_KEEPALIVE uint8_t* quarzoReplayBuffer(size_t size) {
    fromPage.assign(size, 0);
    return fromPage.data();
}

// The file of an ended game from its tape as the page packed it (a zlib
// stream); its size, with the bytes at quarzoMadeReplayFile(). 0 for a game
// not handed over.
EMSCRIPTEN_KEEPALIVE size_t quarzoMakeReplayFile(int id, const uint8_t* packed, size_t packedSize, uint32_t tapeSize) {
    const auto found = packing.find(id);
    if (found == packing.end()) return 0;
    const PackedReplay replay{found->second, tapeSize, std::vector<uint8_t>(packed, packed + packedSize)};
    packing.erase(found);
    madeFile = encodeReplayFile(replay);
    return madeFile.size();
}

EMSCRIPTEN_KEEPALIVE const uint8_t* quarzoMadeReplayFile() { return madeFile.data(); }

// A file made again with this name in its header, for a game that ended
// without one (no row on the high-score table): its size, with the bytes at
// quarzoMadeReplayFile(). 0 for a file this page cannot read or a name the
// game could not have typed.
EMSCRIPTEN_KEEPALIVE size_t quarzoNameReplayFile(const char* name, const uint8_t* data, size_t size) {
    PackedReplay replay;
    std::string error;
    if (!decodeReplayFile(data, size, replay, error) || !typableName(name)) return 0;
    if (replay.header.name.empty()) replay.header.name = name;
    madeFile = encodeReplayFile(replay);
    return madeFile.size();
}

// Reads a file's header; the packed tape is then at quarzoOpenedTape().
EMSCRIPTEN_KEEPALIVE const char* quarzoOpenReplay(const uint8_t* data, size_t size) {
    std::string error;
    openedValid = false;
    if (size > MAX_REPLAY_FILE_BYTES) return refusal("too large for a replay");
    if (!decodeReplayFile(data, size, opened, error)) return refusal(error);
    if (opened.header.picturesHash != picturesHash) return refusal("recorded with other pictures");
    // The page draws as the ddraw program does; a gdi game is watched in quarzo-gdi.
    if (opened.header.rules != REPLAY_RULES_DDRAW) return refusal("a quarzo-gdi game: watch it in quarzo-gdi");
    openedValid = true;
    return headerJson(opened.header, opened.tapeSize, opened.packedTape.size());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* quarzoOpenedTape() { return openedValid ? opened.packedTape.data() : nullptr; }

// The opened replay's tape as the page unpacked it, to be watched at this speed
// once the live game is on its title. 0 when asked, else why not.
EMSCRIPTEN_KEEPALIVE const char* quarzoWatchReplay(const uint8_t* tape, size_t size, int speed) {
    if (!openedValid) return "no replay is open";
    if (size != opened.tapeSize) return "its tape is damaged";
    if (watching() || watchAsked) return "a replay is already being watched";
    toWatch = Replay{opened.header, std::vector<uint8_t>(tape, tape + size)};
    setWatchSpeed(speed);
    watchAsked = true;
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE void quarzoWatchSpeed(int speed) { setWatchSpeed(speed); }

EMSCRIPTEN_KEEPALIVE void quarzoStopWatching() {
    watchAsked = false;
    stopWatching();
}

// The high-score table's rows as [score, level, name], the name without its trailing blanks.
EMSCRIPTEN_KEEPALIVE const char* quarzoTableRows() {
    answer = "[";
    for (int row = 0; liveGame && row < HIGH_SCORE_ROWS; ++row) {
        const HighScoreEntry& entry = liveGame->highScores[row];
        std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
        name.erase(name.find_last_not_of(' ') + 1);
        answer += (row ? ",[" : "[") + std::to_string(entry.score) + "," + std::to_string(entry.level) + ",\"" +
                  jsonText(name) + "\"]";
    }
    answer += "]";
    return answer.c_str();
}

// The next game runs under this world-table ticket; 0 (refused) once a game has started.
EMSCRIPTEN_KEEPALIVE int quarzoRunUnderTicket(const char* ticket, int32_t seed) {
    if (!liveRecorder || liveRecorder->recording()) return 0;
    liveRecorder->runUnderTicket(ticket, seed);
    handedTicket = ticket;
    return 1;
}

// The game being played under a ticket, for its progress reports:
// {"ticket":T,"frame":F,"checkpoint":H,"paused":P}, the ticket empty for
// none; P while the game is held by its pause (the frame then stands still).
EMSCRIPTEN_KEEPALIVE const char* quarzoTicketProgress() {
    const bool underTicket = liveRecorder && liveRecorder->recording() && !gameTicket.empty();
    if (!underTicket) return "{\"ticket\":\"\"}";
    checkpointJson();
    // Play stops in a pause and as the game over begins: the board hears of both at once.
    const bool stopped = liveGame->state == STATE_PAUSED || liveGame->showingGameOver;
    answer =
        "{\"ticket\":\"" + jsonText(gameTicket) + "\",\"stopped\":" + (stopped ? "true," : "false,") + answer.substr(1);
    return answer.c_str();
}

// 1 while a game is played, 2 while it is paused, else 0.
EMSCRIPTEN_KEEPALIVE int quarzoPlayState(void) {
    if (!liveGame || watching()) return 0;
    return liveGame->state == STATE_PAUSED ? 2 : liveGame->state == STATE_PLAY ? 1 : 0;
}

// 1 while a game is played or a name entered (no replay can be watched then), 2 while watching, else 0.
EMSCRIPTEN_KEEPALIVE int quarzoReplayState(void) {
    if (watching() || watchAsked) return 2;
    return liveGame && betweenGames() ? 0 : 1;
}

}  // extern "C"
