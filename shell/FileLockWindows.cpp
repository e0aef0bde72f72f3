/*
 * Locks the first byte of the file with LockFileEx and keeps the handle open until unlock, polling
 * so that the wait can end at the time limit.
 */
#include "shell/FileLock.h"

#include <windows.h>

namespace {

constexpr DWORD POLL_MS = 10;

HANDLE asHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool FileLock::lock(const char* path, int milliseconds) {
    unlock();
    // Sharing every kind of access lets the other processes open the file too, so they meet at the
    // lock.
    const HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD start = GetTickCount();
    OVERLAPPED firstByte{};
    while (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte)) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFFE to 3 it
        // gives 5.
        if (GetTickCount() - start >= static_cast<DWORD>(milliseconds)) {
            CloseHandle(file);
            return false;
        }
        Sleep(POLL_MS);
    }
    handle = reinterpret_cast<intptr_t>(file);
    return true;
}

void FileLock::unlock() {
    if (handle == -1) return;
    // Closing the file drops its lock.
    CloseHandle(asHandle(handle));
    handle = -1;
}
