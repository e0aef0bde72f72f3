// Every corpus module's first minute must keep rendering the 16-bit samples recorded in
// corpus-renders.txt, one hash per 5 s block: exactly on the mixer's plain (double-precision) path,
// and within 1 of them on its default single-precision path. A change of the output that is meant
// is recorded anew with QUARZO_RECORD_RENDERS=1 set for one run of this test.
#include "modplayer/ModulePlayer.h"
#include "shell/StdioFiles.h"
#include "modplayer/device/SilentWaveDevice.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int RATE = 44100;
constexpr int SECONDS = 60;
constexpr int BLOCK_SECONDS = 5;

using Hashes = std::vector<uint64_t>;

// FNV-1a over the samples' little-endian bytes.
uint64_t hashSamples(const int16_t* samples, size_t count) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = 0; i < count; ++i)
        for (int byte = 0; byte < 2; ++byte) {
            hash ^= uint16_t(samples[i]) >> (8 * byte) & 0xFF;
            hash *= 0x100000001b3u;
        }
    return hash;
}

// The first minute as the programs feed their ring, block after block.
std::vector<int16_t> renderMinute(const std::string& path, bool plainMix) {
    SilentWaveDevice device;
    ModulePlayer player(device);
    player.setFileCallbacks(stdioFileCallbacks());
    player.openWaveOut(RATE, 0);
    player.state().plainMix = plainMix;
    Module* module = player.loadModule(path.c_str());
    if (!module) return {};
    player.cueModule(module);
    const WaveOutput& output = player.output();
    std::vector<int16_t> samples;
    samples.reserve(size_t(SECONDS) * RATE * 2);
    while (samples.size() < size_t(SECONDS) * RATE * 2) {
        const int16_t* block = output.ringBlock(output.writeBlock());
        player.fillBlock();
        samples.insert(samples.end(), block, block + output.blockFrames() * 2);
    }
    samples.resize(size_t(SECONDS) * RATE * 2);
    player.freeModule(module);
    return samples;
}

Hashes blockHashes(const std::vector<int16_t>& samples) {
    Hashes hashes;
    size_t block = size_t(BLOCK_SECONDS) * RATE * 2;
    for (size_t at = 0; at < samples.size(); at += block) hashes.push_back(hashSamples(&samples[at], block));
    return hashes;
}

std::map<std::string, Hashes> readRecorded() {
    std::map<std::string, Hashes> recorded;
    std::ifstream file(RENDERS_FILE);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        Hashes& hashes = recorded[name];
        for (uint64_t hash; fields >> std::hex >> hash;) hashes.push_back(hash);
    }
    return recorded;
}

std::vector<fs::path> corpus() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(XM_CORPUS_DIR))
        if (entry.path().extension() == ".xm") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(CorpusRenders, PlainPathRendersTheRecordedSamples) {
    if (std::getenv("QUARZO_RECORD_RENDERS")) {
        std::ofstream file(RENDERS_FILE);
        for (const fs::path& path : corpus()) {
            file << path.filename().string();
            for (uint64_t hash : blockHashes(renderMinute(path.string(), true))) file << ' ' << std::hex << hash;
            file << '\n';
        }
        GTEST_SKIP() << "recorded " << RENDERS_FILE;
    }
    std::map<std::string, Hashes> recorded = readRecorded();
    ASSERT_EQ(recorded.size(), corpus().size()) << "record the renders of the corpus first";
    for (const fs::path& path : corpus()) {
        Hashes hashes = blockHashes(renderMinute(path.string(), true));
        const Hashes& expected = recorded[path.filename().string()];
        ASSERT_EQ(hashes.size(), expected.size()) << path;
        for (size_t block = 0; block < hashes.size(); ++block)
            EXPECT_EQ(hashes[block], expected[block]) << path.filename() << ", seconds from " << block * BLOCK_SECONDS;
    }
}

// A block whose hash differs is compared sample by sample with the plain path's render, which the
// test above holds to the recorded hashes.
TEST(CorpusRenders, SinglePrecisionPathStaysWithinOneOfTheRecordedSamples) {
    std::map<std::string, Hashes> recorded = readRecorded();
    ASSERT_EQ(recorded.size(), corpus().size()) << "record the renders of the corpus first";
    for (const fs::path& path : corpus()) {
        std::vector<int16_t> samples = renderMinute(path.string(), false);
        Hashes hashes = blockHashes(samples);
        const Hashes& expected = recorded[path.filename().string()];
        ASSERT_EQ(hashes.size(), expected.size()) << path;
        std::vector<int16_t> plain;
        for (size_t block = 0; block < hashes.size(); ++block) {
            if (hashes[block] == expected[block]) continue;
            if (plain.empty()) plain = renderMinute(path.string(), true);
            size_t first = block * BLOCK_SECONDS * RATE * 2, end = first + size_t(BLOCK_SECONDS) * RATE * 2;
            int worst = 0;
            for (size_t i = first; i < end; ++i) worst = std::max(worst, std::abs(samples[i] - plain[i]));
            EXPECT_LE(worst, 1) << path.filename() << ", seconds from " << block * BLOCK_SECONDS;
        }
    }
}

}  // namespace
