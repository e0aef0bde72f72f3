#include "board/Submission.h"

#include "board/Names.h"
#include "replay/PackedFile.h"

bool readSubmission(const uint8_t* data, size_t size, Submission& submission, std::string& error) {
    if (size > MAX_SUBMISSION_BYTES) return error = "request body too large", false;
    if (!readReplay(data, size, submission.replay, error)) return false;
    const ReplayHeader& header = submission.replay.header;
    if (header.ticket.empty()) return error = "no ticket in the replay", false;
    if (!header.finished) return error = "the game was not finished", false;
    if (!typableName(header.name)) return error = "the name has characters the game cannot type", false;
    submission.facts = readTapeFacts(submission.replay);
    if (submission.facts.broken) return error = "damaged tape", false;
    if (!submission.facts.firstCalendar) return error = "the game did not start from the ticket's seed", false;
    return true;
}

bool startsFromSeed(const TapeFacts& facts, int32_t seed) {
    if (!facts.firstCalendar) return false;
    const int64_t first = *facts.firstCalendar;
    return first >= seed && first <= int64_t{seed} + 2;
}
