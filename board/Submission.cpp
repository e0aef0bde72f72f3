/*
 * Checks a submitted replay in two stages, cheapest first, and gives the reason for a refusal in
 * error. readSubmissionHeader decodes the file and bounds the tape size by the claimed frames;
 * unpackSubmission then relies on that bound when it unpacks the tape and reads its facts.
 * framesPossible stands apart, as it needs the ticket's issue time.
 */
#include "board/Submission.h"

#include "board/Names.h"
#include "replay/PackedFile.h"

#include <algorithm>

namespace {

constexpr uint32_t TAPE_BYTES_PER_FRAME = 64;
constexpr uint32_t TAPE_BYTES_FOR_WAITS = 1u << 20;
constexpr int64_t FRAMES_PER_SECOND = 60;
constexpr int64_t FRAMES_MARGIN = 600;

}  // namespace

bool readSubmissionHeader(const uint8_t* data, size_t size, PackedReplay& packed, std::string& error) {
    // The comma expression stores the reason and then returns false; the later refusals do the
    // same.
    if (size > MAX_SUBMISSION_BYTES) return error = "request body too large", false;
    if (!decodeReplayFile(data, size, packed, error)) return false;
    const ReplayHeader& header = packed.header;
    if (header.ticket.empty()) return error = "no ticket in the replay", false;
    if (!header.finished) return error = "the game was not finished", false;
    if (!typableName(header.name)) return error = "the name has characters the game cannot type", false;
    if (packed.tapeSize > tapeLimit(header.frames)) return error = "the tape is larger than its frames can fill", false;
    return true;
}

uint32_t tapeLimit(uint32_t frames) {
    // The product is taken in 64 bits because it would wrap in 32 from 67108864 frames on. For
    // 36000 frames the limit is 2304000 + 1048576 = 3352576 bytes, unless MAX_TAPE_BYTES is lower.
    const uint64_t limit = uint64_t{frames} * TAPE_BYTES_PER_FRAME + TAPE_BYTES_FOR_WAITS;
    return static_cast<uint32_t>(std::min<uint64_t>(limit, MAX_TAPE_BYTES));
}

bool framesPossible(uint32_t frames, int64_t issuedSeconds, int64_t nowSeconds) {
    // A ticket issued ahead of this clock counts as just issued, which leaves the margin of 600
    // frames. After 100 seconds the bound is 6000 plus a tenth, plus 600: 7200 frames.
    const int64_t elapsed = std::max<int64_t>(0, nowSeconds - issuedSeconds);
    return int64_t{frames} <= elapsed * FRAMES_PER_SECOND * 11 / 10 + FRAMES_MARGIN;
}

bool unpackSubmission(const PackedReplay& packed, int32_t seed, Submission& submission, std::string& error) {
    if (!unpackReplay(packed, submission.replay, error)) return false;
    submission.facts = readTapeFacts(submission.replay, seed);
    if (submission.facts.broken) return error = "damaged tape", false;
    // Both flags are needed: calendarFollowsClock starts out true, so a tape with no calendar
    // reading would pass on it alone.
    if (!submission.facts.calendarRead || !submission.facts.calendarFollowsClock)
        return error = "the game's calendar does not follow the ticket's seed and the game's clock", false;
    return true;
}
