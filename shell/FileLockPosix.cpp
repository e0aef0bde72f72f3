/*
 * Takes the lock with flock on a descriptor that stays open for as long as the lock is held, so
 * the handle field is all the state there is.
 */
#include "shell/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr auto POLL = std::chrono::milliseconds(10);

}  // namespace

bool FileLock::lock(const char* path, int milliseconds) {
    unlock();
    const int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Tries without blocking and sleeps in between, as flock has no time limit of its own; with 0
    // milliseconds one failed try is enough to give up.
    while (flock(file, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            close(file);
            return false;
        }
        std::this_thread::sleep_for(POLL);
    }
    handle = file;
    return true;
}

void FileLock::unlock() {
    if (handle < 0) return;
    // Closing the file drops its lock.
    close(static_cast<int>(handle));
    handle = -1;
}
