/*
 * Runs DirectDrawCreateEx on a worker thread; take joins that thread before it reads directDraw,
 * so the pointer needs no lock, and ownership passes on once.
 */
#include "graphics/ddraw/DirectDrawAhead.h"

DirectDrawAhead::~DirectDrawAhead() {
    if (IDirectDraw7* unused = take()) unused->Release();
}

void DirectDrawAhead::start() {
    creator = std::thread([this] {
        if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&directDraw), IID_IDirectDraw7, nullptr)))
            directDraw = nullptr;
    });
}

IDirectDraw7* DirectDrawAhead::take() {
    if (creator.joinable()) creator.join();
    IDirectDraw7* taken = directDraw;
    directDraw = nullptr;
    return taken;
}
