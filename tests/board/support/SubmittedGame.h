#pragma once

// What the tests of games sent to the board share: how a genuine game is
// played, and the worker's limits.

#include <cstdint>
#include <string>

namespace submitted {

// A ship that only fires loses its lives within a few levels, whatever the ticket's seed.
constexpr int64_t MAX_FRAMES = 60 * 60 * 60;

// From the title, firing all game long (a game without points makes no
// row), and typing a name whenever the high-score table asks for one.
inline std::string firingScript() {
    std::string script = "15 down space\n16 up space\n230 down shift\n";
    for (int64_t frame = 3000; frame < MAX_FRAMES; frame += 300)
        script += std::to_string(frame) + " press a\n" + std::to_string(frame + 150) + " press enter\n";
    return script;
}

// A worker built with AddressSanitizer reserves terabytes of address space
// for its shadow memory: no limit on it there.
#ifdef __SANITIZE_ADDRESS__
constexpr uint64_t WORKER_MEMORY = ~0ull;
#else
constexpr uint64_t WORKER_MEMORY = 1ull << 30;
#endif

}  // namespace submitted
