/*
 * Issues run tickets as signed text and checks them without any stored state. Both directions
 * build the signed text through signedPart, so a change to its fields or their order invalidates
 * the tickets already handed out. checkTicket tests the form first, then the signature, then the
 * expiry, and fills the caller's ticket only once the signature holds.
 */
#include "board/Tickets.h"

#include "board/Crypto.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr char VERSION[] = "1";
constexpr size_t ID_BYTES = 16;
// Well above the longest text that can pass, which is 148 characters, and it bounds the work of
// splitting.
constexpr size_t MAX_TICKET_TEXT = 200;

// Empty parts are kept, so a doubled or trailing dot changes the count and fails the test for six
// parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool isHex(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Plain decimal digits only: no sign, no spaces, no leading zeros, at most 18 digits.
bool readNumber(const std::string& text, int64_t& value) {
    // Eighteen digits stay below the int64 limit, so the loop below cannot overflow.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::string signedPart(const Ticket& ticket) {
    return std::string(VERSION) + "." + ticket.id + "." + std::to_string(ticket.seed) + "." +
           std::to_string(ticket.issued) + "." + std::to_string(ticket.expires);
}

}  // namespace

std::string issueTicket(const std::string& key, int64_t now, int64_t lifetimeSeconds, Ticket& ticket) {
    uint8_t random[ID_BYTES + 4];
    randomBytes(random, sizeof random);
    ticket.id = toHex(random, ID_BYTES);
    uint32_t seed = 0;
    // The four bytes after the id form the seed, high byte first. The limit is a power of two, so
    // the remainder just keeps the low 30 bits and favours no seed: 0x40000005 becomes 5.
    for (size_t i = 0; i < 4; ++i) seed = seed << 8 | random[ID_BYTES + i];
    ticket.seed = static_cast<int32_t>(seed % TICKET_SEED_LIMIT);
    ticket.issued = now;
    ticket.expires = now + lifetimeSeconds;
    const std::string body = signedPart(ticket);
    return body + "." + hmacSha256Hex(key, body);
}

TicketCheck checkTicket(const std::string& key, const std::string& text, int64_t now, Ticket& ticket) {
    if (text.size() > MAX_TICKET_TEXT) return TicketCheck::forged;
    const std::vector<std::string> parts = split(text, '.');
    if (parts.size() != 6 || parts[0] != VERSION || !isHex(parts[1], 2 * ID_BYTES) || !isHex(parts[5], 64))
        return TicketCheck::forged;
    int64_t seed = 0;
    Ticket read;
    read.id = parts[1];
    if (!readNumber(parts[2], seed) || seed >= TICKET_SEED_LIMIT || !readNumber(parts[3], read.issued) ||
        !readNumber(parts[4], read.expires))
        return TicketCheck::forged;
    read.seed = static_cast<int32_t>(seed);
    // The text must be the one form this ticket has, so no two texts share an id.
    if (signedPart(read) + "." + parts[5] != text) return TicketCheck::forged;
    if (!sameSecret(hmacSha256Hex(key, signedPart(read)), parts[5])) return TicketCheck::forged;
    ticket = read;
    // The expiry second itself is already too late. An expired ticket is still filled in, since
    // its signature was good.
    return now >= read.expires ? TicketCheck::expired : TicketCheck::valid;
}
