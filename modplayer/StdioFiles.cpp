/*
 * Backs the five file callbacks with C stdio, the handle being the std::FILE* that openFile
 * returns.
 */
#include "modplayer/FileCallbacks.h"

#include <cstdio>

namespace {

void* openFile(const char* fileName) { return std::fopen(fileName, "rb"); }

int closeFile(void* handle) { return std::fclose(static_cast<std::FILE*>(handle)); }

int readFile(void* buffer, int count, void* handle)
{
    // A negative count would turn into a huge size_t.
    if (count <= 0)
        return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), static_cast<std::FILE*>(handle)));
}

// Origin 1 moves from the current position, any other value from the start.
int seekFile(void* handle, int32_t offset, int8_t origin)
{
    return std::fseek(static_cast<std::FILE*>(handle), offset, origin == 1 ? SEEK_CUR : SEEK_SET);
}

int32_t tellFile(void* handle) { return static_cast<int32_t>(std::ftell(static_cast<std::FILE*>(handle))); }

}  // namespace

FileCallbacks stdioFileCallbacks() { return {openFile, closeFile, readFile, seekFile, tellFile}; }
