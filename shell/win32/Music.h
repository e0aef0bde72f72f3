#pragma once

// The background music: the player reads "music.xm" through the stdio
// wrappers and streams it to wave-out. Any failure leaves the game silent.

#include "modplayer/Module.h"

#include <functional>
#include <thread>

struct Music {
    bool deviceOpen = false;
    Module* module = nullptr;  // none when the file is missing or rejected
};

Music startMusic();

// Starts the music on a thread of its own: the player renders two seconds of
// it before the device starts, and the title need not wait for that.
class BackgroundMusic {
public:
    BackgroundMusic() = default;
    ~BackgroundMusic();
    BackgroundMusic(const BackgroundMusic&) = delete;
    BackgroundMusic& operator=(const BackgroundMusic&) = delete;

    // onStarted runs on that thread once the music plays (or failed to).
    void start(std::function<void()> onStarted);
    // The music as it started, once its start has finished; call from the
    // thread that started it.
    Music& music();

private:
    std::thread starter;
    Music started;
};
