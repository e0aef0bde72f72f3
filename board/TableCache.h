#pragma once

// The table's answers kept in memory, so that reading the table costs the
// database nothing while it stays the same: each answer is kept until the
// database's count of changes moves (read at most once a second, whichever
// instance made the change) or this instance changes a row itself.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

class TableCache {
public:
    using Counter = std::function<int64_t()>;  // the database's count of changes; may throw
    using Clock = std::function<int64_t()>;    // milliseconds of a clock that never steps back

    explicit TableCache(Counter changes, Clock clock = steadyMs);

    // The answer kept for (limit, offset, since), else made by `make` and
    // kept. A failure to read the count is thrown, and nothing stays kept.
    std::string answer(int limit, int offset, int64_t since, const std::function<std::string()>& make);
    // A row made or hidden by this instance: nothing kept is answered again.
    void changed();

    static int64_t steadyMs();

private:
    void refreshIfDue();
    void dropLocked();

    Counter changes;
    Clock clock;
    std::mutex lock;
    std::map<std::tuple<int, int, int64_t>, std::string> answers;
    uint64_t generation = 0;  // moves with every drop: an answer made across one is not kept
    int64_t count = 0;
    bool counted = false;
    bool refreshing = false;
    int64_t checkedMs = 0;
};
