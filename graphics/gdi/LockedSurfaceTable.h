#pragma once

// quarzo-gdi presents from the window's thread (on repaint and focus) while
// the game thread draws into the same back buffer, and a device context must
// not be used by two threads at once. This table passes every operation on
// to the one it wraps under one lock, taken inside the operation only, so
// the game never holds it across a sleep. Portable, so the threads test runs
// the very same locking over the soft table.

#include "graphics/SurfaceTable.h"

#include <memory>
#include <mutex>
#include <utility>

class LockedSurfaceTable final : public SurfaceTable {
public:
    explicit LockedSurfaceTable(std::unique_ptr<SurfaceTable> inner) : table(std::move(inner)) {}

    SurfaceTable& inner() { return *table; }

    int openDisplay(void* window, int width, int height, int bitsPerPixel) override {
        return locked([&] { return table->openDisplay(window, width, height, bitsPerPixel); });
    }
    void releaseAll() override {
        locked([&] { table->releaseAll(); });
    }

    SurfaceHandle createSurface(int width, int height, int inVideoMemory) override {
        return locked([&] { return table->createSurface(width, height, inVideoMemory); });
    }
    SurfaceHandle loadBitmap(const char* path, int inVideoMemory) override {
        return locked([&] { return table->loadBitmap(path, inVideoMemory); });
    }
    SurfaceHandle cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                             int inVideoMemory) override {
        return locked([&] { return table->cutSurface(source, left, top, width, height, inVideoMemory); });
    }
    SurfaceHandle duplicateSurface(SurfaceHandle source, int inVideoMemory) override {
        return locked([&] { return table->duplicateSurface(source, inVideoMemory); });
    }
    void releaseSurface(SurfaceHandle handle) override {
        locked([&] { table->releaseSurface(handle); });
    }

    int copySurface(SurfaceHandle destination, SurfaceHandle source) override {
        return locked([&] { return table->copySurface(destination, source); });
    }
    void drawInto(SurfaceHandle destination, SurfaceHandle source, int x, int y) override {
        locked([&] { table->drawInto(destination, source, x, y); });
    }
    void fillSurface(SurfaceHandle handle, int red, int green, int blue) override {
        locked([&] { table->fillSurface(handle, red, green, blue); });
    }

    int makeMask(SurfaceHandle handle) override {
        return locked([&] { return table->makeMask(handle); });
    }
    void drawOpaque(SurfaceHandle handle, int x, int y) override {
        locked([&] { table->drawOpaque(handle, x, y); });
    }
    void drawKeyed(SurfaceHandle handle, int x, int y) override {
        locked([&] { table->drawKeyed(handle, x, y); });
    }
    void drawStretched(SurfaceHandle handle, int x, int y, int width, int height) override {
        locked([&] { table->drawStretched(handle, x, y, width, height); });
    }
    void drawKeyedPart(SurfaceHandle handle, int x, int y, int width, int height) override {
        locked([&] { table->drawKeyedPart(handle, x, y, width, height); });
    }
    void setPosition(SurfaceHandle handle, int x, int y) override {
        locked([&] { table->setPosition(handle, x, y); });
    }
    int collide(SurfaceHandle first, SurfaceHandle second) override {
        return locked([&] { return table->collide(first, second); });
    }

    void present() override {
        locked([&] { table->present(); });
    }
    void presentAt(int x, int y) override {
        locked([&] { table->presentAt(x, y); });
    }
    void setGamma(int redPercent, int greenPercent, int bluePercent) override {
        locked([&] { table->setGamma(redPercent, greenPercent, bluePercent); });
    }
    ColorRef setKeyedTint(int red, int green, int blue) override {
        return locked([&] { return table->setKeyedTint(red, green, blue); });
    }

private:
    template <class Operation>
    auto locked(Operation operation) -> decltype(operation()) {
        std::lock_guard<std::mutex> hold(mutex);
        return operation();
    }

    std::unique_ptr<SurfaceTable> table;
    std::mutex mutex;
};
