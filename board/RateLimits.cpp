#include "board/RateLimits.h"

#include "board/Crypto.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

const char* kindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::ticket: return "ticket";
        case RequestKind::progress: return "progress";
        case RequestKind::submission: return "submission";
    }
    return "";
}

std::string bucketOf(const std::string& key, const std::string& what, const std::string& address) {
    return hmacSha256Hex(key, "rate|" + what + "|" + rateClient(address)).substr(0, 32);
}

}  // namespace

// One IPv6 client holds a whole /64 and may use a fresh address for every
// request, so its limits count the /64; an IPv4 address (also one mapped into
// IPv6) counts alone. Anything else is counted as the text it is.
std::string rateClient(const std::string& address) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
    static const uint8_t mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    char text[INET6_ADDRSTRLEN];
    if (std::memcmp(v6.s6_addr, mappedPrefix, sizeof mappedPrefix) == 0)
        return inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
    std::memset(v6.s6_addr + 8, 0, 8);
    return std::string(inet_ntop(AF_INET6, &v6, text, sizeof text)) + "/64";
}

bool RateLimiter::allow(RequestKind kind, const std::string& address, int64_t nowMs) {
    const int limit = kind == RequestKind::ticket     ? limits.tickets
                      : kind == RequestKind::progress ? limits.progress
                                                      : limits.submissions;
    return storage.countRequest(bucketOf(key, kindName(kind), address), nowMs / 60000) <= limit;
}

bool RateLimiter::holdTicket(const std::string& address, int64_t nowMs, int64_t startWindowMs) {
    return storage.takeSlot(bucketOf(key, "held", address), limits.heldTickets, nowMs, startWindowMs);
}
