#pragma once

#include <cstdint>

// The five file operations through which the player reads its module. The program decides how
// files are reached; the player never opens a file itself.
using FileOpenFn = void* (*)(const char* fileName);  // null when not found
using FileCloseFn = int (*)(void* handle);
using FileReadFn = int (*)(void* buffer, int count, void* handle);        // bytes actually read
using FileSeekFn = int (*)(void* handle, int32_t offset, int8_t origin);  // 0 start, 1 current
using FileTellFn = int32_t (*)(void* handle);

struct FileCallbacks {
    FileOpenFn open = nullptr;
    FileCloseFn close = nullptr;
    FileReadFn read = nullptr;
    FileSeekFn seek = nullptr;
    FileTellFn tell = nullptr;

    bool complete() const { return open && close && read && seek && tell; }
};
