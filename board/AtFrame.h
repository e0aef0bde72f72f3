#pragma once

// The entry for a frame in a list kept in frame order (checkpoints), or null.

#include <algorithm>
#include <cstdint>
#include <vector>

template <typename Entry>
const Entry* atFrame(const std::vector<Entry>& entries, int64_t frame) {
    auto found =
        std::lower_bound(entries.begin(), entries.end(), frame, [](const Entry& e, int64_t f) { return e.frame < f; });
    return found != entries.end() && found->frame == frame ? &*found : nullptr;
}
