#pragma once

// The measurement log: with QUARZO_FRAME_LOG naming a file, the program
// appends to it the steps of its start (milliseconds since the program's
// own code began) and, once a second, the frames shown and their times.
// Without it nothing is written.

#include <windows.h>

#include <cstdio>
#include <string>

class FrameLog {
public:
    FrameLog();
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    bool enabled() const { return file != nullptr; }
    void write(const std::string& line);
    // "start STEP MS": a step of the start reached.
    void mark(const char* step);

private:
    std::FILE* file = nullptr;
    LARGE_INTEGER begun{};
    LARGE_INTEGER frequency{};
};
