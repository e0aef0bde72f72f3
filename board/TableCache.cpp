/*
 * Keeps finished answers by limit, offset and since, and drops them all together. A request first
 * lets refreshIfDue compare the count of changes, then looks for its answer, and on a miss runs
 * `make` with the lock released. The generation tells it afterwards whether a drop came in
 * between.
 */
#include "board/TableCache.h"

#include <chrono>

namespace {

constexpr int64_t CHECK_EVERY_MS = 1000;
// Pages kept at once: a client walking through offsets makes the rest from the database.
constexpr size_t MAX_KEPT = 64;

}  // namespace

int64_t TableCache::steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TableCache::TableCache(Counter changes, Clock clock) : changes(std::move(changes)), clock(std::move(clock)) {}

void TableCache::dropLocked() {
    answers.clear();
    ++generation;
}

void TableCache::changed() {
    std::lock_guard<std::mutex> held(lock);
    dropLocked();
}

// One request reads the count when it is due; the others meanwhile answer
// from what is kept.
void TableCache::refreshIfDue() {
    {
        std::lock_guard<std::mutex> held(lock);
        const int64_t now = clock();
        if (refreshing || (counted && now - checkedMs < CHECK_EVERY_MS)) return;
        refreshing = true;
        // Set before the read, so the second runs from its start: after a read begun at 5000, the
        // next is due at 6000.
        checkedMs = now;
    }
    int64_t read = 0;
    try {
        read = changes();
    } catch (...) {
        std::lock_guard<std::mutex> held(lock);
        refreshing = false;
        // Unset, so the next request reads the count again without waiting out the second.
        counted = false;
        dropLocked();
        throw;
    }
    std::lock_guard<std::mutex> held(lock);
    refreshing = false;
    if (!counted || read != count) dropLocked();
    count = read;
    counted = true;
}

std::string TableCache::answer(int limit, int offset, int64_t since, const std::function<std::string()>& make) {
    refreshIfDue();
    const std::tuple<int, int, int64_t> key{limit, offset, since};
    uint64_t madeIn = 0;
    {
        std::lock_guard<std::mutex> held(lock);
        const auto kept = answers.find(key);
        if (kept != answers.end()) return kept->second;
        madeIn = generation;
    }
    std::string made = make();
    std::lock_guard<std::mutex> held(lock);
    // An answer begun before a drop may hold old rows: it is returned but not kept.
    if (generation == madeIn && answers.size() < MAX_KEPT) answers.emplace(key, made);
    return made;
}
