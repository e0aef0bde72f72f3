/*
 * Turns a replay into file bytes and back: zlib handles the tape here, while encodeReplayFile()
 * and decodeReplayFile() handle the layout around it. The unpacked size travels beside the packed
 * tape, because unpacking needs it.
 */
#include "replay/PackedFile.h"

#include <zlib.h>

std::vector<uint8_t> writeReplay(const Replay& replay) {
    PackedReplay packed{replay.header, static_cast<uint32_t>(replay.tape.size()), {}};
    // compressBound gives the worst case, so the output fits even when the tape does not shrink;
    // the second resize cuts it to what was written.
    uLongf packedSize = compressBound(static_cast<uLong>(replay.tape.size()));
    packed.packedTape.resize(packedSize);
    compress2(packed.packedTape.data(), &packedSize, replay.tape.data(), static_cast<uLong>(replay.tape.size()),
              Z_BEST_COMPRESSION);
    packed.packedTape.resize(packedSize);
    return encodeReplayFile(packed);
}

bool readReplay(const uint8_t* data, size_t size, Replay& replay, std::string& error) {
    PackedReplay packed;
    return decodeReplayFile(data, size, packed, error) && unpackReplay(packed, replay, error);
}

bool unpackReplay(const PackedReplay& packed, Replay& replay, std::string& error) {
    replay.header = packed.header;
    // The declared size bounds the output: a stream that unpacks to more is refused, not followed.
    replay.tape.assign(packed.tapeSize, 0);
    uLongf unpackedSize = packed.tapeSize;
    // uncompress2 writes back how much input it used, so bytes left over after the stream are
    // refused too.
    uLong consumed = static_cast<uLong>(packed.packedTape.size());
    const int result = uncompress2(replay.tape.data(), &unpackedSize, packed.packedTape.data(), &consumed);
    if (result != Z_OK || unpackedSize != packed.tapeSize || consumed != packed.packedTape.size()) {
        error = "the tape cannot be unpacked to its declared size";
        return false;
    }
    return true;
}
