#pragma once

// Under Wine, creating the DirectDraw object starts the 3D driver and takes
// half a second or more of the start. It needs no window, so the program
// begins it on a thread of its own at once and creates its window meanwhile.

#include <windows.h>
#include <ddraw.h>

#include <thread>

class DirectDrawAhead {
public:
    DirectDrawAhead() = default;
    ~DirectDrawAhead();
    DirectDrawAhead(const DirectDrawAhead&) = delete;
    DirectDrawAhead& operator=(const DirectDrawAhead&) = delete;

    void start();
    // Waits for the creation; the object (the caller's to release), or null
    // when it failed or was never started.
    IDirectDraw7* take();

private:
    std::thread creator;
    IDirectDraw7* directDraw = nullptr;
};
