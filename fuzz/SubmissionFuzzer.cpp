// Feeds arbitrary bytes to the board as a submitted replay: reading it must
// give a reason or a replay whose facts hold together and stay within what
// its header claims, and the ticket and time checks must take whatever it
// carries.

#include "board/Names.h"
#include "board/Pace.h"
#include "board/Submission.h"
#include "board/Tickets.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PackedReplay packed;
    Submission submission;
    std::string error;
    if (!readSubmissionHeader(data, size, packed, error) || !unpackSubmission(packed, 12345, submission, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const ReplayHeader& header = submission.replay.header;
    if (header.ticket.empty() || !header.finished || !typableName(header.name)) __builtin_trap();
    if (submission.replay.tape.size() > tapeLimit(header.frames)) __builtin_trap();
    const TapeFacts& facts = submission.facts;
    if (facts.frames > int64_t{header.frames} || facts.checkpoints.size() > header.frames / CHECKPOINT_FRAMES)
        __builtin_trap();
    std::vector<ProgressReport> reports;
    PlaybackTime time;
    int64_t last = 0;
    for (const TapeCheckpoint& checkpoint : facts.checkpoints) {
        if (checkpoint.frame <= last || checkpoint.frame > facts.frames) __builtin_trap();
        last = checkpoint.frame;
        reports.push_back({checkpoint.frame, checkpoint.frame * 1000 / 60, checkpoint.hash});
        time.checkpoints.push_back({checkpoint.frame, checkpoint.seconds, checkpoint.seconds});
        if (facts.checkpointAt(checkpoint.frame) == nullptr) __builtin_trap();
    }
    time.played = time.credited = facts.seconds;
    time.playEndFrame = facts.frames;
    checkPace(reports, facts, time, PaceRules{}, 0);
    Ticket ticket;
    if (checkTicket(std::string(32, 'k'), header.ticket, 0, ticket) == TicketCheck::valid && ticket.id.size() != 32)
        __builtin_trap();
    return 0;
}
