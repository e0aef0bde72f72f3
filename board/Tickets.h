#pragma once

// Run tickets: what the board hands a game before it starts, and checks when
// the game's replay comes back. A ticket carries its own id, seed and
// lifetime, signed with the board's key, so any instance holding the key can
// check a ticket another issued; that it is spent only once is the
// database's business (a unique key on the rows).
//
// Text form: "1.ID.SEED.ISSUED.EXPIRES.MAC", ID 32 hex digits, SEED, ISSUED
// and EXPIRES decimal (Unix seconds), MAC the HMAC-SHA256 of everything
// before it, in hex.

#include <cstdint>
#include <string>

struct Ticket {
    std::string id;
    int32_t seed = 0;
    int64_t issued = 0;
    int64_t expires = 0;
};

// Seeds stay well below the calendar's int32 limit, which the game's
// calendar counts on from there.
constexpr int32_t TICKET_SEED_LIMIT = 1 << 30;

std::string issueTicket(const std::string& key, int64_t now, int64_t lifetimeSeconds, Ticket& ticket);

enum class TicketCheck { valid, forged, expired };
TicketCheck checkTicket(const std::string& key, const std::string& text, int64_t now, Ticket& ticket);
