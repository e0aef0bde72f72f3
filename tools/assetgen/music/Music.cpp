/*
 * Turns the song's score into an XM module in memory, then encodes and writes it. Instruments come
 * first because the notation needs their numbers, then the tracks are parsed into patterns, and
 * last the playing order is resolved from pattern names to indices. A fault at any of these steps
 * stops the work before the output file is opened, so an existing file is left alone.
 */
#include "tools/assetgen/music/Music.h"

#include <cstdio>

#include "tools/assetgen/music/Instruments.h"
#include "tools/assetgen/music/Notation.h"
#include "tools/assetgen/music/Song.h"

namespace {

// Parses one channel at a time but stores row by row: the cell for row r and channel ch is at r *
// SONG_CHANNELS + ch.
bool buildPattern(const PatternScore& score, const Notation& notation, int rows, XmPattern& pattern,
                  std::string& error) {
    pattern.rows = rows;
    pattern.cells.assign(static_cast<size_t>(rows) * SONG_CHANNELS, XmCell{});
    for (int ch = 0; ch < SONG_CHANNELS; ++ch) {
        std::vector<XmCell> track;
        const std::string where = "pattern " + score.name + ", channel " + std::to_string(ch + 1) + ": ";
        if (!parseTrack(score.tracks[ch], notation, track, error)) {
            // The parser knows only the faulty item, so the pattern and channel are put in front
            // of its message here.
            error = where + error;
            return false;
        }
        // A short track would be read past its end below and a long one would lose rows, so the
        // length must match exactly.
        if (static_cast<int>(track.size()) != rows) {
            error = where + std::to_string(track.size()) + " rows instead of " + std::to_string(rows);
            return false;
        }
        for (int r = 0; r < rows; ++r) pattern.cells[static_cast<size_t>(r) * SONG_CHANNELS + ch] = track[r];
    }
    return true;
}

// The first match wins if two patterns share a name.
int patternIndex(const Score& score, const std::string& name) {
    for (size_t i = 0; i < score.patterns.size(); ++i) {
        if (score.patterns[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool composeModule(XmModule& module, std::string& error) {
    const Score& score = songScore();
    module = XmModule{};
    module.name = score.title;
    module.channels = SONG_CHANNELS;
    module.speed = score.speed;
    module.bpm = score.bpm;
    module.restartPosition = score.restartPosition;
    module.instruments = buildInstruments();

    Notation notation;
    notation.phrases = score.phrases;
    notation.drums = score.drums;
    for (size_t i = 0; i < module.instruments.size(); ++i) {
        // Instrument numbers start at 1, because 0 in a cell means no instrument.
        notation.instruments[module.instruments[i].name] = static_cast<int>(i + 1);
    }
    for (const PatternScore& p : score.patterns) {
        module.patterns.emplace_back();
        // On failure the module keeps the patterns built so far and must not be used.
        if (!buildPattern(p, notation, score.rows, module.patterns.back(), error)) return false;
    }
    for (const std::string& name : score.order) {
        const int index = patternIndex(score, name);
        if (index < 0) {
            error = "order names unknown pattern " + name;
            return false;
        }
        module.order.push_back(static_cast<uint8_t>(index));
    }
    return true;
}

bool writeMusic(const std::string& path) {
    XmModule module;
    std::string error;
    if (!composeModule(module, error)) {
        std::fprintf(stderr, "music: %s\n", error.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = encodeXm(module);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. It also flushes the
    // buffer, so its result can reveal a write that failed late.
    return std::fclose(f) == 0 && written;
}
