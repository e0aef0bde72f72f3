#include "board/RateLimits.h"

#include "board/Crypto.h"

namespace {

const char* kindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::ticket: return "ticket";
        case RequestKind::progress: return "progress";
        case RequestKind::submission: return "submission";
    }
    return "";
}

}  // namespace

bool RateLimiter::allow(RequestKind kind, const std::string& address, int64_t nowMs) {
    const int limit = kind == RequestKind::ticket     ? limits.tickets
                      : kind == RequestKind::progress ? limits.progress
                                                      : limits.submissions;
    const std::string bucket = hmacSha256Hex(key, std::string("rate|") + kindName(kind) + "|" + address).substr(0, 32);
    return storage.countRequest(bucket, nowMs / 60000) <= limit;
}
