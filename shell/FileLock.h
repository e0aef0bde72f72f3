#pragma once

// An exclusive lock on a file, between processes: the others wait for it, and
// the system drops it when the process that holds it ends, however it ends.

#include <cstdint>

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Makes the file if it is missing and waits up to the given time for a
    // process that holds it; false when that ran out or the file cannot be made.
    bool lock(const char* path, int milliseconds);
    void unlock();

private:
    intptr_t handle = -1;  // none: an invalid descriptor and an invalid handle alike
};
