/*
 * Appends timing lines to the file the environment names, measuring each start step from this
 * object's construction. With the variable unset or empty, or the file failing to open, file stays
 * null and writes do nothing.
 */
#include "shell/win32/FrameLog.h"

#include <cstdlib>

FrameLog::FrameLog() {
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begun);
    const char* path = std::getenv("QUARZO_FRAME_LOG");
    if (path && *path) file = std::fopen(path, "a");
}

FrameLog::~FrameLog() {
    if (file) std::fclose(file);
}

void FrameLog::write(const std::string& line) {
    if (!file || line.empty()) return;
    // One write a line: the music's thread marks its start beside the loop.
    std::fputs((line + '\n').c_str(), file);
    // Flushed per line, so lines already written survive a crash.
    std::fflush(file);
}

void FrameLog::mark(const char* step) {
    if (!file || frequency.QuadPart <= 0) return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    char line[96];
    std::snprintf(
        line, sizeof line, "start %s %.1f ms", step,
        static_cast<double>(now.QuadPart - begun.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart));
    write(line);
}
