/*
 * Turns the board's JSON bodies and statuses into range-checked values, and those into the lines
 * shown to the player. readTicket and readTableRows parse into locals and assign their output
 * last, so a bad body leaves the caller's old value whole. A submission's answer is first worded
 * by outcomeLine; sentLine words it again from a table read later. No state is kept between calls.
 */
#include "shell/win32/board/Answers.h"

#include "shell/win32/board/Json.h"

namespace {

constexpr size_t MAX_TICKET_BYTES = 1024;
// Below 2^30, so the cast to int32_t in readTicket loses nothing.
constexpr int64_t SEED_LIMIT = int64_t{1} << 30;
constexpr size_t MAX_REASON_BYTES = 200;
constexpr uint64_t EXPIRY_RANGE_SECONDS = 2 * 24 * 3600;

bool fitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Unsigned, the distance between any two 64-bit numbers is exact.
uint64_t distance(int64_t a, int64_t b) {
    // Unsigned wrap-around cancels out: for 5 and -3, 5 - (2^64 - 3) gives 8. A signed a - b could
    // overflow, as expires can be any 64-bit number.
    return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                  : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

}  // namespace

bool readTicket(const std::string& body, int64_t now, BoardTicket& ticket) {
    JsonValue answer;
    int64_t seed = 0;
    int64_t expires = 0;
    std::string text;
    if (!parseJson(body, answer) || !answer.stringMember("ticket", text) || !answer.integerMember("seed", seed) ||
        !answer.integerMember("expires", expires))
        return false;
    // The distance counts both ways: with now at 1000000, expiries from 827200 to 1172800 pass, so
    // one already past can too.
    if (text.empty() || text.size() > MAX_TICKET_BYTES || seed < 0 || seed >= SEED_LIMIT ||
        distance(expires, now) > EXPIRY_RANGE_SECONDS)
        return false;
    for (const char c : text)
        // It goes into the replay's header and the reports' JSON as it stands.
        if (c < 0x21 || c > 0x7E || c == '"' || c == '\\') return false;
    ticket = {text, static_cast<int32_t>(seed), expires};
    return true;
}

bool readTableRows(const std::string& body, std::vector<WorldTableRow>& rows) {
    JsonValue answer;
    if (!parseJson(body, answer)) return false;
    const JsonValue* list = answer.member("rows");
    if (!list || list->kind != JsonValue::Kind::array) return false;
    std::vector<WorldTableRow> read;
    for (const JsonValue& item : list->items) {
        WorldTableRow row;
        int64_t score = 0;
        int64_t level = 0;
        // A row without an id is still listed; the client looks up only non-zero ids, so 0 matches
        // no sent file.
        if (!item.integerMember("id", row.id)) row.id = 0;
        if (!item.stringMember("name", row.name) || !item.integerMember("score", score) ||
            !item.integerMember("level", level) || !fitsInt32(score) || !fitsInt32(level))
            return false;
        row.score = static_cast<int32_t>(score);
        row.level = static_cast<int32_t>(level);
        read.push_back(std::move(row));
    }
    // Reached only when every row was read: one bad row rejects the whole table.
    rows = std::move(read);
    return true;
}

SubmissionAnswer readSubmissionAnswer(int status, const std::string& body) {
    SubmissionAnswer answer;
    JsonValue json;
    const bool readable = parseJson(body, json);
    if (status == 200 || status == 201) {
        answer.verdict = Verdict::sent;
        int64_t score = 0;
        // id and score hold together or not at all. id may be filled before score fails, so the
        // else branch clears it, and the client then skips the lookup by id.
        if (readable && json.integerMember("id", answer.id) && json.integerMember("score", score) && fitsInt32(score))
            answer.score = static_cast<int32_t>(score);
        else
            answer.id = 0;
        // Place 3 of 2 fails this test and both become 0, which outcomeLine shows as a plain
        // "sent".
        if (readable && json.integerMember("place", answer.place) && json.integerMember("of", answer.of) &&
            answer.place >= 1 && answer.place <= answer.of)
            return answer;
        answer.place = answer.of = 0;
        return answer;
    }
    // No answer, 429, 5xx and anything no board should say: the file waits.
    if (status < 400 || status == 429 || status >= 500) return answer;
    // Left here are 400 to 499 except 429. The verdict is final: the client deletes its kept file
    // on it.
    answer.verdict = Verdict::refused;
    if (!readable || !json.stringMember("error", answer.reason) || answer.reason.empty())
        answer.reason = "the board answered " + std::to_string(status);
    if (answer.reason.size() > MAX_REASON_BYTES) answer.reason.resize(MAX_REASON_BYTES);
    return answer;
}

std::string outcomeLine(const SubmissionAnswer& answer) {
    switch (answer.verdict) {
        case Verdict::sent:
            if (answer.place == 0) return "sent";
            return "sent: place " + std::to_string(answer.place) + " of " + std::to_string(answer.of);
        case Verdict::later: return "waiting for the network";
        case Verdict::refused: return "refused: " + answer.reason;
    }
    return "";
}

std::string sentLine(const SubmissionAnswer& answer, const std::vector<WorldTableRow>& rows, size_t limit,
                     const std::string& before) {
    for (size_t at = 0; at < rows.size(); ++at) {
        if (rows[at].id != answer.id) continue;
        const std::string place = "sent: place " + std::to_string(at + 1);
        // Fewer rows than limit means the whole table was read, so its size is the total. With
        // limit 100, index 4 of 40 rows gives "place 5 of 40"; of 100 rows, just "place 5", since
        // more may follow.
        return rows.size() < limit ? place + " of " + std::to_string(rows.size()) : place;
    }
    if (rows.size() < limit) return before;
    // A full list without the row only shows that it ranks lower, so the score from the board's
    // answer is given instead of a place.
    return "sent: " + std::to_string(answer.score) + " points, below the top " + std::to_string(limit);
}
