#include "shell/web/WebHost.h"

#include "shell/web/BrowserYield.h"

#include <emscripten.h>

#include <ctime>

EM_JS(void, showPageMessageJs, (const char* text), { Module.quarzoMessage(UTF8ToString(text)); });

void showPageMessage(const char* text) { showPageMessageJs(text); }

// The calendar runs on visible time, so a hidden tab does not count towards the level's time.
WebHost::WebHost() : startTime(static_cast<int32_t>(std::time(nullptr))) {}

void WebHost::setKeyHeld(int virtualKey, bool isHeld) {
    if (virtualKey > 0 && virtualKey < static_cast<int>(held.size())) held[virtualKey] = isHeld;
}

bool WebHost::keyHeld(int virtualKey) {
    return virtualKey > 0 && virtualKey < static_cast<int>(held.size()) && held[virtualKey];
}

void WebHost::sleep(int milliseconds) { sleepVisible(milliseconds); }

int32_t WebHost::calendarTime() { return startTime + static_cast<int32_t>(visibleMilliseconds() / 1000); }

void WebHost::showError(const char* text) { showPageMessage(text); }
