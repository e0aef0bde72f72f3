/*
 * Keeps two surface tables in step behind one interface: shown makes the picture the viewer sees,
 * while rules follows the replay's own build and decides collisions. The game holds only shown's
 * handles, and twins leads from each to its partner in rules. While the screen is hidden, rules
 * still gets the game's calls, so a silent jump plays out like a watched one. The overlay is drawn
 * just before shown presents, and its glyphs are kept from rules.
 */
#include "replay/WatchedSurfaceTable.h"

WatchedSurfaceTable::WatchedSurfaceTable(Build build, std::unique_ptr<SurfaceTable> shownTable)
    : rules(build), shown(std::move(shownTable)) {
    // The rules' table still gets every draw the game makes; only its screen output is off.
    rules.setScreenDrawn(false);
}

// A handle without a partner gives 0, the same value that stands for a failed creation.
SurfaceHandle WatchedSurfaceTable::twin(SurfaceHandle handle) const {
    const auto found = twins.find(handle);
    return found == twins.end() ? 0 : found->second;
}

// A surface exists in both tables or in neither. If one side failed, the other's surface is
// released and the game gets 0, so it never holds a handle that rules cannot follow.
SurfaceHandle WatchedSurfaceTable::paired(SurfaceHandle inShown, SurfaceHandle inRules) {
    if (inShown && inRules) {
        twins[inShown] = inRules;
        return inShown;
    }
    if (inShown) shown->releaseSurface(inShown);
    if (inRules) rules.releaseSurface(inRules);
    return 0;
}

// The rules' table opens without a window. If it fails, the shown display is not opened at all.
int WatchedSurfaceTable::openDisplay(void* window, int width, int height, int bitsPerPixel) {
    return rules.openDisplay(nullptr, width, height, bitsPerPixel) &&
           shown->openDisplay(window, width, height, bitsPerPixel);
}

void WatchedSurfaceTable::releaseAll() {
    shown->releaseAll();
    rules.releaseAll();
    twins.clear();
}

SurfaceHandle WatchedSurfaceTable::createSurface(int width, int height, int inVideoMemory) {
    return paired(shown->createSurface(width, height, inVideoMemory),
                  rules.createSurface(width, height, inVideoMemory));
}

SurfaceHandle WatchedSurfaceTable::loadBitmap(const char* path, int inVideoMemory) {
    return paired(shown->loadBitmap(path, inVideoMemory), rules.loadBitmap(path, inVideoMemory));
}

SurfaceHandle WatchedSurfaceTable::cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                                              int inVideoMemory) {
    // The source is a shown handle, which means nothing to rules, so its twin is passed there.
    return paired(shown->cutSurface(source, left, top, width, height, inVideoMemory),
                  rules.cutSurface(twin(source), left, top, width, height, inVideoMemory));
}

SurfaceHandle WatchedSurfaceTable::duplicateSurface(SurfaceHandle source, int inVideoMemory) {
    return paired(shown->duplicateSurface(source, inVideoMemory), rules.duplicateSurface(twin(source), inVideoMemory));
}

void WatchedSurfaceTable::releaseSurface(SurfaceHandle handle) {
    // The twin has to be looked up before its entry is erased. Without the erase, a handle value
    // that shown gives out again could lead to a released surface.
    rules.releaseSurface(twin(handle));
    twins.erase(handle);
    shown->releaseSurface(handle);
}

// The game's own pictures are drawn into even while jumping: the screen after the jump shows them.
int WatchedSurfaceTable::copySurface(SurfaceHandle destination, SurfaceHandle source) {
    rules.copySurface(twin(destination), twin(source));
    return shown->copySurface(destination, source);
}

void WatchedSurfaceTable::drawInto(SurfaceHandle destination, SurfaceHandle source, int x, int y) {
    rules.drawInto(twin(destination), twin(source), x, y);
    shown->drawInto(destination, source, x, y);
}

void WatchedSurfaceTable::fillSurface(SurfaceHandle handle, int red, int green, int blue) {
    rules.fillSurface(twin(handle), red, green, blue);
    shown->fillSurface(handle, red, green, blue);
}

int WatchedSurfaceTable::makeMask(SurfaceHandle handle) {
    rules.makeMask(twin(handle));
    return shown->makeMask(handle);
}

// The overlay's glyphs go to the screen only: the rules never see where they went.
void WatchedSurfaceTable::drawOpaque(SurfaceHandle handle, int x, int y) {
    if (!drawingOverlay) rules.drawOpaque(twin(handle), x, y);
    if (drawsScreen()) shown->drawOpaque(handle, x, y);
}

void WatchedSurfaceTable::drawKeyed(SurfaceHandle handle, int x, int y) {
    if (!drawingOverlay) rules.drawKeyed(twin(handle), x, y);
    if (drawsScreen()) shown->drawKeyed(handle, x, y);
}

void WatchedSurfaceTable::drawStretched(SurfaceHandle handle, int x, int y, int width, int height) {
    if (!drawingOverlay) rules.drawStretched(twin(handle), x, y, width, height);
    if (drawsScreen()) shown->drawStretched(handle, x, y, width, height);
}

void WatchedSurfaceTable::drawKeyedPart(SurfaceHandle handle, int x, int y, int width, int height) {
    if (!drawingOverlay) rules.drawKeyedPart(twin(handle), x, y, width, height);
    if (drawsScreen()) shown->drawKeyedPart(handle, x, y, width, height);
}

void WatchedSurfaceTable::setPosition(SurfaceHandle handle, int x, int y) {
    rules.setPosition(twin(handle), x, y);
    shown->setPosition(handle, x, y);
}

// Answered by rules alone, so a hit does not depend on the program's own table or on whether the
// screen is hidden. The replay stays on its tape only if collisions come out as they did when it
// was recorded.
int WatchedSurfaceTable::collide(SurfaceHandle first, SurfaceHandle second) {
    return rules.collide(twin(first), twin(second));
}

// The callback draws through this same table. The flag keeps those draws away from rules, and also
// stops a present made inside the callback from starting the overlay again.
void WatchedSurfaceTable::drawOverlay() {
    if (!overlay || drawingOverlay) return;
    drawingOverlay = true;
    overlay();
    drawingOverlay = false;
}

// A repaint from another thread shows the picture as it stands; the rules' table is the game thread's alone.
bool WatchedSurfaceTable::onGameThread() const { return std::this_thread::get_id() == gameThread; }

void WatchedSurfaceTable::present() {
    if (!onGameThread()) return shown->present();
    // Comes before the screen check, so rules goes through every present of a jump as well. The
    // overlay has to be drawn before shown presents, or it would miss this picture.
    rules.present();
    if (!screenShown) return;
    drawOverlay();
    shown->present();
}

void WatchedSurfaceTable::presentAt(int x, int y) {
    if (!onGameThread()) return shown->presentAt(x, y);
    rules.presentAt(x, y);
    if (!screenShown) return;
    drawOverlay();
    shown->presentAt(x, y);
}

void WatchedSurfaceTable::setGamma(int redPercent, int greenPercent, int bluePercent) {
    rules.setGamma(redPercent, greenPercent, bluePercent);
    shown->setGamma(redPercent, greenPercent, bluePercent);
}

// Both tables take the tint, but the colour returned is the shown table's.
ColorRef WatchedSurfaceTable::setKeyedTint(int red, int green, int blue) {
    rules.setKeyedTint(red, green, blue);
    return shown->setKeyedTint(red, green, blue);
}
