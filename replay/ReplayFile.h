#pragma once

// The replay file: a short header anyone can read, then the tape packed as a
// zlib stream. The byte layout is documented in docs/replay-format.md; every
// number is little-endian. A reader refuses a format version it does not know.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char REPLAY_MAGIC[4] = {'Q', 'Z', 'R', 'P'};
// Version 2 added the gdi rules, the program byte and the readings in columns;
// version 1 files are still read.
constexpr uint16_t REPLAY_FORMAT_VERSION = 2;
constexpr uint16_t REPLAY_OLDEST_FORMAT_VERSION = 1;
// The rules a tape was played by: the ddraw program's (the calendar second
// counts the level time; the page's too) or the gdi program's (the level
// timer's ticks are on the tape).
constexpr uint8_t REPLAY_RULES_DDRAW = 1;
constexpr uint8_t REPLAY_RULES_GDI = 2;
// The program that recorded it; a version-1 file was recorded by the page.
constexpr uint8_t REPLAY_PROGRAM_DDRAW = 1;
constexpr uint8_t REPLAY_PROGRAM_GDI = 2;
constexpr uint8_t REPLAY_PROGRAM_WEB = 3;

// Bounds that keep a hostile file from costing more than a real game can:
// three hours of frames, and the raw tape such a game could fill.
constexpr uint32_t MAX_REPLAY_FRAMES = 60 * 60 * 60 * 3;
constexpr uint32_t MAX_TAPE_BYTES = 32u << 20;
constexpr size_t MAX_NAME_BYTES = 25;
constexpr size_t MAX_TICKET_BYTES = 1024;
constexpr size_t MAX_VERSION_BYTES = 32;

struct ReplayHeader {
    uint16_t formatVersion = REPLAY_FORMAT_VERSION;  // also the layout of the tape
    std::string programVersion;
    uint8_t rules = REPLAY_RULES_DDRAW;
    uint8_t program = REPLAY_PROGRAM_WEB;
    uint64_t picturesHash = 0;
    bool finished = false;  // the game reached its end; else the recording stopped first
    std::string name;       // as entered; empty when the score made no row
    int32_t score = 0;
    int32_t level = 0;
    uint32_t frames = 0;  // frame steps on the tape, the one that started the game first
    // The frame timer as the game started: counts per second of the
    // performance counter (0 where the millisecond clock stood in), and its
    // last reading.
    int64_t counterFrequency = 0;
    int64_t startCounter = 0;
    std::string ticket;  // the world table's ticket the game ran under; empty for none
};

// The file's parts with the tape still packed.
struct PackedReplay {
    ReplayHeader header;
    uint32_t tapeSize = 0;  // the tape's size unpacked
    std::vector<uint8_t> packedTape;
};

std::vector<uint8_t> encodeReplayFile(const PackedReplay& replay);
// False with the reason for a file that is not a replay this program reads.
bool decodeReplayFile(const uint8_t* data, size_t size, PackedReplay& replay, std::string& error);

// A replay with its tape unpacked: what recording makes and playback reads.
struct Replay {
    ReplayHeader header;
    std::vector<uint8_t> tape;
};

// No replay file is larger: a three-hour game packs to far less.
constexpr uint64_t MAX_REPLAY_FILE_BYTES = 8u << 20;
