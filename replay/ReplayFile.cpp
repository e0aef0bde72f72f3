/*
 * Turns a replay whose tape is already packed into file bytes and back. Encoding builds the header
 * in its own buffer first, because its length goes in front of it. Decoding checks the magic and
 * the version, reads the header through a reader that ends where the header does, and takes what
 * is left as the packed tape. The two header functions must go through the same fields in the same
 * order and widths, as nothing in the bytes tells one field from the next.
 */
#include "replay/ReplayFile.h"

#include <cstring>

namespace {

class Writer {
public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    // Writes the low size bytes, lowest first. Shifting instead of copying memory keeps the result
    // the same on any machine: 0x0102 in 2 bytes becomes 02 01.
    void number(uint64_t value, int size) {
        for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void text(const std::string& value, int lengthSize) {
        number(value.size(), lengthSize);
        bytes(value.data(), value.size());
    }
    std::vector<uint8_t> out;
};

// Reads in place, without copying the data, so the buffer must outlive it. The position never
// passes the size, so size - position cannot wrap in the checks below.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool number(uint64_t& value, int width) {
        if (size - position < static_cast<size_t>(width)) return false;
        value = 0;
        for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(data[position++]) << (8 * i);
        return true;
    }
    // The width comes from the field's type, so changing a type in ReplayHeader changes how many
    // bytes are read here. The cast brings back the sign: a score of -1 is stored as FF FF FF FF
    // and read as -1.
    template <typename T>
    bool field(T& value) {
        uint64_t bits = 0;
        if (!number(bits, sizeof(T))) return false;
        value = static_cast<T>(bits);
        return true;
    }
    // The length is held against both the limit and the bytes left before the text is copied.
    bool text(std::string& value, int lengthSize, size_t maxLength) {
        uint64_t length = 0;
        if (!number(length, lengthSize) || length > maxLength || size - position < length) return false;
        value.assign(reinterpret_cast<const char*>(data + position), length);
        position += length;
        return true;
    }
    const uint8_t* rest() const { return data + position; }
    size_t remaining() const { return size - position; }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

bool fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

std::vector<uint8_t> encodeHeader(const ReplayHeader& h) {
    Writer w;
    w.text(h.programVersion, 1);
    w.number(h.rules, 1);
    if (h.formatVersion >= 2) w.number(h.program, 1);
    w.number(h.picturesHash, 8);
    w.number(h.finished ? 1 : 0, 1);
    w.text(h.name, 1);
    w.number(static_cast<uint32_t>(h.score), 4);
    w.number(static_cast<uint32_t>(h.level), 4);
    w.number(h.frames, 4);
    w.number(static_cast<uint64_t>(h.counterFrequency), 8);
    w.number(static_cast<uint64_t>(h.startCounter), 8);
    w.text(h.ticket, 2);
    return w.out;
}

bool decodeHeader(Reader& r, ReplayHeader& h, std::string& error) {
    uint8_t flags = 0;
    // A version-1 header has no program byte, so this value stays; from version 2 the byte read
    // below replaces it.
    h.program = REPLAY_PROGRAM_WEB;
    if (!r.text(h.programVersion, 1, MAX_VERSION_BYTES) || !r.field(h.rules) ||
        (h.formatVersion >= 2 && !r.field(h.program)) || !r.field(h.picturesHash) || !r.field(flags) ||
        !r.text(h.name, 1, MAX_NAME_BYTES) || !r.field(h.score) || !r.field(h.level) || !r.field(h.frames) ||
        !r.field(h.counterFrequency) || !r.field(h.startCounter) || !r.text(h.ticket, 2, MAX_TICKET_BYTES))
        return fail(error, "the header is cut short or a field is too long");
    // The gdi rules came with version 2, so a version-1 header that names them is refused.
    const uint8_t lastRules = h.formatVersion >= 2 ? REPLAY_RULES_GDI : REPLAY_RULES_DDRAW;
    if (h.rules < REPLAY_RULES_DDRAW || h.rules > lastRules) return fail(error, "rules this program does not know");
    if (h.program < REPLAY_PROGRAM_DDRAW || h.program > REPLAY_PROGRAM_WEB)
        return fail(error, "a program this program does not know");
    if (flags > 1) return fail(error, "unknown flags");
    h.finished = flags == 1;
    if (h.frames > MAX_REPLAY_FRAMES) return fail(error, "more frames than a game can have");
    if (h.counterFrequency < 0) return fail(error, "a negative counter frequency");
    return true;
}

}  // namespace

std::vector<uint8_t> encodeReplayFile(const PackedReplay& replay) {
    const std::vector<uint8_t> header = encodeHeader(replay.header);
    Writer w;
    w.bytes(REPLAY_MAGIC, sizeof REPLAY_MAGIC);
    w.number(replay.header.formatVersion, 2);
    w.number(header.size(), 4);
    w.bytes(header.data(), header.size());
    w.number(replay.tapeSize, 4);
    w.bytes(replay.packedTape.data(), replay.packedTape.size());
    return w.out;
}

// On false the replay may already be partly filled in, so its contents count only after true.
bool decodeReplayFile(const uint8_t* data, size_t size, PackedReplay& replay, std::string& error) {
    if (size < sizeof REPLAY_MAGIC || std::memcmp(data, REPLAY_MAGIC, sizeof REPLAY_MAGIC) != 0)
        return fail(error, "not a replay file");
    Reader r(data + sizeof REPLAY_MAGIC, size - sizeof REPLAY_MAGIC);
    uint16_t version = 0;
    uint32_t headerSize = 0;
    if (!r.field(version)) return fail(error, "cut short");
    if (version < REPLAY_OLDEST_FORMAT_VERSION || version > REPLAY_FORMAT_VERSION)
        return fail(error, "a replay format version this program does not read");
    // Must be set before the header is decoded: decodeHeader looks here to know whether a program
    // byte follows the rules.
    replay.header.formatVersion = version;
    if (!r.field(headerSize) || headerSize > r.remaining()) return fail(error, "cut short");
    Reader headerReader(r.rest(), headerSize);
    if (!decodeHeader(headerReader, replay.header, error)) return false;
    if (headerReader.remaining() != 0) return fail(error, "the header is longer than its fields");
    Reader tail(r.rest() + headerSize, r.remaining() - headerSize);
    if (!tail.field(replay.tapeSize)) return fail(error, "cut short");
    if (replay.tapeSize > MAX_TAPE_BYTES) return fail(error, "the tape is larger than a game can fill");
    replay.packedTape.assign(tail.rest(), tail.rest() + tail.remaining());
    return true;
}
