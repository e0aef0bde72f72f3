/*
 * Checks a sent replay file in two stages, the cheaper first. readSubmissionHeader decodes the
 * file and refuses what its header alone rules out; unpackSubmission then unpacks the tape and
 * compares what it shows with the seed given. framesPossible stands apart and weighs the frame
 * count against the time since the ticket was issued. The two stages return false with the reason
 * in error.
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
constexpr size_t MAX_PROGRAM_VERSION = 16;

// What a program writes as its version: digits and dots, a digit first.
bool programVersionText(const std::string& version) {
    if (version.empty() || version.size() > MAX_PROGRAM_VERSION || version[0] < '0' || version[0] > '9') return false;
    for (char c : version)
        if (c != '.' && (c < '0' || c > '9')) return false;
    return true;
}

// The page plays by the ddraw program's rules; gdi by its own.
bool programPlaysByRules(uint8_t program, uint8_t rules) {
    return rules == (program == REPLAY_PROGRAM_GDI ? REPLAY_RULES_GDI : REPLAY_RULES_DDRAW);
}

}  // namespace

bool readSubmissionHeader(const uint8_t* data, size_t size, PackedReplay& packed, std::string& error) {
    if (size > MAX_SUBMISSION_BYTES) return error = "request body too large", false;
    if (!decodeReplayFile(data, size, packed, error)) return false;
    const ReplayHeader& header = packed.header;
    if (header.ticket.empty()) return error = "no ticket in the replay", false;
    if (!header.finished) return error = "the game was not finished", false;
    if (!typableName(header.name)) return error = "the name has characters the game cannot type", false;
    if (!programVersionText(header.programVersion)) return error = "the program version is not a version", false;
    if (!programPlaysByRules(header.program, header.rules))
        return error = "the program does not play by the replay's rules", false;
    // Compared before unpackSubmission unpacks anything, so an oversized tape costs no unpacking.
    if (packed.tapeSize > tapeLimit(header.frames)) return error = "the tape is larger than its frames can fill", false;
    return true;
}

uint32_t tapeLimit(uint32_t frames) {
    // Counted in 64 bits, since 2^26 frames times 64 already passes 32. A tape of 1000 frames may
    // have 64000 + 1048576 = 1112576 bytes, or MAX_TAPE_BYTES if that is less.
    const uint64_t limit = uint64_t{frames} * TAPE_BYTES_PER_FRAME + TAPE_BYTES_FOR_WAITS;
    return static_cast<uint32_t>(std::min<uint64_t>(limit, MAX_TAPE_BYTES));
}

bool framesPossible(uint32_t frames, int64_t issuedSeconds, int64_t nowSeconds) {
    // A ticket issued later than now counts as no time passed, which leaves only the margin of 600
    // frames.
    const int64_t elapsed = std::max<int64_t>(0, nowSeconds - issuedSeconds);
    // Allows a tenth over 60 frames a second: 100 seconds give 6600, plus 600 makes 7200.
    // Multiplying before dividing matters, as 11 / 10 alone would be 1.
    return int64_t{frames} <= elapsed * FRAMES_PER_SECOND * 11 / 10 + FRAMES_MARGIN;
}

bool unpackSubmission(const PackedReplay& packed, int32_t seed, Submission& submission, std::string& error) {
    if (!unpackReplay(packed, submission.replay, error)) return false;
    submission.facts = readTapeFacts(submission.replay, seed);
    // Tested before the calendar, so that a broken tape is reported as damage and not as a wrong
    // seed.
    if (submission.facts.broken) return error = "damaged tape", false;
    if (!submission.facts.calendarRead || !submission.facts.calendarFollowsClock)
        return error = "the game's calendar does not follow the ticket's seed and the game's clock", false;
    return true;
}
