/*
 * Answers the board's requests for tickets, progress reports, submissions, table pages, rows and
 * replays. A game takes a ticket, reports checkpoints under it and sends its tape; playSubmission
 * checks header, ticket and rate, then playAndKeep has the verifier play the tape and stores a
 * row. Each public answer does its work inside guarded, which turns exceptions into JSON refusals.
 * Lasting state is in the storage; the Board itself shares between threads a count of tapes being
 * unpacked, the last pruned minute and the table cache. The clock gives milliseconds but tickets
 * hold seconds, hence the factors of 1000.
 */
#include "board/Board.h"

#include "board/Crypto.h"
#include "board/GameKey.h"
#include "board/RowsListing.h"
#include "board/Submission.h"
#include "board/Tickets.h"
#include "replay/Fnv1a.h"
#include "replay/PicturesHash.h"

#include <nlohmann/json.hpp>

#include <cstdio>

using nlohmann::json;

namespace {

constexpr int RETRY_DATABASE = 5;
constexpr int RETRY_BUSY = 10;
constexpr int RETRY_RATE = 60;
constexpr size_t MAX_ROW_IDS = 100;
constexpr int MAX_TABLE = 100;
// In seconds, added to a ticket's expiry: the three hours a game may last and one to spare.
constexpr int64_t TICKET_GRACE_SECONDS = 4 * 3600;
// A report's frame may be at most twice the game's speed past the ticket's
// issue, and this much more: nothing a genuine game sends comes near it.
constexpr int64_t REPORT_FRAMES_PER_SECOND = 2 * 60;
constexpr int64_t REPORT_SLACK_MS = 10000;
constexpr char TOO_MANY[] = "too many requests; try again in a minute";
constexpr char FORGED[] = "ticket forged or damaged";
constexpr char EXPIRED[] = "ticket expired";
constexpr char NO_POINTS[] = "a game without points makes no row";

// Text that is not UTF-8 (a row stored before its fields were checked) is
// shown with replacement characters rather than failing the whole answer.
std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json rowJson(const Row& row) {
    return {{"id", row.id},     {"name", row.name},       {"score", row.score},   {"level", row.level},
            {"date", row.date}, {"version", row.version}, {"sha256", row.sha256}, {"program", row.program}};
}

// The program a replay came from, as the table shows it.
std::string programName(const ReplayHeader& header) {
    switch (header.program) {
        case REPLAY_PROGRAM_GDI: return "gdi";
        case REPLAY_PROGRAM_DDRAW: return "ddraw";
        default: return "web";
    }
}

// Unpacked tapes held at once: each may take up to MAX_TAPE_BYTES.
class UnpackSlot {
public:
    // fetch_add gives the count before this claim, so test and claim are one step. With a limit of
    // 4 the holders see 0 to 3; a fifth sees 4, is not held and takes its claim back at once.
    UnpackSlot(std::atomic<int>& count, int limit) : count(count), taken(count.fetch_add(1) < limit) {
        if (!taken) count.fetch_sub(1);
    }
    ~UnpackSlot() {
        if (taken) count.fetch_sub(1);
    }
    bool held() const { return taken; }

private:
    std::atomic<int>& count;
    bool taken;
};

// The ETag of an answer: a hash of what it says, so every instance gives the same.
std::string bodyTag(const std::string& body) {
    Fnv1a hash;
    hash.bytes(body.data(), body.size());
    // Two quotes, 16 hex digits and the closing null take 19 of these bytes.
    char tag[21];
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hash.value));
    return tag;
}

std::string rowsText(const std::vector<Row>& rows) {
    json list = json::array();
    for (const Row& row : rows) list.push_back(rowJson(row));
    return jsonText(json{{"rows", list}});
}

// The text as a number within [low, high], or fallback when empty.
bool numberIn(const std::string& text, int64_t low, int64_t high, int64_t fallback, int64_t& value) {
    // The fallback is not held against low and high: rows() passes 0 with a low of 1, so it must
    // refuse empty parts itself.
    if (text.empty()) return value = fallback, true;
    // Twelve digits at most keep the sum below 10^12, far from overflowing int64_t.
    if (text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

bool isLowerHex(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Judged without the clock, so without the board's database: a flood of
// forged tickets costs it nothing.
bool signatureHolds(const std::string& key, const std::string& text, Ticket& ticket) {
    // An expired ticket passes here too: callers judge its expiry with a second checkTicket, given
    // the real time.
    return checkTicket(key, text, 0, ticket) != TicketCheck::forged;
}

// Undoes what refusal() built, for the log. It must not throw, since submit calls it outside
// guarded: a body that is no object with a string error gives an empty reason.
std::string reasonOf(const Answer& refusal) {
    const json body = json::parse(refusal.body, nullptr, false);
    return body.is_object() && body.contains("error") && body["error"].is_string() ? body["error"].get<std::string>()
                                                                                   : "";
}

void log(const std::string& line) { std::fprintf(stderr, "quarzo-board: %s\n", line.c_str()); }

bool reachableSinceIssue(int64_t frame, const Ticket& ticket, int64_t nowMs) {
    // Frame 12000 stands for 12000 * 1000 / 120 = 100000 ms, so with the slack it is accepted from
    // 90 s after the issue. Issue times are in seconds, nowMs in milliseconds.
    return frame * 1000 / REPORT_FRAMES_PER_SECOND <= nowMs - ticket.issued * 1000 + REPORT_SLACK_MS;
}

}  // namespace

Board::Clock databaseClock(Storage& storage) {
    return [&storage] { return storage.clockMs(); };
}

// Storage and verifier are kept by reference and must outlive the Board; the settings are copied.
Board::Board(Storage& storage, Verifier& verifier, const BoardSettings& settings, Clock clock)
    : storage(storage),
      verifier(verifier),
      settings(settings),
      limiter(storage, settings.key, settings.limits),
      clock(std::move(clock)),
      tableCache([&storage] { return storage.tableChanges(); }) {}

Answer Board::refusal(int status, const std::string& reason, int retryAfter) {
    return {status, jsonText(json{{"error", reason}}), "application/json", retryAfter};
}

// Every input fault is answered 400 where it is found; whatever else goes
// wrong is the board's own, and is logged.
Answer Board::guarded(const std::function<Answer()>& answer) {
    try {
        return answer();
    } catch (const DatabaseUnavailable& error) {
        // Caught before std::exception, its base, or a lost database would be answered 500 without
        // a Retry-After. The detail goes to the log, a fixed sentence to the client.
        log(std::string("database unavailable: ") + error.what());
        return refusal(503, "the board's database is unavailable", RETRY_DATABASE);
    } catch (const std::exception& error) {
        log(std::string("internal error: ") + error.what());
    } catch (...) {
        log("internal error");
    }
    return refusal(500, "the board failed; try again later");
}

bool Board::allowed(RequestKind kind, const std::string& address, int64_t now) {
    pruneNow(now);
    return limiter.allow(kind, address, now);
}

// Once a minute, by whichever instance comes first: old counts and the
// reports of tickets that have expired.
void Board::pruneNow(int64_t now) {
    int64_t last = prunedMinute.load();
    // The exchange lets one of several threads through a minute; the others go on with their
    // requests. The minute is claimed before the prune runs, so a prune that throws is not tried
    // again until the next.
    if (now / 60000 == last || !prunedMinute.compare_exchange_strong(last, now / 60000)) return;
    // With the default lifetime this is 6 + 4 + 1 hours, 39600000 ms. Reports must outlast the
    // ticket's grace, since ticketInPlay and the pace check still read them then.
    storage.prune(now, (settings.ticketLifetimeSeconds + TICKET_GRACE_SECONDS + 3600) * 1000);
}

Answer Board::issueTicket(const std::string& address) {
    return guarded([&] {
        const int64_t now = clock();
        if (!allowed(RequestKind::ticket, address, now)) return refusal(429, TOO_MANY, RETRY_RATE);
        const int64_t startWindowMs = static_cast<int64_t>(settings.pace.startWindow * 1000);
        if (!limiter.holdTicket(address, now, startWindowMs))
            return refusal(429, "too many tickets at once; try again in two minutes",
                           static_cast<int>(startWindowMs / 1000));
        Ticket ticket;
        // The leading :: picks the free function; without it the name would find this method.
        const std::string text = ::issueTicket(settings.key, now / 1000, settings.ticketLifetimeSeconds, ticket);
        return Answer{201, jsonText(json{{"ticket", text}, {"seed", ticket.seed}, {"expires", ticket.expires}})};
    });
}

Answer Board::progress(const std::string& body, const std::string& address) {
    return guarded([&] {
        // Parsed without exceptions: a broken body gives a value that is no object and is answered
        // 400, not 500.
        const json report = json::parse(body, nullptr, false);
        if (!report.is_object()) return refusal(400, "the report is not a JSON object");
        const auto ticketText = report.find("ticket");
        const auto frame = report.find("frame");
        const auto checkpoint = report.find("checkpoint");
        if (ticketText == report.end() || !ticketText->is_string() || frame == report.end() ||
            !frame->is_number_integer() || checkpoint == report.end() || !checkpoint->is_string())
            return refusal(400, "the report needs ticket, frame and checkpoint");
        const int64_t frameNumber = frame->get<int64_t>();
        // An integer past the int64_t range has turned negative in the conversion and fails the
        // first test.
        if (frameNumber <= 0 || frameNumber % CHECKPOINT_FRAMES != 0 || frameNumber > MAX_REPLAY_FRAMES)
            return refusal(400, "the frame is not a checkpoint frame");
        const std::string hash = checkpoint->get<std::string>();
        if (!isLowerHex(hash, 16)) return refusal(400, "the checkpoint is not 16 hex digits");

        Ticket ticket;
        // Refused before allowed(), so a forged ticket is not counted against the address.
        if (!signatureHolds(settings.key, ticketText->get<std::string>(), ticket)) return refusal(403, FORGED);
        const int64_t now = clock();
        const TicketCheck check = checkTicket(settings.key, ticketText->get<std::string>(), now / 1000, ticket);
        if (!allowed(RequestKind::progress, address, now)) return refusal(429, TOO_MANY, RETRY_RATE);
        if (Answer refused = ticketInPlay(check, ticket, now); refused.status != 0) return refused;
        if (!reachableSinceIssue(frameNumber, ticket, now)) return refusal(409, "progress reported ahead of time");
        // Sixteen hex digits fill exactly 64 bits, so strtoull cannot overflow. The time stored is
        // the board's own, not one the client claims, and the pace check is later given these
        // reports.
        storage.addReport(ticket.id, {frameNumber, now, std::strtoull(hash.c_str(), nullptr, 16)});
        return Answer{204, ""};
    });
}

// Every refusal is logged with its reason and, once the ticket's signature
// holds, its id: enough to follow one player's trouble, and never an address.
Answer Board::submit(const std::string& body, const std::string& address) {
    std::string ticketId;
    Answer answer = playSubmission(body, address, ticketId);
    if (answer.status >= 400)
        log("refused a submission (" + (ticketId.empty() ? std::string("no valid ticket") : "ticket " + ticketId) +
            "): " + reasonOf(answer));
    return answer;
}

Answer Board::playSubmission(const std::string& body, const std::string& address, std::string& ticketId) {
    return guarded([&] {
        if (body.size() > MAX_SUBMISSION_BYTES) return refusal(413, "request body too large");
        const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
        const std::string sha256 = sha256Hex(bytes, body.size());
        // Sent again: the row it made, whatever became of its ticket since.
        if (auto earlier = storage.rowByReplay(sha256)) return rowAnswer(200, *earlier);

        // Everything the header and the ticket can refuse is refused before the tape is unpacked,
        // and what needs no database before the database is asked anything more.
        PackedReplay packed;
        std::string reason;
        if (!readSubmissionHeader(bytes, body.size(), packed, reason)) return refusal(400, reason);
        Ticket ticket;
        if (!signatureHolds(settings.key, packed.header.ticket, ticket)) return refusal(403, FORGED);
        ticketId = ticket.id;
        // The header's own claim spares a playback here; playAndKeep tests the played-back score
        // again.
        if (packed.header.score == 0) return refusal(400, NO_POINTS);
        const int64_t now = clock();
        const TicketCheck check = checkTicket(settings.key, packed.header.ticket, now / 1000, ticket);
        if (!allowed(RequestKind::submission, address, now)) return refusal(429, TOO_MANY, RETRY_RATE);
        if (Answer refused = ticketInPlay(check, ticket, now); refused.status != 0) return refused;
        if (settings.timeCheck && !framesPossible(packed.header.frames, ticket.issued, now / 1000))
            return refusal(400, "more frames than the time since the ticket allows");
        if (packed.header.picturesHash != settings.picturesHash) return refusal(400, "recorded with other pictures");

        Submission submission;
        {
            // The slot lasts as long as this block, so it is free again before playAndKeep waits
            // for the verifier: it bounds unpacking, not playing.
            UnpackSlot slot(unpacking, settings.unpackLimit);
            if (!slot.held()) return refusal(503, "the board is busy; try again later", RETRY_BUSY);
            if (!unpackSubmission(packed, ticket.seed, submission, reason)) return refusal(400, reason);
            // The worker unpacks its own copy: only the facts are kept here.
            submission.replay.tape = {};
        }
        return playAndKeep(submission, ticket, body, sha256);
    });
}

// A ticket's answer when a game's report or replay cannot use it; status 0
// when it can. A game that began before its ticket expired (its first report
// arrived in time) goes on, and may be sent, for a while after: a game lasts
// three hours at most.
Answer Board::ticketInPlay(TicketCheck check, const Ticket& ticket, int64_t now) {
    if (check == TicketCheck::expired) {
        // With the defaults, a ticket issued at 12:00 expires at 18:00. A game whose first report
        // came before 18:00 may go on using it until 22:00; from then on it is refused whatever
        // was reported.
        if (now / 1000 >= ticket.expires + TICKET_GRACE_SECONDS) return refusal(409, EXPIRED);
        // No report, or a first one at or after the expiry, means no game was under way in time.
        // progress() asks here before it stores, so a late report cannot serve as its own first.
        const auto first = storage.firstReportMs(ticket.id);
        if (!first || *first >= ticket.expires * 1000) return refusal(409, EXPIRED);
    }
    // Spares a playback for a used ticket; submissions that race past this point are settled by
    // insertRun.
    if (storage.ticketSpent(ticket.id)) return refusal(409, "ticket already used");
    // An Answer is 200 unless told otherwise, so the 0 that callers test for has to be given.
    return Answer{0, ""};
}

Answer Board::playAndKeep(const Submission& submission, const Ticket& ticket, const std::string& body,
                          const std::string& sha256) {
    const ReplayHeader& header = submission.replay.header;
    auto queued = verifier.enqueue(std::vector<uint8_t>(body.begin(), body.end()), header.frames);
    if (!queued) return refusal(503, "the board is busy; try again later", RETRY_BUSY);
    // Blocks the calling thread until the verdict is in. Its result and time are read further
    // down, once the kind is known to be played.
    const Verdict verdict = queued->get();
    switch (verdict.kind) {
        // These three are laid to the replay and answered 400; the next three are the board's own
        // trouble, answered 503 so that the client may send again. They return before insertRun,
        // so no row is made.
        case Verdict::unreadable: return refusal(400, verdict.reason);
        case Verdict::crashed: return refusal(400, "its playback crashed");
        case Verdict::tooLong: return refusal(400, "its playback took too long");
        case Verdict::stalled:
        case Verdict::killed:
        case Verdict::failed:
            return refusal(503, "the board could not play the replay now; try again later", RETRY_BUSY);
        case Verdict::played: break;
    }
    const PlaybackResult& played = verdict.result;
    if (!played.matched)
        return refusal(
            400, "the replay does not play back: it differs from frame " + std::to_string(played.firstDifference));
    // The played-back score decides, whatever the header claimed.
    if (played.score == 0) return refusal(400, NO_POINTS);
    if (played.score != header.score) return refusal(400, "the score in the replay is not the score played back");
    if (played.level != header.level) return refusal(400, "the level in the replay is not the level played back");
    if (settings.timeCheck) {
        // An empty reason is a pass.
        const std::string reason =
            checkPace(storage.reports(ticket.id), submission.facts, verdict.time, settings.pace, ticket.issued * 1000);
        if (!reason.empty()) return refusal(400, reason);
    } else {
        log("TIME CHECK OFF: the pace of this submission was not checked");
    }

    // The id starts at 0, and insertRun is relied on to fill row in: the log and the answers below
    // read it afterwards. The date is read anew, since the playback took time.
    Row row{0,      header.name,        played.score, played.level, clock() / 1000, header.programVersion,
            sha256, programName(header)};
    const std::string game = gameKey(submission.facts, verdict.time.playEndFrame);
    // Has the last word on replay, ticket and game, since another request may have stored the same
    // one during the playback.
    switch (storage.insertRun(ticket.id, row, game, std::vector<uint8_t>(body.begin(), body.end()))) {
        case Insertion::made:
            tableCache.changed();
            log("row " + std::to_string(row.id) + ": score " + std::to_string(row.score));
            return rowAnswer(201, row);
        case Insertion::sameReplay: return rowAnswer(200, row);
        case Insertion::ticketSpent: return refusal(409, "ticket already used");
        case Insertion::sameGame: return refusal(409, "this game is on the table already, sent under another ticket");
    }
    return refusal(500, "internal error");
}

// A row as a submission's answer: where it stands on the table too.
Answer Board::rowAnswer(int status, const Row& row) {
    if (row.hidden) return refusal(410, "this game's row was taken off the table");
    const Standing standing = storage.standing(row);
    json answer = rowJson(row);
    answer["place"] = standing.place;
    answer["of"] = standing.of;
    return Answer{status, jsonText(answer)};
}

Answer Board::table(const std::string& limitText, const std::string& offsetText, const std::string& periodText,
                    const std::string& ifNoneMatch) {
    return guarded([&] {
        int64_t limit = 0, offset = 0;
        // Empty texts give 100 rows from 0. Both upper bounds fit an int, so the casts below lose
        // nothing.
        if (!numberIn(limitText, 1, MAX_TABLE, MAX_TABLE, limit) || !numberIn(offsetText, 0, 1000000000, 0, offset))
            return refusal(400, "limit is 1 to 100 and offset a number from 0");
        Period period = Period::all;
        if (!periodText.empty() && !readPeriod(periodText, period)) return refusal(400, "period is today, week or all");
        const int rows = static_cast<int>(limit), from = static_cast<int>(offset);
        const int64_t since = periodStart(period, clock() / 1000);
        Answer answer{200,
                      tableCache.answer(rows, from, since, [&] { return rowsText(storage.table(rows, from, since)); })};
        answer.etag = bodyTag(answer.body);
        // The whole string must match, quotes included; the 304 keeps its tag.
        if (ifNoneMatch == answer.etag) answer.status = 304, answer.body.clear();
        return answer;
    });
}

Answer Board::rows(const std::string& idsText) {
    return guarded([&] {
        std::vector<int64_t> ids;
        std::string part;
        // Goes one step past the last character, where the end counts as a comma: "3,17" stores 3
        // at index 1 and 17 at index 4. Empty text, a doubled comma or a trailing one leaves an
        // empty part and is refused.
        for (size_t i = 0; i <= idsText.size(); ++i) {
            if (i < idsText.size() && idsText[i] != ',') {
                part += idsText[i];
                continue;
            }
            int64_t id = 0;
            // The size is tested before the push: the hundredth number goes in, the next is
            // refused.
            if (part.empty() || !numberIn(part, 1, 999999999999, 0, id) || ids.size() == MAX_ROW_IDS)
                return refusal(400, "ids is a list of at most 100 row numbers");
            ids.push_back(id);
            part.clear();
        }
        return Answer{200, rowsText(storage.rows(ids))};
    });
}

Answer Board::replay(const std::string& sha256) {
    return guarded([&] {
        if (!isLowerHex(sha256, 64)) return refusal(400, "not a SHA-256 in lower-case hex");
        auto bytes = storage.replay(sha256);
        if (!bytes) return refusal(404, "no such replay");
        // The stored bytes go out as they are, not as JSON; a std::string may hold null bytes.
        return Answer{200, std::string(bytes->begin(), bytes->end()), "application/octet-stream"};
    });
}
