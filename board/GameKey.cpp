/*
 * Packs each confirmed checkpoint into 16 bytes, frame then hash, and digests them in tape order.
 */
#include "board/GameKey.h"

#include "board/Crypto.h"

#include <vector>

namespace {

void appendLittleEndian(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::string gameKey(const TapeFacts& tape, int64_t playEndFrame) {
    std::vector<uint8_t> confirmed;
    for (const TapeCheckpoint& checkpoint : tape.checkpoints) {
        // Stopping here relies on checkpoints in frame order; one at playEndFrame itself still
        // counts.
        if (checkpoint.frame > playEndFrame) break;
        appendLittleEndian(confirmed, static_cast<uint64_t>(checkpoint.frame));
        appendLittleEndian(confirmed, checkpoint.hash);
    }
    return confirmed.empty() ? "" : sha256Hex(confirmed.data(), confirmed.size());
}
