#pragma once

#include <cstddef>
#include <cstdint>

// FNV-1a, 64 bits: the same on every build, and enough to tell states and
// picture sets apart.
class Fnv1a {
public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    uint64_t value = 0xcbf29ce484222325ull;
};
