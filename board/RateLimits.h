#pragma once

// Requests of each kind one client address may make in a minute. The counts
// live in the database, so every instance behind a proxy counts together;
// the address is kept only as a keyed hash, and only for its minute.

#include "board/Storage.h"

#include <atomic>
#include <string>

enum class RequestKind { ticket, progress, submission };

struct RateLimits {
    int tickets = 30;
    int progress = 240;
    int submissions = 20;
    // Tickets one client may take within a ticket's start window, so it
    // holds at most this many it can still begin a game under.
    int heldTickets = 10;
};

// The client a request counts against: its address, or an IPv6 address's /64.
std::string rateClient(const std::string& address);

class RateLimiter {
public:
    RateLimiter(Storage& storage, const std::string& key, const RateLimits& limits)
        : storage(storage), key(key), limits(limits) {}
    // Counts the request; false once the address is over its limit this minute.
    bool allow(RequestKind kind, const std::string& address, int64_t nowMs);
    // Takes one of the client's ticket slots for the start window; false
    // when it holds heldTickets tickets issued within it.
    bool holdTicket(const std::string& address, int64_t nowMs, int64_t startWindowMs);

private:
    Storage& storage;
    std::string key;
    RateLimits limits;
};
