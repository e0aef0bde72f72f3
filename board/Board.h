#pragma once

// The board's answers to its API, as plain functions of the request's parts:
// the HTTP front only hands them over, and the tests call them directly.

#include "board/Pace.h"
#include "board/RateLimits.h"
#include "board/Storage.h"
#include "board/TableCache.h"
#include "board/Tickets.h"
#include "board/Verifier.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

struct Answer {
    Answer(int status = 200, std::string body = "", std::string contentType = "application/json", int retryAfter = 0)
        : status(status), body(std::move(body)), contentType(std::move(contentType)), retryAfter(retryAfter) {}

    int status;
    std::string body;
    std::string contentType;
    int retryAfter;    // seconds; 0 for no Retry-After
    std::string etag;  // of a table, so that a client may ask whether it changed
};

struct BoardSettings {
    std::string key;
    int64_t ticketLifetimeSeconds = 6 * 3600;
    bool timeCheck = true;
    PaceRules pace;
    RateLimits limits;
    uint64_t picturesHash = 0;
    int unpackLimit = 4;  // tapes unpacked at once; a submission beyond is answered 503
};

class Board {
public:
    using Clock = std::function<int64_t()>;  // milliseconds since the Unix epoch
    Board(Storage& storage, Verifier& verifier, const BoardSettings& settings, Clock clock);

    Answer issueTicket(const std::string& address);
    Answer progress(const std::string& body, const std::string& address);
    Answer submit(const std::string& body, const std::string& address);
    // From memory while the table stays the same (see TableCache): a row
    // made or hidden by another instance shows within a second. The period
    // is today, week or all (empty: all); an answer whose ETag the client
    // names in ifNoneMatch is 304 without a body.
    Answer table(const std::string& limit, const std::string& offset, const std::string& period = "",
                 const std::string& ifNoneMatch = "");
    Answer rows(const std::string& ids);
    Answer replay(const std::string& sha256);

    static Answer refusal(int status, const std::string& reason, int retryAfter = 0);

private:
    // Runs an answer: an unreachable database is 503 with Retry-After, any
    // other exception a JSON 500.
    Answer guarded(const std::function<Answer()>& answer);
    bool allowed(RequestKind kind, const std::string& address, int64_t now);
    void pruneNow(int64_t now);
    Answer playSubmission(const std::string& body, const std::string& address, std::string& ticketId);
    Answer ticketInPlay(TicketCheck check, const Ticket& ticket, int64_t now);
    Answer playAndKeep(const struct Submission& submission, const Ticket& ticket, const std::string& body,
                       const std::string& sha256);
    Answer rowAnswer(int status, const Row& row);

    Storage& storage;
    Verifier& verifier;
    BoardSettings settings;
    RateLimiter limiter;
    Clock clock;
    std::atomic<int64_t> prunedMinute{0};
    std::atomic<int> unpacking{0};
    TableCache tableCache;
};

// The board's one clock: its database's. With several instances on one
// database, a report's time and a ticket's issue do not depend on which
// instance answered.
Board::Clock databaseClock(Storage& storage);
