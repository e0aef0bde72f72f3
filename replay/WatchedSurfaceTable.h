#pragma once

// The surface table of a watched replay. The rules' questions (where each
// picture went, what collides) are answered by a soft table that draws
// nothing, so the program's own table may be left out while the viewer
// jumps ahead (nothing is drawn on the screen then, only into the game's
// pictures) and lines may be drawn over each picture before it is presented
// without the rules ever seeing them.

#include "graphics/Build.h"
#include "graphics/SurfaceTable.h"
#include "graphics/soft/SoftSurfaceTable.h"

#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>

class WatchedSurfaceTable final : public SurfaceTable {
public:
    WatchedSurfaceTable(Build build, std::unique_ptr<SurfaceTable> shown);

    // Off while jumping: the screen is neither drawn nor presented.
    void setScreenShown(bool shown) { screenShown = shown; }
    // Drawn over each picture just before the game's thread presents it.
    void setOverlay(std::function<void()> draw) { overlay = std::move(draw); }
    SurfaceTable& shownTable() { return *shown; }

    int openDisplay(void* window, int width, int height, int bitsPerPixel) override;
    void releaseAll() override;

    SurfaceHandle createSurface(int width, int height, int inVideoMemory) override;
    SurfaceHandle loadBitmap(const char* path, int inVideoMemory) override;
    SurfaceHandle cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                             int inVideoMemory) override;
    SurfaceHandle duplicateSurface(SurfaceHandle source, int inVideoMemory) override;
    void releaseSurface(SurfaceHandle handle) override;

    int copySurface(SurfaceHandle destination, SurfaceHandle source) override;
    void drawInto(SurfaceHandle destination, SurfaceHandle source, int x, int y) override;
    void fillSurface(SurfaceHandle handle, int red, int green, int blue) override;

    int makeMask(SurfaceHandle handle) override;
    void drawOpaque(SurfaceHandle handle, int x, int y) override;
    void drawKeyed(SurfaceHandle handle, int x, int y) override;
    void drawStretched(SurfaceHandle handle, int x, int y, int width, int height) override;
    void drawKeyedPart(SurfaceHandle handle, int x, int y, int width, int height) override;
    void setPosition(SurfaceHandle handle, int x, int y) override;
    int collide(SurfaceHandle first, SurfaceHandle second) override;

    void present() override;
    void presentAt(int x, int y) override;
    void setGamma(int redPercent, int greenPercent, int bluePercent) override;
    ColorRef setKeyedTint(int red, int green, int blue) override;
    bool surfacesLost() const override { return shown->surfacesLost(); }
    int restoreSurfaces() override { return shown->restoreSurfaces(); }

private:
    // The rules' twin of a handle of the shown table (0 for none).
    SurfaceHandle twin(SurfaceHandle handle) const;
    // A new picture in both tables, or in neither.
    SurfaceHandle paired(SurfaceHandle inShown, SurfaceHandle inRules);
    bool drawsScreen() const { return screenShown || drawingOverlay; }
    bool onGameThread() const;
    void drawOverlay();

    SoftSurfaceTable rules;
    std::unique_ptr<SurfaceTable> shown;
    std::unordered_map<SurfaceHandle, SurfaceHandle> twins;
    std::function<void()> overlay;
    std::thread::id gameThread = std::this_thread::get_id();
    bool screenShown = true;
    bool drawingOverlay = false;
};
