/*
 * Opens the output device, then loads and plays the module, either directly or on a worker thread
 * that is joined before its result is read.
 */
#include "shell/win32/Music.h"

#include "modplayer/Player.h"
#include "shell/StdioFiles.h"

namespace {

constexpr int SAMPLE_RATE = 44100;

}  // namespace

Music startMusic() {
    Music music;
    setFileCallbacks(stdioOpen, stdioClose, stdioRead, stdioSeek, stdioTell);
    music.deviceOpen = openWaveOut(SAMPLE_RATE, 0);
    if (!music.deviceOpen) return music;
    music.module = loadModule("music.xm", nullptr);
    if (music.module) playModule(music.module);
    return music;
}

BackgroundMusic::~BackgroundMusic() {
    // Destroying a thread that is still joinable would call std::terminate.
    if (starter.joinable()) starter.join();
}

void BackgroundMusic::start(std::function<void()> onStarted) {
    starter = std::thread([this, onStarted] {
        started = startMusic();
        // This runs on starter itself, so onStarted must not call music(), which would join its
        // own thread.
        onStarted();
    });
}

Music& BackgroundMusic::music() {
    if (starter.joinable()) starter.join();
    return started;
}
